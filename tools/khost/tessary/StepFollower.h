// The machine's step clock as khost follows it from outside: given every call the host makes into
// one machine (track counts, attributes, ticks with their values, work blocks, MIDI notes), it says
// which of the machine's own steps each call played and where playback started and stopped. The
// machine shows none of this through its interface: what a step sends is a note and a velocity,
// not the step's number. So the player labels the steps it sees with what this account says, and
// checks the two against each other: a call whose steps reach other machines must have played as
// many steps as khost saw reach them.
//
// The account keeps the state the machine's clock keeps (its track count, the step table's notes,
// the clock's fields and settings) and changes it by the same rules, from the same bytes the
// machine was given.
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

class StepFollower {
 public:
  // None when `desc` lacks a parameter the clock is steered by: not this machine.
  static std::optional<StepFollower> For(const MachineDesc& desc, std::int32_t samplesPerTick);

  // The machine was created with saved data naming a target: until the lookup, steps go nowhere.
  void LoadedSavedTargets() { savedTargetsWaiting_ = true; }
  // The dialog's OK set both targets anew.
  void TargetsAssigned() { savedTargetsWaiting_ = false; }
  bool SavedTargetsWaiting() const { return savedTargetsWaiting_; }

  // The host's samples a tick from now on: a tempo change takes effect at the next tick.
  void SetSamplesPerTick(std::int32_t samples) { samplesPerTick_ = samples; }
  void SetTrackCount(std::int32_t count);
  void SetAttribute(int index, std::int32_t value);
  // The values of one tick, as the machine's blocks held them when its ProcessTick was called.
  FollowedCall Tick(const ValueFrame& frame);
  FollowedCall Work(std::int32_t samples);
  FollowedCall MidiNote(std::int32_t channel, std::int32_t note, std::int32_t velocity);

 private:
  struct Positions {
    int stepLength = -1, stepLenDiv = -1, numSteps = -1, loop = -1, offMode = -1, dotsAreOff = -1,
        trigger = -1;  // global parameters
    int note = -1;     // among the track parameters
    int midiChannel = -1;
  };
  StepFollower(const MachineDesc& desc, const Positions& at, std::int32_t samplesPerTick);

  std::int32_t ActiveSteps() const;
  std::int64_t DropRepeatedCycles(std::int64_t count, std::int64_t period) const;
  // The value of global parameter `index` in the tick's block, or nothing for its no-value code.
  std::optional<std::int32_t> Global(const ValueFrame& frame, int index) const;
  void Advance(std::int64_t count, FollowedCall& call);

  MachineDesc desc_;
  BlockLayout layout_;
  Positions at_;
  std::int32_t samplesPerTick_;

  std::int32_t numTracks_ = -1;
  std::vector<std::int32_t> stepNote_;
  std::int32_t midiChannel_ = 0;
  std::int32_t stepLen_ = 1, stepDiv_ = 1, samplesPerStep_ = 0, stepCount_ = 128;
  std::int32_t offHandling_ = 0;
  bool looping_ = true, dotsOff_ = false;
  bool playing_ = false, firstWork_ = true, stepTimed_ = false;
  std::int32_t curStep_ = -1, sampleCount_ = 0;
  bool savedTargetsWaiting_ = false;
};

}  // namespace khost::tessary
