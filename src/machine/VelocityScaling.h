// A step's velocity scaled onto a target parameter's range by Vel Mult, rounded to nearest at every
// step whatever the thread's rounding mode. Inline: the step player scales every played step.
#pragma once

#include <cstdint>

#include "host/MachineInterface.h"
#include "machine/Description.h"

namespace velocity {

// The top of a step's velocity range: a step velocity is read as a fraction of it.
constexpr float kFull = static_cast<float>(description::kVelocity.highest);
// A switch target takes 1 for a velocity above this, 0 otherwise; Vel Mult plays no part.
constexpr int32_t kSwitchOnAbove = 128;

// The scaling's steps, each rounded as the thread's rounding mode rounds: the two single-precision
// ones shift some results by one against exact arithmetic (128 at Vel Mult 128 gives 127), and
// those values, rounded to nearest, are the machine's.
__attribute__((always_inline)) inline double ScaledInMode(const CParameterInfo& p, int32_t v,
                                                          float scale) {
  // Called for v > 0 only; scale (Vel Mult ÷ 128) is never negative, so x needs holding at 1 alone.
  const float q = static_cast<float>(v) / kFull;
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

// The scaling with rounding to nearest set for its length and the thread's own mode given back
// after (machine/VelocityScaling.cpp); out of line, the uncommon case.
int32_t ScaledToNearest(const CParameterInfo& p, int32_t v, float scale);
#endif

// A step's velocity v at Vel Mult `scale`, onto the range of the parameter p, rounded to nearest
// at every step whatever the thread's rounding mode: a host thread left rounding up, down or
// toward zero would otherwise send many velocities one off. Rounding to nearest, the thread's
// usual mode, costs two additions and a compare.
__attribute__((always_inline)) inline int32_t Onto(const CParameterInfo& p, int32_t v,
                                                   float scale) {
  if (p.paramType == ptSwitch) return v > kSwitchOnAbove ? 1 : 0;
  // v ≤ 0 makes x ≤ 0, held at 0: the minimum, in every mode.
  if (v <= 0) return p.lowest;
#if defined(__i386__) || defined(__x86_64__)
  if (__builtin_expect(!RoundsToNearest(), 0)) return ScaledToNearest(p, v, scale);
#endif
  return static_cast<int32_t>(ScaledInMode(p, v, scale));
}

}  // namespace velocity
