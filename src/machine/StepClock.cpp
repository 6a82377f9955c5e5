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
  return offHandling == kOffModeNothing || offHandling == kOffModeSkip ? kNoteNone : kNoteOff;
}

// The scaling's steps, each rounded as the thread's rounding mode rounds: the two single-precision
// ones shift some results by one against exact arithmetic (128 at Vel Mult 128 gives 127), and
// those values, rounded to nearest, are the machine's.
__attribute__((always_inline)) inline double ScaledInMode(const CParameterInfo& p, int32_t v,
                                                          float scale) {
  // Called for v > 0 only; scale (Vel Mult ÷ 128) is never negative, so x needs holding at 1 alone.
  const float q = static_cast<float>(v) / 254.0f;
  float x = q * scale;
  x = x < 1.0f ? x : 1.0f;
  const double min = p.lowest;
  const double max = p.highest;
  return (max - min) * static_cast<double>(x) + min;
}

#if defined(__i386__) || defined(__x86_64__)
// Whether the thread rounds to nearest, as its arithmetic shows it: 1 + ¾ ulp and 1 + ¼ ulp
// round apart only then (up, both give 1 + ulp; down and toward zero, both 1). A host's thread
// may have set any mode (_controlfp, fesetround); reading the control word would say the same,
// but stmxcsr costs more than a played step's whole scaling. Flush-to-zero and
// denormals-are-zero change nothing here or in the scaling, which meets no denormal (its least
// non-zero q is 1/254, its least non-zero x about 2^-15).
__attribute__((always_inline)) inline bool RoundsToNearest() {
  float one = 1.0f;
  // Worked at run time, in the thread's mode: not folded, not moved across the calls around it.
  asm volatile("" : "+x"(one));
  return one + 0x1.8p-24f > one + 0x1p-25f;
}

// The SSE unit's rounding control.
constexpr uint32_t kRoundingControl = 0x6000;

__attribute__((always_inline)) inline uint32_t ControlWord() {
  uint32_t csr;
  asm volatile("stmxcsr %0" : "=m"(csr));
  return csr;
}

// The scaling with rounding to nearest set for its length, and the thread's own mode given back
// after. Both loads of the control word are tied to the values, so that no rounding step of the
// scaling can be moved outside them.
__attribute__((noinline)) int32_t ScaledToNearest(const CParameterInfo& p, int32_t v, float scale) {
  const uint32_t csr = ControlWord();
  const uint32_t nearest = csr & ~kRoundingControl;
  asm volatile("ldmxcsr %2" : "+r"(v), "+x"(scale) : "m"(nearest));
  const double scaled = ScaledInMode(p, v, scale);
  asm volatile("ldmxcsr %1" : : "x"(scaled), "m"(csr));
  // Truncation takes no rounding mode.
  return static_cast<int32_t>(scaled);
}
#endif

// A step's velocity v at Vel Mult `scale`, onto the range of the parameter p, rounded to nearest
// at every step whatever the thread's rounding mode: a host thread left rounding up, down or
// toward zero would otherwise send many velocities one off. Rounding to nearest, the thread's
// usual mode, costs two additions and a compare.
__attribute__((always_inline)) inline int32_t VelocityOnto(const CParameterInfo& p, int32_t v,
                                                           float scale) {
  if (p.paramType == ptSwitch) return v > 128 ? 1 : 0;
  // v ≤ 0 makes x ≤ 0, held at 0: the minimum, in every mode.
  if (v <= 0) return p.lowest;
#if defined(__i386__) || defined(__x86_64__)
  if (__builtin_expect(!RoundsToNearest(), 0)) return ScaledToNearest(p, v, scale);
#endif
  return static_cast<int32_t>(ScaledInMode(p, v, scale));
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
  // length is its own (PlayDueSteps bounds what a long one costs).
  const int64_t count = static_cast<int64_t>(sampleCount) + numSamples;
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

// A work call plays every pass its block owes, one due step each, up to this many: what a block
// of at most 256 samples owes at steps of one sample or more (a Trigger arms the count at the
// step's length, so 1 + 256 samples are counted at most).
constexpr int64_t kPassBudget = 256;

// Beyond the budget (a backlog of thousands after a tick shortened the step, a host's block of
// billions), and at steps of no length, which the loop would never end: the steps due within
// one block all sound at one moment, the block's, so however many cycles of them are due the
// targets hear the same writes at the same instant, one cycle after another. Such a block plays
// at most two cycles' worth, the last of its due steps (never fewer than a whole cycle, so that
// every step of the cycle still sounds once), and the cycles before them are dropped whole: they
// would have come back to the same step, so the step position, the count and what the targets
// hold at the end are what playing them all would have left. With Loop off nothing is dropped:
// the cycle ends playback within one cycle, and the rest of the block is counted off at once.
__attribute__((noinline)) int64_t DropRepeatedCycles(const mi& m, int64_t count, int64_t period) {
  const int32_t cycleEnd = m.stepCount < m.ActiveSteps() ? m.stepCount : m.ActiveSteps();
  if (!m.looping || cycleEnd <= 0) return count;
  // The due steps that one cycle takes, once the first has brought the position into the cycle:
  // all its steps, or in Skip mode those that are not off (none: the first due step stops).
  int64_t perCycle = cycleEnd;
  if (m.SkipsOffSteps()) {
    perCycle = 0;
    for (int32_t i = 0; i < cycleEnd; ++i) perCycle += m.stepNote[i] != kNoteOff;
    if (perCycle == 0) return count;
  }
  const int64_t due = (count - m.samplesPerStep + period - 1) / period;
  if (due < 2 * perCycle) return count;
  // Keeps from one cycle up to just under two, which leaves the first due step among those played.
  return count - (due - perCycle) / perCycle * perCycle * period;
}

}  // namespace

// Out of line: kept inside OnSamples, its set-up would be paid by every work call.
__attribute__((noinline)) void mi::PlayDueSteps(int64_t count) {
  MachineCall call{*this};
  const int64_t threshold = samplesPerStep;
  // A step shorter than one sample lasts one sample.
  const int64_t period = samplesPerStep > 0 ? samplesPerStep : 1;
  // Passes owed: ceil((count - threshold) / period), over the budget once the excess is more
  // than the budget's periods.
  if (samplesPerStep > 0 ? count - threshold > kPassBudget * period : count - threshold > period)
    count = DropRepeatedCycles(*this, count, period);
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
      // Skip: an off step takes no time, the next one is tried at once.
      if (!SkipsOffSteps() || !playing || stepNote[curStep] != kNoteOff) break;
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
  // Within the tables and the track count: 0 ≤ step < ActiveSteps(), which is never negative, in
  // one unsigned compare.
  if (sending || static_cast<uint32_t>(step) >= static_cast<uint32_t>(ActiveSteps())) return;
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

int32_t mi::ScaleVelocityFor(const CTargetParam& target, int32_t v) const {
  // The range is the one the target has now: its description is asked for afresh.
  CParameterInfo attribute;
  const CParameterInfo* p = target.CurrentDescriptor(attribute);
  return p != nullptr ? VelocityOnto(*p, v, velScale.load(std::memory_order_relaxed)) : v;
}
