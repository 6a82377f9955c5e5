// The machine's step clock as khost follows it from outside: given every call the host makes into
// one machine (track counts, attributes, ticks with their values and tempo, work blocks, MIDI
// notes), it says which of the machine's own steps each call played and where playback started
// and stopped. The machine shows none of this through its interface: what a step sends is a note
// and a velocity, not the step's number. So the player labels the steps it sees with what this
// account says, and checks the two against each other: a call whose steps reach other machines
// must have played as many steps as khost saw reach them.
//
// The account is the clock as designed, written apart from the machine's code so that it can
// judge it: the tick's intake, the work call's loop of passes (one due step each) and the MIDI
// keys, rule by rule. Where the design leaves a case open, or the machine mends one on purpose,
// the account says so in one named place each (StepFollower.cpp, "What the machine chose"), so
// that every departure can be read in a single list.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "khost/Description.h"
#include "khost/Song.h"

namespace khost::tessary {

struct PlaybackChange {
  enum class Kind { kNone, kStarts, kRestarts, kStops };
  enum class Why {
    kTrigger,         // a Trigger value below the track count
    kFirstNote,       // no Trigger, stopped: the first track with a note stands in for it
    kMidiNote,        // a key took a free step while stopped
    kEndOfCycle,      // Loop off, the step after the cycle's last fell due
    kEveryStepOff,    // Skip, and every step of the cycle is off
    kTriggerBeyond,   // a Trigger at or beyond the track count
    kLastKeyReleased  // a key released, and no step holds a note any more
  };
  Kind kind = Kind::kNone;
  Why why = Why::kTrigger;
  int step = -1;  // starts, restarts: the first step; stops by Trigger: the Trigger value
};

// What one call into the machine did to its clock.
struct FollowedCall {
  std::vector<int> steps;  // the steps it played, in order
  PlaybackChange change;   // starts: before the steps; stops: after them
  // Its steps played while the targets named in the saved data were still waiting to be looked
  // up by name (the first tick after the first work call does that): they reach no machine.
  bool intoSavedTargets = false;
};

// The clock's fields after a call, for tests that hold the machine's beside them.
struct ClockState {
  bool playing = false;
  std::int32_t curStep = -1;
  std::int32_t sampleCount = 0;
  std::int32_t samplesPerStep = 0;
};

class StepFollower {
 public:
  // None when `desc` lacks a parameter the clock is steered by: not this machine. The settings
  // start at the defaults of `desc`'s descriptors.
  static std::optional<StepFollower> For(const MachineDesc& desc);

  // The machine was created with saved data naming a target: until the lookup, steps go nowhere.
  void LoadedSavedTargets() { savedTargetsWaiting_ = true; }
  // The dialog's OK set both targets anew.
  void TargetsAssigned() { savedTargetsWaiting_ = false; }
  bool SavedTargetsWaiting() const { return savedTargetsWaiting_; }

  void SetTrackCount(std::int32_t count);
  void SetAttribute(int index, std::int32_t value);
  // The values of one tick, as the machine's blocks held them when its ProcessTick was called,
  // and the samples a tick lasted in the host's timing record then.
  FollowedCall Tick(const ValueFrame& frame, std::int32_t samplesPerTick);
  // `fromInsideACall`: a target called the machine's work from inside one of its own calls.
  FollowedCall Work(std::int32_t samples, bool fromInsideACall = false);
  // `samplesPerTick`: the host's timing record at the call.
  FollowedCall MidiNote(std::int32_t channel, std::int32_t note, std::int32_t velocity,
                        std::int32_t samplesPerTick);

  ClockState Clock() const;
  // The note byte step `step` holds (an off step's is 255); within the track count.
  std::int32_t Note(std::int32_t step) const {
    return stepNote_.at(static_cast<std::size_t>(step));
  }
  // The note a played step sends: its own, or for an off step what 'off' Mode makes of it.
  std::int32_t SentNote(std::int32_t step) const;

 private:
  struct Positions {
    int stepLength = -1, stepLenDiv = -1, numSteps = -1, loop = -1, offMode = -1, dotsAreOff = -1,
        trigger = -1;  // global parameters
    int note = -1;     // among the track parameters
    int midiChannel = -1;
  };
  StepFollower(const MachineDesc& desc, const Positions& at);

  std::int32_t Tracks() const;
  // The value of global parameter `index` in the tick's block, or nothing for its no-value code.
  std::optional<std::int32_t> Global(const ValueFrame& frame, int index) const;
  // One pass of the work call's loop: the next step, or none when playback stops (or had).
  void Pass(FollowedCall& call);
  // The passes that the exceptions for a long backlog leave to be played.
  std::int64_t PassesPlayed(std::int64_t owed) const;

  MachineDesc desc_;
  BlockLayout layout_;
  Positions at_;

  std::int32_t numTracks_ = -1;
  std::vector<std::int32_t> stepNote_;
  std::int32_t midiChannel_ = 0;
  std::int32_t stepLen_ = 0, stepDiv_ = 0, samplesPerStep_ = 0, stepCount_ = 0;
  std::int32_t offHandling_ = 0;
  bool looping_ = false, dotsOff_ = false;
  bool playing_ = false, firstWork_ = true, stepTimed_ = false;
  std::int32_t curStep_ = -1;
  std::int64_t sampleCount_ = 0;  // 64 bits: see StepFollower.cpp
  bool savedTargetsWaiting_ = false;
};

}  // namespace khost::tessary
