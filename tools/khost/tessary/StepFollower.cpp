#include "tessary/StepFollower.h"

#include <algorithm>
#include <limits>

#include "khost/NoteBytes.h"
#include "tessary/Tessary.h"

namespace khost::tessary {
namespace {

// --- What the machine chose --------------------------------------------------------------------
// Each case that the design leaves open, or that the machine mends on purpose, beside the rule it
// departs from. Everything outside this list follows the rules as they stand.

// "samplesPerStep = (samplesPerTick × stepLen) / stepDiv, in 32-bit signed integer arithmetic":
// worked in 64 bits and held to 0 … the largest int32, so that an absurd tick length cannot
// overflow into a negative step. The same for every ordinary tempo.
std::int32_t StepDuration(std::int32_t samplesPerTick, std::int32_t stepLen, std::int32_t stepDiv) {
  // A zero divisor gives length 0 instead of a division by zero. The product is formed in 64 bits:
  // 5512 samples per tick, length 3 and divisor 2 give 16536 / 2 = 8268.
  if (stepDiv == 0) return 0;
  const std::int64_t samples = std::int64_t{samplesPerTick} * stepLen / stepDiv;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(samples, 0, std::numeric_limits<std::int32_t>::max()));
}

// "A samplesPerStep of 0 would keep the loop of OnSamples from ever ending ... The implementer
// keeps the loop finite": a pass takes at least one sample.
std::int64_t StepPeriod(std::int32_t samplesPerStep) {
  return samplesPerStep > 0 ? samplesPerStep : 1;
}

// "Each due step costs one pass", with no bound on the passes one call may owe: a tick that
// shortens the step keeps the count (Step Length 255 to 1 at one tick owes thousands), which
// would hold the audio thread. Every pass plays while a call owes at most this many, what blocks
// of at most 256 samples reach at steps of one sample or more; beyond it, and at steps of no
// length, LoopedPassesKept drops whole cycles.
constexpr std::int64_t kPassBudget = 256;

// Beyond the budget, with Loop on: of the passes owed, the last ones play, from one whole cycle
// (every step of the cycle sounds once) up to just under two; the cycles before them are dropped.
// They would have come back to the same step, so the position, the count and what the targets
// hold at the end are what playing them all would leave. `perCycle`: the passes one cycle takes
// once the first has brought the position into it.
std::int64_t LoopedPassesKept(std::int64_t owed, std::int64_t perCycle) {
  if (perCycle <= 0 || owed < 2 * perCycle) return owed;
  return perCycle + (owed - perCycle) % perCycle;
}

// "Once playback has stopped inside it, the remaining passes of the same call still subtract and
// advance but play nothing": the machine takes their samples off at once and leaves the step
// where playback stopped. Nothing reads curStep until a start sets it afresh, so only the count
// tells, and it ends the same.
std::int64_t StoppedPassesCounted(std::int64_t count, std::int64_t threshold, std::int64_t period) {
  return count > threshold ? (count - threshold + period - 1) / period * period : 0;
}

// "Add n to sampleCount": a block of no samples, or a negative count, counts nothing (the count
// must never go back).
bool CountsBlock(std::int32_t samples) { return samples > 0; }

// "Add n to sampleCount" (an int32): the machine counts in 64 bits (StepFollower::sampleCount_),
// so that a host's block near the largest int32 cannot overflow the count into a negative one.
// After every call the count is within the step's length again.

// The host must not call the machine's work from inside one of its calls; a target that does so
// from its tick gets nothing counted (the outer call is counting this machine's time already),
// and the first work call stays to come. (A tick, a key or a stop that a target makes from inside
// a step ends that block's loop where it stands; khost's own machines never call back, so the
// account has no such case.)
constexpr bool kNestedWorkCounts = false;

// "If curStep ≥ stepCount or curStep ≥ numTracks: with looping set, curStep becomes 0": with no
// step in the cycle (a host that set a track count of 0) there is no step 0 to play: playback
// stops.
bool CycleHasSteps(std::int32_t stepCount, std::int32_t tracks) {
  return std::min(stepCount, tracks) > 0;
}

// "numTracks: the host passes the new number of tracks, within the machine description's track
// limits": beyond them, the steps that count are those the tables hold (trackMax of the
// description), in the track loop, the Trigger's compare and the cycle alike.
std::int32_t TracksWithinTables(std::int32_t numTracks, std::size_t tables) {
  return std::clamp<std::int32_t>(numTracks, 0, static_cast<std::int32_t>(tables));
}

// A key that starts playback before the first tick: no tick has set samplesPerStep yet ("the
// machine does not set them at creation"), and a step of length 0 would last one sample. The
// step lasts what the settings before any tick (the descriptors' defaults) give at the host's
// tempo of the key's call.
std::int32_t StepBeforeAnyTick(std::int32_t samplesPerTick, std::int32_t stepLen,
                               std::int32_t stepDiv) {
  return StepDuration(samplesPerTick, stepLen, stepDiv);
}

// "A note on that finds no free step while playback is stopped: whether playback starts in that
// case ... is the implementer's choice": it stays stopped, with no step of its own to start from.
bool KeyStartsPlayback(std::int32_t freeStep) { return freeStep >= 0; }

// -----------------------------------------------------------------------------------------------

PlaybackChange Change(PlaybackChange::Kind kind, PlaybackChange::Why why, int step = -1) {
  PlaybackChange c;
  c.kind = kind;
  c.why = why;
  c.step = step;
  return c;
}

std::int32_t DefaultOf(const std::vector<ParamDesc>& params, int index) {
  return params[static_cast<std::size_t>(index)].valueDefault;
}

}  // namespace

std::optional<StepFollower> StepFollower::For(const MachineDesc& desc) {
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
  for (int index : {at.stepLength, at.stepLenDiv, at.numSteps, at.loop, at.offMode, at.dotsAreOff,
                    at.trigger, at.note, at.midiChannel})
    if (index < 0) return std::nullopt;
  return StepFollower(desc, at);
}

// Before the first tick that brings them, the settings are what the parameters' defaults give
// (left open by the design; the sound choice it names).
StepFollower::StepFollower(const MachineDesc& desc, const Positions& at)
    : desc_(desc),
      layout_(desc),
      at_(at),
      stepNote_(static_cast<std::size_t>(std::max(desc.trackMax, 0)), kOffNote),
      midiChannel_(desc.attributes[static_cast<std::size_t>(at.midiChannel)].valueDefault),
      stepLen_(DefaultOf(desc.globals, at.stepLength)),
      stepDiv_(DefaultOf(desc.globals, at.stepLenDiv)),
      stepCount_(DefaultOf(desc.globals, at.numSteps)),
      offHandling_(DefaultOf(desc.globals, at.offMode)),
      looping_(DefaultOf(desc.globals, at.loop) != 0),
      dotsOff_(DefaultOf(desc.globals, at.dotsAreOff) != 0) {}

std::int32_t StepFollower::Tracks() const {
  return TracksWithinTables(numTracks_, stepNote_.size());
}

std::optional<std::int32_t> StepFollower::Global(const ValueFrame& frame, int index) const {
  const ParamDesc& p = desc_.globals[index];
  const std::int32_t v = LoadValue(&frame.GlobalBytes()[layout_.globalOffsets[index]], p.type);
  // The no-value code means the frame leaves this parameter alone, and Tick then keeps the value
  // it had.
  if (v == p.valueNone) return std::nullopt;
  return v;
}

ClockState StepFollower::Clock() const {
  ClockState s;
  s.playing = playing_;
  s.curStep = curStep_;
  s.sampleCount = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(sampleCount_, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()));
  s.samplesPerStep = samplesPerStep_;
  return s;
}

std::int32_t StepFollower::SentNote(std::int32_t step) const {
  const std::int32_t note = Note(step);
  if (note != kOffNote) return note;
  // 'off' sends a note-off, '...' and Skip no value; a mode beyond them a note-off.
  return offHandling_ == kOffModeDots || offHandling_ == kOffModeSkip ? kNoNote : kOffNote;
}

void StepFollower::SetTrackCount(std::int32_t count) {
  // Steps that come into use start off; shrinking keeps what lies above, unread.
  if (count > numTracks_) {
    const std::int32_t to = TracksWithinTables(count, stepNote_.size());
    for (std::int32_t i = std::max(numTracks_, 0); i < to; ++i) stepNote_[i] = kOffNote;
  }
  numTracks_ = count;
}

void StepFollower::SetAttribute(int index, std::int32_t value) {
  if (index == at_.midiChannel) midiChannel_ = value;
}

FollowedCall StepFollower::Tick(const ValueFrame& frame, std::int32_t samplesPerTick) {
  using Kind = PlaybackChange::Kind;
  using Why = PlaybackChange::Why;
  FollowedCall call;
  // The tick's check looks the saved targets up, once work has begun.
  if (!firstWork_) savedTargetsWaiting_ = false;
  stepTimed_ = true;
  if (auto v = Global(frame, at_.stepLength)) stepLen_ = *v;
  if (auto v = Global(frame, at_.stepLenDiv)) stepDiv_ = *v;
  // At every tick, from the tempo the host has now.
  samplesPerStep_ = StepDuration(samplesPerTick, stepLen_, stepDiv_);
  if (auto v = Global(frame, at_.numSteps)) stepCount_ = *v;
  if (auto v = Global(frame, at_.loop)) looping_ = *v != 0;
  if (auto v = Global(frame, at_.offMode)) offHandling_ = *v;
  if (auto v = Global(frame, at_.dotsAreOff)) dotsOff_ = *v != 0;

  // The tracks in order; while stopped and without a Trigger, the first that carries a note
  // (an off counts) stands in for it.
  std::optional<std::int32_t> trigger = Global(frame, at_.trigger);
  bool fromNote = false;
  const ParamDesc& noteParam = desc_.tracks[at_.note];
  for (std::int32_t i = 0; i < Tracks(); ++i) {
    std::int32_t note =
        LoadValue(&frame.TrackBytes()[layout_.TrackOffset(i, at_.note)], noteParam.type);
    if (dotsOff_ && note == kNoNote) note = kOffNote;
    if (note == kNoNote) continue;
    stepNote_[i] = note;
    if (!playing_ && !trigger) {
      trigger = i;
      fromNote = true;
    }
  }

  if (!trigger) return call;
  if (*trigger >= Tracks()) {
    if (playing_) call.change = Change(Kind::kStops, Why::kTriggerBeyond, *trigger);
    playing_ = false;
    return call;
  }
  // Step t plays in the first work call that counts samples: the count starts at the step's
  // length and a step falls due once the count exceeds it.
  call.change = Change(playing_ ? Kind::kRestarts : Kind::kStarts,
                       fromNote ? Why::kFirstNote : Why::kTrigger, *trigger);
  playing_ = true;
  curStep_ = *trigger - 1;
  sampleCount_ = samplesPerStep_;
  return call;
}

FollowedCall StepFollower::Work(std::int32_t samples, bool fromInsideACall) {
  FollowedCall call;
  if (fromInsideACall && !kNestedWorkCounts) return call;
  // The first work call only marks that work has begun.
  if (firstWork_) {
    firstWork_ = false;
    return call;
  }
  if (!playing_ || !CountsBlock(samples)) return call;
  sampleCount_ += samples;
  // Equality is not enough: a step falls due once the count exceeds the step's length.
  const std::int64_t threshold = samplesPerStep_;
  if (sampleCount_ <= threshold) return call;

  const std::int64_t period = StepPeriod(samplesPerStep_);
  const std::int64_t owed = (sampleCount_ - threshold + period - 1) / period;
  sampleCount_ -= (owed - PassesPlayed(owed)) * period;
  while (sampleCount_ > threshold) {
    sampleCount_ -= period;
    Pass(call);
    if (!playing_) {
      sampleCount_ -= StoppedPassesCounted(sampleCount_, threshold, period);
      break;
    }
  }
  call.intoSavedTargets = savedTargetsWaiting_ && !call.steps.empty();
  return call;
}

std::int64_t StepFollower::PassesPlayed(std::int64_t owed) const {
  if (samplesPerStep_ > 0 && owed <= kPassBudget) return owed;
  // Loop off ends playback within one cycle; the passes after it play nothing.
  const std::int32_t cycleEnd = std::min(stepCount_, Tracks());
  if (!looping_ || cycleEnd <= 0) return owed;
  std::int64_t perCycle = cycleEnd;
  if (offHandling_ == kOffModeSkip)
    perCycle = std::count_if(stepNote_.begin(), stepNote_.begin() + cycleEnd,
                             [](std::int32_t note) { return note != kOffNote; });
  return LoopedPassesKept(owed, perCycle);
}

void StepFollower::Pass(FollowedCall& call) {
  using Why = PlaybackChange::Why;
  // The pass has no first index yet.
  bool haveFirst = false;
  std::int32_t first = 0;
  Why why = Why::kEndOfCycle;
  for (;;) {
    ++curStep_;
    if (curStep_ >= stepCount_ || curStep_ >= Tracks()) {
      if (looping_ && CycleHasSteps(stepCount_, Tracks()))
        curStep_ = 0;
      else
        playing_ = false;  // the step stays where it is
    }
    // Back at the first index of this pass: every step of the cycle is off (Skip).
    if (haveFirst && curStep_ == first && playing_) {
      playing_ = false;
      why = Why::kEveryStepOff;
    }
    if (!haveFirst) {
      haveFirst = true;
      first = curStep_;
    }
    // Skip: a stopped pass ends here; an off step takes no time, the next is tried at once.
    if (offHandling_ != kOffModeSkip || !playing_ || stepNote_[curStep_] != kOffNote) break;
  }
  if (playing_)
    call.steps.push_back(curStep_);
  else
    call.change = Change(PlaybackChange::Kind::kStops, why);
}

FollowedCall StepFollower::MidiNote(std::int32_t channel, std::int32_t note, std::int32_t velocity,
                                    std::int32_t samplesPerTick) {
  using Kind = PlaybackChange::Kind;
  using Why = PlaybackChange::Why;
  FollowedCall call;
  // Channel 0 of the attribute takes no notes; 1 to 16 choose channels 0 to 15.
  if (midiChannel_ == 0 || std::int64_t{channel} + 1 != midiChannel_) return call;
  const std::int32_t b = NoteByteOfKey(note);
  if (velocity == 0) {
    // Every step holding the key's note is freed; the last note gone stops playback.
    bool anyHeld = false;
    for (std::int32_t i = 0; i < Tracks(); ++i) {
      if (stepNote_[i] == b) stepNote_[i] = kOffNote;
      anyHeld = anyHeld || stepNote_[i] != kOffNote;
    }
    if (!anyHeld && playing_) {
      playing_ = false;
      call.change = Change(Kind::kStops, Why::kLastKeyReleased);
    }
    return call;
  }
  // The first free step takes the key; a running cycle reaches it in its turn.
  std::int32_t free = -1;
  for (std::int32_t i = 0; i < Tracks() && free < 0; ++i)
    if (stepNote_[i] == kOffNote) free = i;
  if (free >= 0) stepNote_[free] = b;
  if (playing_ || !KeyStartsPlayback(free)) return call;
  if (!stepTimed_) samplesPerStep_ = StepBeforeAnyTick(samplesPerTick, stepLen_, stepDiv_);
  // Playback starts from the key's step, played at once; the next falls due once more than a
  // step's length has been counted.
  playing_ = true;
  curStep_ = free;
  sampleCount_ = 0;
  call.change = Change(Kind::kStarts, Why::kMidiNote, free);
  call.steps.push_back(free);
  call.intoSavedTargets = savedTargetsWaiting_;
  return call;
}

}  // namespace khost::tessary
