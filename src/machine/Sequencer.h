// The sequencer itself: the step table, the step clock, tick intake and MIDI input, with no host
// in sight. The machine's shell (machine/Machine.h) hands it the host's ticks, blocks and keys;
// the sequencer plays its steps through the StepPlayer it was made with. machine/Sequencer.cpp
// reads top to bottom in call order: tick, block, step, key.
#pragma once

#include <atomic>
#include <cstdint>

#include "machine/Description.h"
#include "machine/ValueBlocks.h"

// One step as it goes into the targets: its note after 'off' Mode, its velocity as the step holds
// it with the Vel Mult it is to be scaled by (the target's range is the player's to know), and the
// track row of the target machine that track parameters go into.
struct PlayedStep {
  int32_t step;
  int32_t note;
  int32_t velocity;
  float scale;
  int32_t track;
};

// What the sequencer calls out into.
class StepPlayer {
 public:
  // [audio] [midi] Writes one step into the targets at once; allocates nothing. May call back
  // into the sequencer (a target's tick, key or block): the sequencer holds for that.
  virtual void Play(const PlayedStep& step) = 0;
  // [tick] [audio] [midi] The outermost of the sequencer's calls that may call out begins or ends:
  // nothing further up the stack is inside one.
  virtual void OutsideCalls() = 0;

 protected:
  ~StepPlayer() = default;
};

class Sequencer {
 public:
  explicit Sequencer(StepPlayer& player);
  Sequencer(const Sequencer&) = delete;
  Sequencer& operator=(const Sequencer&) = delete;

  // A call of the machine's that may call out of it (a tick's target check, steps played, a key
  // that starts playback), for its length. A call made from inside one (a target calling back)
  // is nested: its work counts nothing and its steps play nothing.
  class Call {
   public:
    explicit Call(Sequencer& s) : s_(s) {
      if (s_.calls_++ == 0) s_.player_.OutsideCalls();
    }
    ~Call() {
      if (--s_.calls_ == 0) s_.player_.OutsideCalls();
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

   private:
    Sequencer& s_;
  };

  // Tick: every value present in the blocks goes into the runtime fields and the step table, and
  // Trigger arms or stops playback. Writes back into the blocks where a track stands in for a
  // missing note or Trigger. Call it inside a Call.
  void Tick(GlobalValues& globals, TrackValues (&tracks)[kMaxTracks], int32_t samplesPerTick);
  // The host's track count, the number of steps: steps that come into use start empty.
  void SetTrackCount(int32_t count);
  // Playback stops; nothing is sent.
  void Stop();

  // Block: a work call's samples counted, every step that falls due played.
  void Block(int32_t numSamples) {
    // Most blocks bring no step: playing, outside the machine's own calls, past the first call,
    // and the count stays within the step. The count is added unsigned, where a negative block
    // carries out (so it takes the long way), and compared against samplesPerStep, which is
    // never negative.
    if (calls_ == 0 && !firstWork_ && playing_) {
      const uint32_t count =
          static_cast<uint32_t>(sampleCount_) + static_cast<uint32_t>(numSamples);
      if (count >= static_cast<uint32_t>(numSamples) &&
          count <= static_cast<uint32_t>(samplesPerStep_)) {
        sampleCount_ = static_cast<int32_t>(count);
        return;
      }
    }
    CountBlock(numSamples);
  }

  // Step: plays step `step` into the player at once. From inside a step being played, it plays
  // nothing.
  void PlayStep(int32_t step);

  // Key: a MIDI note on `channel` (0 to 15); taken when it is midiChannel's (1 to 16, 0 takes
  // none). samplesPerTick times the step when no tick has yet.
  void Key(int32_t channel, int32_t note, int32_t velocity, int32_t midiChannel,
           int32_t samplesPerTick);

  // Read-only views.
  // [any] The track count as the host last set it, -1 before it did.
  int32_t NumTracks() const { return numTracks_.load(std::memory_order_relaxed); }
  // [any] Vel Mult ÷ 128.
  float VelScale() const { return velScale_.load(std::memory_order_relaxed); }
  // Steps the tables may be indexed with: the track count, bounded to the tables' size.
  int32_t ActiveSteps() const { return activeSteps_; }
  int32_t StepNote(int32_t step) const { return stepNote_[step]; }
  int32_t StepVel(int32_t step) const { return stepVel_[step]; }
  bool Playing() const { return playing_; }
  int32_t CurStep() const { return curStep_; }
  int32_t SampleCount() const { return sampleCount_; }
  int32_t SamplesPerStep() const { return samplesPerStep_; }
  int32_t StepCount() const { return stepCount_; }
  bool Looping() const { return looping_; }
  bool DotsOff() const { return dotsOff_; }
  int32_t OffHandling() const { return offHandling_; }
  int32_t DestTrack() const { return destTrack_; }
  // 'off' Mode is Skip: the step clock passes over off steps, taking no time for them.
  bool SkipsOffSteps() const { return offHandling_ == kOffModeSkip; }
  // The first work call has come: the host's view of the song is complete.
  bool WorkBegun() const { return !firstWork_; }
  // Inside one of the machine's calls that may call out (a Call).
  bool InCall() const { return calls_ != 0; }

 private:
  void ClearSteps(int32_t from, int32_t to);
  void CountBlock(int32_t numSamples);
  void PlayDueSteps(int64_t count);
  int64_t DropRepeatedCycles(int64_t count, int64_t period) const;

  StepPlayer& player_;

  // Atomic (relaxed, a plain load and store) because the texts read it on any thread.
  std::atomic<int32_t> numTracks_{-1};
  // NumTracks bounded to the tables, for the machine's own calls: a plain field, which the step
  // loop reads without an atomic's cost.
  int32_t activeSteps_ = 0;
  int32_t stepNote_[kMaxTracks];
  int32_t stepVel_[kMaxTracks];

  bool firstWork_ = true;
  bool playing_ = false;
  // Calls under way on the stack that may call out (Call). A field of its own, never packed with
  // the flags beside it: a host that stops playback from another thread while a block plays may
  // lose that stop, but must never leave this count wrong, which would silence the machine.
  int32_t calls_ = 0;
  // The velocity scale of Vel Mult's default, as a tick would set it.
  static constexpr float kDefaultScale =
      static_cast<float>(description::kVelMult.valueDefault * kVelMultUnit);
  // Runtime fields start at what the parameters' defaults give (machine/Description.h), so that a
  // first tick without Step Len Div cannot divide by zero.
  // Atomic for the same reason as numTracks: the Velocity text scales by it on any thread.
  std::atomic<float> velScale_{kDefaultScale};
  // velScale as the step player reads it: the same value, set by the same tick, without an
  // atomic's load on every step.
  float playScale_ = kDefaultScale;
  int32_t destTrack_ = description::kTargetTrack.valueDefault;
  int32_t stepLen_ = description::kStepLength.valueDefault;
  int32_t stepDiv_ = description::kStepLenDiv.valueDefault;
  int32_t samplesPerStep_ = 0;
  int32_t stepCount_ = description::kNumSteps.valueDefault;
  bool looping_ = description::kLoop.valueDefault != 0;
  bool dotsOff_ = description::kDotsAreOff.valueDefault != 0;
  int32_t offHandling_ = description::kOffMode.valueDefault;
  int32_t curStep_ = -1;
  int32_t sampleCount_ = 0;
  // A step is being played into the player.
  bool sending_ = false;
  // Counts every change of the clock made by a tick, a MIDI note or a stop, so that a step loop
  // can tell that a call from inside a step moved the clock under it.
  uint32_t clockChanges_ = 0;
  // A tick has set samplesPerStep; until then a step lasts one tick at the host's tempo.
  bool stepTimed_ = false;
};

// samplesPerTick × stepLen / stepDiv, the product first and the quotient truncated toward zero,
// held to 0 … INT32_MAX.
int32_t StepDuration(int32_t samplesPerTick, int32_t stepLen, int32_t stepDiv);

// A MIDI note number as a note byte: octave × 16 + semitone + 1, unchecked: notes 120 to 127 give
// 161 to 168, beyond the Note range.
int32_t NoteByteFromMidi(int32_t note);
