// The sequencer itself: the step table, the step clock, tick intake and MIDI input, with no host
// in sight. The machine's shell (machine/Machine.h) hands it the host's ticks, blocks and keys;
// the sequencer plays its steps through the player it was made with. After the declarations this
// file reads top to bottom in call order: tick, block, step, key.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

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

// What the sequencer calls out into. The sequencer is made for its player's class: the machine's
// own, final, is called directly, and a test's may stand in through this interface.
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

template <class Player = StepPlayer>
class Sequencer {
 public:
  explicit Sequencer(Player& player);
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

  Player& player_;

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

// ---- The sequencer in call order
//
// A tick takes the host's values into the runtime fields and the step table and arms or stops
// playback; every block counts its samples, and each time the count passes the step duration the
// next step of the cycle plays; a step goes into the player; a MIDI key fills a free step and may
// start playback at once.

template <class Player>
Sequencer<Player>::Sequencer(Player& player) : player_(player) {
  ClearSteps(0, kMaxTracks);
}

// ---- Tick

template <class Player>
void Sequencer<Player>::Tick(GlobalValues& gvals, TrackValues (&tvals)[kMaxTracks],
                             int32_t samplesPerTick) {
  // Whatever a step loop further up the stack counted no longer holds: the step may have changed.
  ++clockChanges_;
  stepTimed_ = true;

  using namespace description;
  if (Given(gvals.velMult, kVelMult)) {
    playScale_ = static_cast<float>(gvals.velMult * kVelMultUnit);
    velScale_.store(playScale_, std::memory_order_relaxed);
  }
  if (Given(gvals.targetTrack, kTargetTrack)) destTrack_ = gvals.targetTrack;
  if (Given(gvals.stepLength, kStepLength)) stepLen_ = gvals.stepLength;
  if (Given(gvals.stepLenDiv, kStepLenDiv)) stepDiv_ = gvals.stepLenDiv;
  // Every tick, so that a tempo change takes effect at the next tick.
  samplesPerStep_ = StepDuration(samplesPerTick, stepLen_, stepDiv_);
  if (Given(gvals.numSteps, kNumSteps)) stepCount_ = gvals.numSteps;
  if (Given(gvals.loop, kLoop)) looping_ = gvals.loop != 0;
  if (Given(gvals.offMode, kOffMode)) offHandling_ = gvals.offMode;
  // Before the track loop: this tick's setting applies to this tick's tracks.
  if (Given(gvals.dotsAreOff, kDotsAreOff)) dotsOff_ = gvals.dotsAreOff != 0;

  // The blocks are the host's bytes, which any store of the loop might alias: each row is read
  // once, and what the loop keeps of the machine's own state is held aside.
  const int32_t steps = activeSteps_;
  const bool dotsOff = dotsOff_;
  const bool stopped = !playing_;
  bool triggerGiven = Given(gvals.trigger, kTrigger);
  for (int32_t i = 0; i < steps; ++i) {
    TrackValues row = tvals[i];
    if (dotsOff && !Given(row.note, kNote)) tvals[i].note = row.note = kNoteOff;
    if (Given(row.note, kNote)) {
      stepNote_[i] = row.note;
      // While stopped, the first track with a note stands in for a missing Trigger; a track index
      // is never Trigger's no-value code, so later tracks cannot change it.
      if (stopped && !triggerGiven) {
        gvals.trigger = static_cast<uint8_t>(i);
        triggerGiven = true;
      }
    }
    if (Given(row.velocity, kVelocity)) stepVel_[i] = row.velocity;
  }

  // Against the track count, not Num Steps (the step clock wraps such a run); bounded by the tables
  // too, which only a host breaking its own track limits could tell apart.
  const int32_t t = gvals.trigger;
  if (!Given(t, kTrigger)) return;
  if (t >= steps) {
    playing_ = false;
    return;
  }
  // The step clock plays curStep + 1 once the count exceeds samplesPerStep, so step t plays in the
  // first work call that counts samples.
  playing_ = true;
  curStep_ = t - 1;
  sampleCount_ = samplesPerStep_;
}

template <class Player>
void Sequencer<Player>::SetTrackCount(int32_t count) {
  // Steps that come into use start empty; shrinking keeps the data above the new count, unread.
  const int32_t before = numTracks_.load(std::memory_order_relaxed);
  if (count > before) {
    const int32_t from = before < 0 ? 0 : before;
    const int32_t to = count > kMaxTracks ? kMaxTracks : count;
    ClearSteps(from, to);
  }
  numTracks_.store(count, std::memory_order_relaxed);
  activeSteps_ = count < 0 ? 0 : (count > kMaxTracks ? kMaxTracks : count);
}

// Steps [from, to) empty: off, at the Velocity's default.
template <class Player>
void Sequencer<Player>::ClearSteps(int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i) {
    stepNote_[i] = kNoteOff;
    stepVel_[i] = description::kVelocity.valueDefault;
  }
}

template <class Player>
void Sequencer<Player>::Stop() {
  playing_ = false;
  ++clockChanges_;
}

// ---- Block

// Out of line, so that the common block (Block, inline) pays for none of this.
template <class Player>
__attribute__((noinline)) void Sequencer<Player>::CountBlock(int32_t numSamples) {
  // A work call made from inside one of the machine's calls comes from a target, not from the
  // host's audio loop: the outer call is counting this machine's time, so it counts nothing (and a
  // target that works us from its tick cannot recurse).
  if (calls_ != 0) return;
  // The first work call only marks that work has begun (the tick's target check waits for it).
  if (firstWork_) {
    firstWork_ = false;
    return;
  }
  if (!playing_ || numSamples <= 0) return;

  // Counted in 64 bits: the count never exceeds samplesPerStep after a call, but the host's block
  // length is its own (PlayDueSteps bounds what a long one costs).
  const int64_t count = static_cast<int64_t>(sampleCount_) + numSamples;
  if (count > samplesPerStep_)
    PlayDueSteps(count);
  else
    sampleCount_ = static_cast<int32_t>(count);
}

namespace sequencer {

inline int32_t HeldCount(int64_t count) {
  return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
}

// A work call plays every pass its block owes, one due step each, up to this many: what a block
// of at most 256 samples owes at steps of one sample or more (a Trigger arms the count at the
// step's length, so 1 + 256 samples are counted at most).
constexpr int64_t kPassBudget = 256;

}  // namespace sequencer

// Beyond the budget (a backlog of thousands after a tick shortened the step, a host's block of
// billions), and at steps of no length, which the loop would never end: the steps due within
// one block all sound at one moment, the block's, so however many cycles of them are due the
// targets hear the same writes at the same instant, one cycle after another. Such a block plays
// at most two cycles' worth, the last of its due steps (never fewer than a whole cycle, so that
// every step of the cycle still sounds once), and the cycles before them are dropped whole: they
// would have come back to the same step, so the step position, the count and what the targets
// hold at the end are what playing them all would have left. With Loop off nothing is dropped:
// the cycle ends playback within one cycle, and the rest of the block is counted off at once.
template <class Player>
__attribute__((noinline)) int64_t Sequencer<Player>::DropRepeatedCycles(int64_t count,
                                                                        int64_t period) const {
  const int32_t cycleEnd = stepCount_ < activeSteps_ ? stepCount_ : activeSteps_;
  if (!looping_ || cycleEnd <= 0) return count;
  // The due steps that one cycle takes, once the first has brought the position into the cycle:
  // all its steps, or in Skip mode those that are not off (none: the first due step stops).
  int64_t perCycle = cycleEnd;
  if (SkipsOffSteps()) {
    perCycle = 0;
    for (int32_t i = 0; i < cycleEnd; ++i) perCycle += stepNote_[i] != kNoteOff;
    if (perCycle == 0) return count;
  }
  const int64_t due = (count - samplesPerStep_ + period - 1) / period;
  if (due < 2 * perCycle) return count;
  // Keeps from one cycle up to just under two, which leaves the first due step among those played.
  return count - (due - perCycle) / perCycle * perCycle * period;
}

// The step clock's loop over the steps due within a count that exceeds samplesPerStep. Out of
// line: kept inside Block, its set-up would be paid by every work call.
template <class Player>
__attribute__((noinline)) void Sequencer<Player>::PlayDueSteps(int64_t count) {
  Call call{*this};
  const int64_t threshold = samplesPerStep_;
  // A step shorter than one sample lasts one sample.
  const int64_t period = samplesPerStep_ > 0 ? samplesPerStep_ : 1;
  // Passes owed: ceil((count - threshold) / period), over the budget once the excess is more
  // than the budget's periods.
  if (samplesPerStep_ > 0 ? count - threshold > sequencer::kPassBudget * period
                          : count - threshold > period)
    count = DropRepeatedCycles(count, period);
  const uint32_t clock = clockChanges_;

  while (count > threshold) {
    count -= period;
    // The cycle, bounded by the tables so that no host's track count can lead outside them.
    const int32_t active = activeSteps_;
    const int32_t cycleEnd = stepCount_ < active ? stepCount_ : active;
    bool haveFirst = false;
    int32_t first = 0;
    for (;;) {
      ++curStep_;
      if (curStep_ >= cycleEnd || curStep_ < 0) {
        if (looping_ && cycleEnd > 0)
          curStep_ = 0;
        else
          playing_ = false;
      }
      // Coming back to where this pass began: in Skip mode, every step of the cycle is off.
      if (haveFirst && curStep_ == first) playing_ = false;
      if (!haveFirst) {
        haveFirst = true;
        first = curStep_;
      }
      // Skip: an off step takes no time, the next one is tried at once.
      if (!SkipsOffSteps() || !playing_ || stepNote_[curStep_] != kNoteOff) break;
    }
    if (!playing_) {
      // The remaining due steps of this block play nothing: only their samples are taken off.
      // (curStep is set afresh whenever playback starts again.)
      if (count > threshold) count -= (count - threshold + period - 1) / period * period;
      break;
    }
    // The count stands in the sequencer while the step plays: a target may look at the clock.
    sampleCount_ = sequencer::HeldCount(count);
    PlayStep(curStep_);
    // A target's call back (a tick, a MIDI note, a stop) moved the clock: it holds now, and the
    // rest of this block's count with it.
    if (clockChanges_ != clock) return;
  }
  sampleCount_ = sequencer::HeldCount(count);
}

// ---- Step

namespace sequencer {

// The note an off step sends, by 'off' Mode: a note-off, or "no value" for '...' and Skip.
inline int32_t OffStepNote(int32_t offHandling) {
  return offHandling == kOffModeNothing || offHandling == kOffModeSkip ? kNoteNone : kNoteOff;
}

}  // namespace sequencer

template <class Player>
void Sequencer<Player>::PlayStep(int32_t step) {
  // A target that makes this machine play from inside a step (its tick sends us a MIDI note) gets
  // the step's state changes but no step: playing into the targets again from there could recurse
  // without end.
  // Within the tables and the track count: 0 ≤ step < ActiveSteps(), which is never negative, in
  // one unsigned compare.
  if (sending_ || static_cast<uint32_t>(step) >= static_cast<uint32_t>(activeSteps_)) return;
  const int32_t stored = stepNote_[step];
  const PlayedStep played{step, stored == kNoteOff ? sequencer::OffStepNote(offHandling_) : stored,
                          stepVel_[step], playScale_, destTrack_};
  sending_ = true;
  player_.Play(played);
  sending_ = false;
}

// ---- Key

namespace sequencer {

// MIDI velocities 1 to 127 become the step velocities 2 to 254.
constexpr int64_t kMidiVelocityScale = 2;

}  // namespace sequencer

// Keys held on the chosen MIDI channel fill the free steps and start playback from stopped; a key
// released frees the steps holding its note, and playback stops once no step holds a note.
template <class Player>
void Sequencer<Player>::Key(int32_t channel, int32_t note, int32_t velocity, int32_t midiChannel,
                            int32_t samplesPerTick) {
  if (midiChannel == 0 || static_cast<int64_t>(channel) + 1 != midiChannel) return;
  const int32_t b = NoteByteFromMidi(note);
  const int32_t steps = activeSteps_;

  if (velocity == 0) {
    bool anyHeld = false;
    for (int32_t i = 0; i < steps; ++i) {
      if (stepNote_[i] == b) stepNote_[i] = kNoteOff;
      if (stepNote_[i] != kNoteOff) anyHeld = true;
    }
    // Stopping sends nothing: the targets keep the last note.
    if (!anyHeld && playing_) {
      playing_ = false;
      ++clockChanges_;
    }
    return;
  }

  int32_t free = -1;
  for (int32_t i = 0; i < steps; ++i) {
    if (stepNote_[i] == kNoteOff) {
      free = i;
      break;
    }
  }
  if (free >= 0) {
    stepNote_[free] = b;
    stepVel_[free] =
        static_cast<int32_t>(static_cast<int64_t>(velocity) * sequencer::kMidiVelocityScale);
  }
  // A running cycle reaches the new step in its turn. With every step taken the key is dropped and
  // a stopped machine stays stopped: there is no step of its own to start from.
  if (playing_ || free < 0) return;
  // Before the first tick nothing has set the step's length: it lasts one tick at the host's tempo
  // (the parameters' defaults), not the one sample a step of length 0 would.
  if (!stepTimed_) samplesPerStep_ = StepDuration(samplesPerTick, stepLen_, stepDiv_);
  Call call{*this};
  playing_ = true;
  curStep_ = free;
  sampleCount_ = 0;
  ++clockChanges_;
  PlayStep(free);
}
