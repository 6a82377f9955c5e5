// Once per tick the host writes the value blocks and calls ProcessTick: every value present goes
// into the runtime fields and the step table, and Trigger arms or stops playback. Nothing plays
// here; the step clock in OnSamples does that.
#include <cstdint>
#include <limits>

#include "host/HostCallbacks.h"
#include "machine/Machine.h"
#include "target/TargetParam.h"

// Worked in 64 bits: a host's absurd tick length must not overflow into a negative step, and a
// step can never be shorter than nothing.
int32_t StepDuration(int32_t samplesPerTick, int32_t stepLen, int32_t stepDiv) {
  if (stepDiv == 0) return 0;
  const int64_t samples = static_cast<int64_t>(samplesPerTick) * stepLen / stepDiv;
  if (samples < 0) return 0;
  if (samples > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(samples);
}

void mi::ProcessTick() {
  // A tick that a target makes from inside one of this machine's calls (its send, or the message
  // box of the check) takes its values like any other, but leaves the check to the outer tick: the
  // records are in use further up the stack, and a second box for the same record would follow.
  const bool nested = activeCalls != 0;
  MachineCall call{*this};
  // The checks need the host's view of the song, which is complete only once work has begun.
  if (!firstWork && !nested) {
    if (noteTarget != nullptr) noteTarget->Validate();
    // The check's box runs a message loop, in which the user may have chosen new targets: that
    // choice is newer than the check, wins over it, and the rest of the check meets it, not the
    // records it replaced. Nothing further up the stack holds a record here.
    if (Unsettled()) Settle();
    if (velTarget != nullptr) velTarget->Validate();
  }
  // Whatever a step loop further up the stack counted no longer holds: the step may have changed.
  ++clockChanges;
  stepTimed = true;

  using namespace description;
  if (Given(gvals.velMult, kVelMult)) {
    playScale = static_cast<float>(gvals.velMult * kVelMultUnit);
    velScale.store(playScale, std::memory_order_relaxed);
  }
  if (Given(gvals.targetTrack, kTargetTrack)) destTrack = gvals.targetTrack;
  if (Given(gvals.stepLength, kStepLength)) stepLen = gvals.stepLength;
  if (Given(gvals.stepLenDiv, kStepLenDiv)) stepDiv = gvals.stepLenDiv;
  // Every tick, so that a tempo change takes effect at the next tick.
  samplesPerStep = StepDuration(timing != nullptr ? timing->samplesPerTick : 0, stepLen, stepDiv);
  if (Given(gvals.numSteps, kNumSteps)) stepCount = gvals.numSteps;
  if (Given(gvals.loop, kLoop)) looping = gvals.loop != 0;
  if (Given(gvals.offMode, kOffMode)) offHandling = gvals.offMode;
  // Before the track loop: this tick's setting applies to this tick's tracks.
  if (Given(gvals.dotsAreOff, kDotsAreOff)) dotsOff = gvals.dotsAreOff != 0;

  const int32_t steps = ActiveSteps();
  for (int32_t i = 0; i < steps; ++i) {
    TrackValues& row = tvals[i];
    if (dotsOff && !Given(row.note, kNote)) row.note = kNoteOff;
    if (Given(row.note, kNote)) {
      stepNote[i] = row.note;
      // While stopped, the first track with a note stands in for a missing Trigger; a track index
      // is never Trigger's no-value code, so later tracks cannot change it.
      if (!playing && !Given(gvals.trigger, kTrigger)) gvals.trigger = static_cast<uint8_t>(i);
    }
    if (Given(row.velocity, kVelocity)) stepVel[i] = row.velocity;
  }

  // Against the track count, not Num Steps (the step clock wraps such a run); bounded by the tables
  // too, which only a host breaking its own track limits could tell apart.
  const int32_t t = gvals.trigger;
  if (!Given(t, kTrigger)) return;
  if (t >= steps) {
    playing = false;
    return;
  }
  // The step clock plays curStep + 1 once the count exceeds samplesPerStep, so step t plays in the
  // first work call that counts samples.
  playing = true;
  curStep = t - 1;
  sampleCount = samplesPerStep;
}

void mi::SetTrackCount(int32_t count) {
  // Steps that come into use start empty; shrinking keeps the data above the new count, unread.
  const int32_t before = numTracks.load(std::memory_order_relaxed);
  if (count > before) {
    const int32_t from = before < 0 ? 0 : before;
    const int32_t to = count > kMaxTracks ? kMaxTracks : count;
    ClearSteps(from, to);
  }
  numTracks.store(count, std::memory_order_relaxed);
  activeSteps = count < 0 ? 0 : (count > kMaxTracks ? kMaxTracks : count);
}

void mi::ClearSteps(int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i) {
    stepNote[i] = kNoteOff;
    stepVel[i] = description::kVelocity.valueDefault;
  }
}

void mi::StopPlayback() {
  playing = false;
  ++clockChanges;
}
