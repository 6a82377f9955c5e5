/*
 * Predicts which steps the machine plays and when playback starts, restarts or stops, from the
 * same calls the machine receives. Tick takes in parameters, notes and triggers; Work counts
 * samples and hands due steps to Advance; MidiNote stores and releases keys. They share the step
 * notes, the current step and the samples counted in it. The order of calls matters: the first
 * Work plays nothing, and saved targets stay waiting until a Tick that comes after it.
 */
#include "tessary/StepFollower.h"

#include <algorithm>
#include <limits>

#include "khost/NoteBytes.h"
#include "tessary/Tessary.h"

namespace khost::tessary {
namespace {

// A step's length in samples, never negative, at most the largest int32.
std::int32_t StepDuration(std::int32_t samplesPerTick, std::int32_t stepLen, std::int32_t stepDiv) {
  // A zero divisor gives length 0 instead of a division by zero. The product is formed in 64 bits:
  // 5512 samples per tick, length 3 and divisor 2 give 16536 / 2 = 8268.
  if (stepDiv == 0) return 0;
  const std::int64_t samples = std::int64_t{samplesPerTick} * stepLen / stepDiv;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(samples, 0, std::numeric_limits<std::int32_t>::max()));
}

PlaybackChange Change(PlaybackChange::Kind kind, PlaybackChange::Why why, int step = -1) {
  PlaybackChange c;
  c.kind = kind;
  c.why = why;
  c.step = step;
  return c;
}

}  // namespace

std::optional<StepFollower> StepFollower::For(const MachineDesc& desc,
                                              std::int32_t samplesPerTick) {
  Positions at;
  at.stepLength = IndexOfLabel(desc.globals, kStepLengthLabel);
  at.stepLenDiv = IndexOfLabel(desc.globals, kStepLenDivLabel);
  at.numSteps = IndexOfLabel(desc.globals, kNumStepsLabel);
  at.loop = IndexOfLabel(desc.globals, kLoopLabel);
  at.offMode = IndexOfLabel(desc.globals, kOffModeLabel);
  at.dotsAreOff = IndexOfLabel(desc.globals, kDotsAreOffLabel);
  at.trigger = IndexOfLabel(desc.globals, kTriggerLabel);
  at.note = IndexOfLabel(desc.tracks, kNoteLabel);
  at.midiChannel = IndexOfLabel(desc.attributes, kMidiChannelLabel);
  // Other methods use these positions as subscripts without a check, so one missing label means no
  // follower.
  for (int index : {at.stepLength, at.stepLenDiv, at.numSteps, at.loop, at.offMode, at.dotsAreOff,
                    at.trigger, at.note, at.midiChannel})
    if (index < 0) return std::nullopt;
  return StepFollower(desc, at, samplesPerTick);
}

StepFollower::StepFollower(const MachineDesc& desc, const Positions& at,
                           std::int32_t samplesPerTick)
    : desc_(desc),
      layout_(desc),
      at_(at),
      samplesPerTick_(samplesPerTick),
      stepNote_(static_cast<std::size_t>(std::max(desc.trackMax, 0)), kOffNote) {}

std::int32_t StepFollower::ActiveSteps() const {
  // numTracks_ keeps the count as it was given, which may be negative or above the machine's
  // maximum; the clamp keeps step subscripts inside stepNote_.
  return std::clamp<std::int32_t>(numTracks_, 0, static_cast<std::int32_t>(stepNote_.size()));
}

std::optional<std::int32_t> StepFollower::Global(const ValueFrame& frame, int index) const {
  const ParamDesc& p = desc_.globals[index];
  const std::int32_t v = LoadValue(&frame.GlobalBytes()[layout_.globalOffsets[index]], p.type);
  // The no-value code means the frame leaves this parameter alone, and Tick then keeps the value
  // it had.
  if (v == p.valueNone) return std::nullopt;
  return v;
}

void StepFollower::SetTrackCount(std::int32_t count) {
  // Steps that come into use start off; shrinking keeps what lies above, unread.
  if (count > numTracks_) {
    const std::int32_t to = std::min(count, static_cast<std::int32_t>(stepNote_.size()));
    // Going from 4 tracks to 2 and back to 4 turns steps 2 and 3 off, although their notes were
    // kept in between.
    for (std::int32_t i = std::max(numTracks_, 0); i < to; ++i) stepNote_[i] = kOffNote;
  }
  numTracks_ = count;
}

void StepFollower::SetAttribute(int index, std::int32_t value) {
  if (index == at_.midiChannel) midiChannel_ = value;
}

FollowedCall StepFollower::Tick(const ValueFrame& frame) {
  using Kind = PlaybackChange::Kind;
  using Why = PlaybackChange::Why;
  FollowedCall call;
  // The tick's check looks the saved targets up, once work has begun.
  if (!firstWork_) savedTargetsWaiting_ = false;
  stepTimed_ = true;
  if (auto v = Global(frame, at_.stepLength)) stepLen_ = *v;
  if (auto v = Global(frame, at_.stepLenDiv)) stepDiv_ = *v;
  // Must follow both reads above, since a frame may change just one of the two and the other keeps
  // its earlier value.
  samplesPerStep_ = StepDuration(samplesPerTick_, stepLen_, stepDiv_);
  if (auto v = Global(frame, at_.numSteps)) stepCount_ = *v;
  if (auto v = Global(frame, at_.loop)) looping_ = *v != 0;
  if (auto v = Global(frame, at_.offMode)) offHandling_ = *v;
  if (auto v = Global(frame, at_.dotsAreOff)) dotsOff_ = *v != 0;

  std::optional<std::int32_t> trigger = Global(frame, at_.trigger);
  bool fromNote = false;
  const ParamDesc& noteParam = desc_.tracks[at_.note];
  for (std::int32_t i = 0; i < ActiveSteps(); ++i) {
    std::int32_t note =
        LoadValue(&frame.TrackBytes()[layout_.TrackOffset(i, at_.note)], noteParam.type);
    // Has to come before the skip below, or an empty cell would never turn its step off.
    if (dotsOff_ && note == kNoNote) note = kOffNote;
    if (note == kNoNote) continue;
    stepNote_[i] = note;
    // While stopped and without a trigger value, the lowest track with a note starts playback at
    // its own step. An off note counts as well.
    if (!playing_ && !trigger) {
      trigger = i;
      fromNote = true;
    }
  }

  if (!trigger) return call;
  if (*trigger >= ActiveSteps()) {
    if (playing_) call.change = Change(Kind::kStops, Why::kTriggerBeyond, *trigger);
    playing_ = false;
    return call;
  }
  call.change = Change(playing_ ? Kind::kRestarts : Kind::kStarts,
                       fromNote ? Why::kFirstNote : Why::kTrigger, *trigger);
  playing_ = true;
  // Standing one step early with a full length counted makes the next block play the trigger step
  // at once. For trigger 3 and length 1000, Work(64) reaches 1064, moves from step 2 to 3 and
  // leaves 64 counted.
  curStep_ = *trigger - 1;
  sampleCount_ = samplesPerStep_;
  return call;
}

FollowedCall StepFollower::Work(std::int32_t samples) {
  FollowedCall call;
  if (firstWork_) {
    firstWork_ = false;
    return call;
  }
  if (!playing_ || samples <= 0) return call;
  std::int64_t count = std::int64_t{sampleCount_} + samples;
  // A length of 0 advances one sample per step, which keeps the divisions valid and lets the loop
  // in Advance end.
  const std::int64_t period = samplesPerStep_ > 0 ? samplesPerStep_ : 1;
  if (count - samplesPerStep_ > period) count = DropRepeatedCycles(count, period);
  // A step gives way one sample after its full length: with length 100, a count of 100 plays
  // nothing new, while 101 plays the next step and leaves 1.
  if (count > samplesPerStep_)
    Advance(count, call);
  else
    sampleCount_ = static_cast<std::int32_t>(count);
  call.intoSavedTargets = savedTargetsWaiting_ && !call.steps.empty();
  return call;
}

// The machine plays at most two cycles' worth of the steps due in one block, the last of them
// (never fewer than one whole cycle), and drops the cycles before them whole, with Loop on.
std::int64_t StepFollower::DropRepeatedCycles(std::int64_t count, std::int64_t period) const {
  const std::int32_t cycleEnd = std::min(stepCount_, ActiveSteps());
  if (!looping_ || cycleEnd <= 0) return count;
  std::int64_t perCycle = cycleEnd;
  // Skipped off steps take no time, so just the sounding ones make up a cycle. With none sounding
  // there is nothing to drop, and Advance stops playback.
  if (offHandling_ == kOffModeSkip) {
    perCycle = 0;
    for (std::int32_t i = 0; i < cycleEnd; ++i) perCycle += stepNote_[i] != kOffNote;
    if (perCycle == 0) return count;
  }
  // Rounded up. With length 100, count 1000 and 4 steps per cycle, 9 steps are due; one cycle of
  // 400 samples is dropped, and the remaining count of 600 plays 5. Dropping whole cycles keeps
  // the position within the cycle.
  const std::int64_t due = (count - samplesPerStep_ + period - 1) / period;
  if (due < 2 * perCycle) return count;
  return count - (due - perCycle) / perCycle * perCycle * period;
}

void StepFollower::Advance(std::int64_t count, FollowedCall& call) {
  using Why = PlaybackChange::Why;
  const std::int64_t period = samplesPerStep_ > 0 ? samplesPerStep_ : 1;
  while (count > samplesPerStep_) {
    count -= period;
    const std::int32_t cycleEnd = std::min(stepCount_, ActiveSteps());
    bool haveFirst = false;
    std::int32_t first = 0;
    Why why = Why::kEndOfCycle;
    // Looks for the next step to play. Outside skip mode one round is enough; in skip mode it goes
    // on past off steps.
    for (;;) {
      ++curStep_;
      if (curStep_ >= cycleEnd || curStep_ < 0) {
        if (looping_ && cycleEnd > 0)
          curStep_ = 0;
        else
          playing_ = false;
      }
      // Back at the first step examined means that a full cycle held nothing but off steps;
      // without this test the search would not end.
      if (haveFirst && curStep_ == first && playing_) {
        playing_ = false;
        why = Why::kEveryStepOff;
      }
      if (!haveFirst) {
        haveFirst = true;
        first = curStep_;
      }
      // playing_ is tested before the subscript because curStep_ may lie past the last step once
      // playback has stopped.
      if (offHandling_ != kOffModeSkip || !playing_ || stepNote_[curStep_] != kOffNote) break;
    }
    if (!playing_) {
      // The steps still due in this block play nothing; their samples are taken off.
      if (count > samplesPerStep_)
        count -= (count - samplesPerStep_ + period - 1) / period * period;
      call.change = Change(PlaybackChange::Kind::kStops, why);
      break;
    }
    call.steps.push_back(curStep_);
  }
  sampleCount_ = static_cast<std::int32_t>(
      std::min<std::int64_t>(count, std::numeric_limits<std::int32_t>::max()));
}

FollowedCall StepFollower::MidiNote(std::int32_t channel, std::int32_t note,
                                    std::int32_t velocity) {
  using Kind = PlaybackChange::Kind;
  using Why = PlaybackChange::Why;
  FollowedCall call;
  // The attribute counts channels from 1 and the call from 0, so channel 0 matches attribute 1,
  // and attribute 0 turns notes away. The 64-bit sum can't overflow.
  if (midiChannel_ == 0 || std::int64_t{channel} + 1 != midiChannel_) return call;
  const std::int32_t b = NoteByteOfKey(note);
  // Velocity 0 releases the key on each active step that holds it. Playback stops once no active
  // step holds a note, even if a Tick started it.
  if (velocity == 0) {
    bool anyHeld = false;
    for (std::int32_t i = 0; i < ActiveSteps(); ++i) {
      if (stepNote_[i] == b) stepNote_[i] = kOffNote;
      anyHeld = anyHeld || stepNote_[i] != kOffNote;
    }
    if (!anyHeld && playing_) {
      playing_ = false;
      call.change = Change(Kind::kStops, Why::kLastKeyReleased);
    }
    return call;
  }
  std::int32_t free = -1;
  // The key takes the lowest step that is off. With none free it is ignored; while playing it is
  // stored and sounds when its step comes round.
  for (std::int32_t i = 0; i < ActiveSteps() && free < 0; ++i)
    if (stepNote_[i] == kOffNote) free = i;
  if (free >= 0) stepNote_[free] = b;
  if (playing_ || free < 0) return call;
  // Before the first tick a step lasts as long as the parameters' defaults make it.
  if (!stepTimed_) samplesPerStep_ = StepDuration(samplesPerTick_, stepLen_, stepDiv_);
  playing_ = true;
  curStep_ = free;
  // Unlike after a trigger, the step is reported by this very call, so counting starts at 0 and
  // Work moves on after a full length.
  sampleCount_ = 0;
  call.change = Change(Kind::kStarts, Why::kMidiNote, free);
  call.steps.push_back(free);
  call.intoSavedTargets = savedTargetsWaiting_;
  return call;
}

}  // namespace khost::tessary
