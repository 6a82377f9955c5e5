// The step clock: every work call counts the block's samples, and each time the count passes the
// step duration the next step of the cycle plays into the targets. Playing a step writes its note
// and its scaled velocity into the target machines and makes them take the values at once.
#include <cstdint>

#include "machine/Machine.h"
#include "target/Send.h"
#include "target/TargetParam.h"

namespace {

bool IsUsable(const CTargetParam* target) { return target != nullptr && target->Usable(); }

// The note an off step sends, by 'off' Mode: a note-off, or "no value" for '...' and Skip.
int32_t OffStepNote(int32_t offHandling) {
  return offHandling == 1 || offHandling == 2 ? 0 : kNoteOff;
}

// A step's velocity v at Vel Mult `scale`, onto the range of the parameter p.
__attribute__((always_inline)) inline int32_t VelocityOnto(const CParameterInfo& p, int32_t v,
                                                           float scale) {
  if (p.paramType == ptSwitch) return v > 128 ? 1 : 0;
  // Both steps round to single precision, which shifts some results by one against exact
  // arithmetic (128 at Vel Mult 128 gives 127); those values are the machine's. float(v) is exact
  // for every velocity a step can hold.
  const float q = static_cast<float>(v) / 254.0f;
  float x = q * scale;
  if (x < 0.0f) x = 0.0f;
  if (x > 1.0f) x = 1.0f;
  const double min = p.lowest;
  const double max = p.highest;
  return static_cast<int32_t>((max - min) * static_cast<double>(x) + min);
}

}  // namespace

bool mi::OnSamples(float* buffer, int32_t numSamples, int32_t mode) {
  // Most blocks bring no step: playing, outside this machine's own calls, past the first call, and
  // the count stays within the step. The count is added unsigned, where a negative block carries
  // out (so it takes the long way), and compared against samplesPerStep, which is never negative.
  if (activeCalls == 0 && !firstWork && playing) {
    const uint32_t count = static_cast<uint32_t>(sampleCount) + static_cast<uint32_t>(numSamples);
    if (count >= static_cast<uint32_t>(numSamples) &&
        count <= static_cast<uint32_t>(samplesPerStep)) {
      sampleCount = static_cast<int32_t>(count);
      return false;
    }
  }
  return CountBlock(buffer, numSamples, mode);
}

// Out of line, so that the common block above pays for none of this; OnSamples' own arguments,
// so that it passes them on as they came.
__attribute__((noinline)) bool mi::CountBlock(float*, int32_t numSamples, int32_t) {
  // A work call made from inside one of this machine's calls comes from a target, not from the
  // host's audio loop: the outer call is counting this machine's time, so it counts nothing (and a
  // target that works us from its tick cannot recurse).
  if (activeCalls != 0) return false;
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
  if (count > samplesPerStep)
    PlayDueSteps(count);
  else
    sampleCount = static_cast<int32_t>(count);
  return false;
}

namespace {

int32_t HeldCount(int64_t count) {
  return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
}

}  // namespace

// Out of line: kept inside OnSamples, its set-up would be paid by every work call.
__attribute__((noinline)) void mi::PlayDueSteps(int64_t count) {
  MachineCall call{*this};
  const int64_t threshold = samplesPerStep;
  // A step shorter than one sample lasts one sample, so a block of n plays at most n steps.
  const int64_t period = samplesPerStep > 0 ? samplesPerStep : 1;
  const uint32_t clock = clockChanges;

  while (count > threshold) {
    count -= period;
    // The cycle, bounded by the tables so that no host's track count can lead outside them.
    const int32_t active = ActiveSteps();
    const int32_t cycleEnd = stepCount < active ? stepCount : active;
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
    // The count stands in the machine while the step plays: a target may look at the clock.
    sampleCount = HeldCount(count);
    PlayStep(curStep);
    // A target's call back (a tick, a MIDI note, a stop) moved the clock: it holds now, and the
    // rest of this block's count with it.
    if (clockChanges != clock) return;
  }
  sampleCount = HeldCount(count);
}

void mi::PlayStep(int32_t step) {
  // A target that makes this machine play from inside a send (its tick sends us a MIDI note) gets
  // the step's state changes but no send: playing into the targets again from there could recurse
  // without end.
  if (sending || step < 0 || step >= ActiveSteps()) return;
  const bool noteUsable = IsUsable(noteTarget);
  const bool velUsable = IsUsable(velTarget);
  if (!noteUsable && !velUsable) return;
  const int32_t stored = stepNote[step];
  const int32_t note = stored == kNoteOff ? OffStepNote(offHandling) : stored;
  const auto noteValue = [note](const CParameterInfo&) { return note; };
  // The velocity is scaled onto the range its target has at its send, by the description that
  // send asked for (another machine's tick may have come in between).
  const auto velocity = [ v = stepVel[step], scale = playScale ](const CParameterInfo& p)
      __attribute__((always_inline)) {
    return VelocityOnto(p, v, scale);
  };

  sending = true;
  // One machine takes both values in a single tick; otherwise each machine takes its own, the
  // note's machine first.
  if (noteUsable && velUsable && noteTarget->machine == velTarget->machine) {
    using send::Sent;
    const Sent noteSent = send::Send<send::kReset>(*noteTarget, destTrack, noteValue);
    // A machine whose description no longer holds one of the two parameters takes the other as
    // if it were alone: the velocity with the reset the note did not make, or the note with the
    // tick the velocity did not bring.
    if (noteSent == Sent::kRefused) {
      send::Send<send::kReset | send::kTick>(*velTarget, destTrack, velocity);
    } else if (send::Send<send::kTick>(*velTarget, destTrack, velocity) == Sent::kRefused &&
               noteSent == Sent::kWritten) {
      send::Send<send::kReset | send::kTick>(*noteTarget, destTrack, noteValue);
    }
  } else {
    if (noteUsable) send::Send<send::kReset | send::kTick>(*noteTarget, destTrack, noteValue);
    if (velUsable) send::Send<send::kReset | send::kTick>(*velTarget, destTrack, velocity);
  }
  sending = false;
}

int32_t mi::ScaleVelocity(int32_t v) const {
  return velTarget != nullptr ? ScaleVelocityFor(*velTarget, v) : v;
}

int32_t mi::ScaleVelocityFor(const CTargetParam& target, int32_t v) const {
  // The range is the one the target has now: its description is asked for afresh.
  CParameterInfo attribute;
  const CParameterInfo* p = target.CurrentDescriptor(attribute);
  return p != nullptr ? VelocityOnto(*p, v, velScale.load(std::memory_order_relaxed)) : v;
}
