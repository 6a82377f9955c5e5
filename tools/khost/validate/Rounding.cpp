/*
 * Reads and sets the calling thread's rounding mode and denormal flushing. Each platform has its
 * own Code, Get, Set and SetFlush, and the rest is built on these. RoundingScope saves the mode
 * and the whole SSE word, changes them, and puts both back at its end. SseState and SseStateOf
 * share one bit layout, so a state found can be compared with one expected.
 */
#include "validate/Rounding.h"

#include <xmmintrin.h>

#ifdef _WIN32
#include <float.h>
#else
#include <cfenv>
#endif

namespace khost::validate {
namespace {

#ifdef _WIN32
unsigned Code(Rounding mode) {
  switch (mode) {
    case Rounding::kTowardZero:
      return _RC_CHOP;
    case Rounding::kUpward:
      return _RC_UP;
    case Rounding::kDownward:
      return _RC_DOWN;
    default:
      return _RC_NEAR;
  }
}
// A zero mask changes nothing, so this call only reads.
unsigned Get() { return _controlfp(0, 0) & _MCW_RC; }
void Set(unsigned code) { _controlfp(code, _MCW_RC); }
void SetFlush(bool flush) { _controlfp(flush ? _DN_FLUSH : _DN_SAVE, _MCW_DN); }
#else
unsigned Code(Rounding mode) {
  switch (mode) {
    case Rounding::kTowardZero:
      return FE_TOWARDZERO;
    case Rounding::kUpward:
      return FE_UPWARD;
    case Rounding::kDownward:
      return FE_DOWNWARD;
    default:
      return FE_TONEAREST;
  }
}
unsigned Get() { return static_cast<unsigned>(std::fegetround()); }
void Set(unsigned code) { std::fesetround(static_cast<int>(code)); }
void SetFlush(bool flush) {
  _mm_setcsr(flush ? (_mm_getcsr() | kFlushBits) : (_mm_getcsr() & ~kFlushBits));
}
#endif

}  // namespace

const char* RoundingName(Rounding mode) {
  switch (mode) {
    case Rounding::kTowardZero:
      return "toward zero";
    case Rounding::kUpward:
      return "upward";
    case Rounding::kDownward:
      return "downward";
    default:
      return "to nearest";
  }
}

Rounding CurrentRounding() {
  const unsigned now = Get();
  for (Rounding mode : kRoundings)
    if (Code(mode) == now) return mode;
  // A code that matches no mode is reported as nearest.
  return Rounding::kNearest;
}

// The mask leaves out the exception flags, which arithmetic sets as it goes and which would upset
// a comparison.
std::uint32_t SseState() { return _mm_getcsr() & (kRoundingField | kFlushBits); }

// Upward with flushing gives 0x4000 | 0x8040 = 0xC040.
std::uint32_t SseStateOf(Rounding mode, bool flush) {
  std::uint32_t field = 0x0000;
  switch (mode) {
    case Rounding::kTowardZero:
      field = 0x6000;
      break;
    case Rounding::kUpward:
      field = 0x4000;
      break;
    case Rounding::kDownward:
      field = 0x2000;
      break;
    default:
      break;
  }
  return field | (flush ? kFlushBits : 0);
}

RoundingScope::RoundingScope(Rounding mode, bool flush) : before_(Get()), sseBefore_(_mm_getcsr()) {
  Set(Code(mode));
  SetFlush(flush);
}

RoundingScope::~RoundingScope() {
  Set(before_);
#ifdef _WIN32
  SetFlush(false);  // the x87 unit's part; the SSE word comes back whole below
#endif
  // Last, because Set may touch the SSE word too; this also drops exception flags raised during
  // the scope.
  _mm_setcsr(sseBefore_);
}

}  // namespace khost::validate
