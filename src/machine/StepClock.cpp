// The step clock: every work call counts the block's samples, and each time the count passes the
// step duration the next step of the cycle plays into the targets. Playing a step writes its note
// and its scaled velocity into the target machines and makes them take the values at once.
#include <cstdint>

#include "machine/Machine.h"
#include "target/TargetParam.h"
#include "target/ValueWriter.h"

namespace {

bool IsUsable(const CTargetParam* target) { return target != nullptr && target->Usable(); }

// The note an off step sends, by 'off' Mode: a note-off, or "no value" for '...' and Skip.
int32_t OffStepNote(int32_t offHandling) { return offHandling == 1 || offHandling == 2 ? 0 : kNoteOff; }

}  // namespace

bool mi::OnSamples(float*, int32_t numSamples, int32_t) {
  // The first work call only marks that work has begun (the tick's target check waits for it).
  if (firstWork) {
    firstWork = false;
    return false;
  }
  if (!playing || numSamples <= 0) return false;

  // Counted in 64 bits: the count never exceeds samplesPerStep after a call, but the host's block
  // length is its own.
  int64_t count = static_cast<int64_t>(sampleCount) + numSamples;
  // A step that shrank while it was being counted (a faster tempo after a very long step) leaves
  // a backlog that could hold billions of the new steps. A block of n samples plays at most n of
  // them; the rest of the backlog is dropped.
  const int64_t period = samplesPerStep > 0 ? samplesPerStep : 1;
  const int64_t most = samplesPerStep + static_cast<int64_t>(numSamples) * period;
  if (count > most) count = most;
  // Most blocks bring no step: they only count, and skip the set-up of the step loop.
  if (count > samplesPerStep)
    PlayDueSteps(count);
  else
    sampleCount = static_cast<int32_t>(count);
  return false;
}

// Out of line: kept inside OnSamples, its set-up would be paid by every work call.
__attribute__((noinline)) void mi::PlayDueSteps(int64_t count) {
  const int64_t threshold = samplesPerStep;
  // A step shorter than one sample lasts one sample, so a block of n plays at most n steps.
  const int64_t period = samplesPerStep > 0 ? samplesPerStep : 1;
  // The cycle, bounded by the tables so that no host's track count can lead outside them.
  const int32_t cycleEnd = stepCount < ActiveSteps() ? stepCount : ActiveSteps();

  while (count > threshold) {
    count -= period;
    bool haveFirst = false;
    int32_t first = 0;
    for (;;) {
      ++curStep;
      if (curStep >= cycleEnd || curStep < 0) {
        if (looping && cycleEnd > 0)
          curStep = 0;
        else
          playing = false;
      }
      // Coming back to where this pass began: in Skip mode, every step of the cycle is off.
      if (haveFirst && curStep == first) playing = false;
      if (!haveFirst) {
        haveFirst = true;
        first = curStep;
      }
      if (offHandling != 2 || !playing || stepNote[curStep] != kNoteOff) break;
    }
    if (!playing) {
      // The remaining due steps of this block play nothing: only their samples are taken off.
      // (curStep is set afresh whenever playback starts again.)
      if (count > threshold) count -= (count - threshold + period - 1) / period * period;
      break;
    }
    PlayStep(curStep);
  }
  sampleCount = static_cast<int32_t>(count);
}

void mi::PlayStep(int32_t step) {
  if (step < 0 || step >= ActiveSteps()) return;
  const int32_t stored = stepNote[step];
  const int32_t note = stored == kNoteOff ? OffStepNote(offHandling) : stored;

  // The dialog may be replacing the targets right now; this step then plays into nothing.
  TargetGateEntry entry{targetGate};
  if (!entry) return;
  const int32_t velocity = ScaleVelocity(stepVel[step]);
  const bool noteUsable = IsUsable(noteTarget);
  const bool velUsable = IsUsable(velTarget);
  if (!noteUsable && !velUsable) return;

  // One machine takes both values in a single tick; otherwise each machine takes its own, the
  // note's machine first.
  if (noteUsable && velUsable && noteTarget->machine == velTarget->machine) {
    SendValue(*noteTarget, destTrack, note, false, true);
    SendValue(*velTarget, destTrack, velocity, true, false);
    return;
  }
  if (noteUsable) SendValue(*noteTarget, destTrack, note, true, true);
  if (velUsable) SendValue(*velTarget, destTrack, velocity, true, true);
}

int32_t mi::ScaleVelocity(int32_t v) const {
  if (!IsUsable(velTarget) || velTarget->param == nullptr) return v;
  const CParameterInfo& p = *velTarget->param;
  if (p.paramType == ptSwitch) return v > 128 ? 1 : 0;

  // Both steps round to single precision, which shifts some results by one against exact
  // arithmetic (128 at Vel Mult 128 gives 127); those values are the machine's. float(v) is exact
  // for every velocity a step can hold.
  const float q = static_cast<float>(v) / 254.0f;
  float x = q * velScale;
  if (x < 0.0f) x = 0.0f;
  if (x > 1.0f) x = 1.0f;
  const double min = p.lowest;
  const double max = p.highest;
  return static_cast<int32_t>((max - min) * static_cast<double>(x) + min);
}
