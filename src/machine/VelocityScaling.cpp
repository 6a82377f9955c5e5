#include "machine/VelocityScaling.h"

#if defined(__i386__) || defined(__x86_64__)

namespace velocity {

namespace {

// The SSE unit's rounding control.
constexpr uint32_t kRoundingControl = 0x6000;

__attribute__((always_inline)) inline uint32_t ControlWord() {
  uint32_t csr;
  asm volatile("stmxcsr %0" : "=m"(csr));
  return csr;
}

}  // namespace

// Both loads of the control word are tied to the values, so that no rounding step of the scaling
// can be moved outside them.
__attribute__((noinline)) int32_t ScaledToNearest(const CParameterInfo& p, int32_t v, float scale) {
  const uint32_t csr = ControlWord();
  const uint32_t nearest = csr & ~kRoundingControl;
  asm volatile("ldmxcsr %2" : "+r"(v), "+x"(scale) : "m"(nearest));
  const double scaled = ScaledInMode(p, v, scale);
  asm volatile("ldmxcsr %1" : : "x"(scaled), "m"(csr));
  // Truncation takes no rounding mode.
  return static_cast<int32_t>(scaled);
}

}  // namespace velocity

#endif
