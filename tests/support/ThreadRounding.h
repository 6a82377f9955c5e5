// The floating-point state a host's thread may run the machine with: a rounding mode, and
// flush-to-zero with denormals-are-zero. Set as such a host sets it (msvcrt's _controlfp on
// Windows, fesetround natively) for the length of a scope, and checked in the SSE control word,
// which decides for the machine's SSE arithmetic.
#pragma once

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cstdint>
#include <string>

#if defined(_WIN32)
#include <float.h>
#else
#include <cfenv>
#endif

namespace rounding {

enum class Mode { kNearest, kDown, kUp, kTowardZero };
constexpr Mode kModes[] = {Mode::kNearest, Mode::kDown, Mode::kUp, Mode::kTowardZero};

inline const char* Name(Mode mode) {
  switch (mode) {
    case Mode::kNearest:
      return "to nearest";
    case Mode::kDown:
      return "down";
    case Mode::kUp:
      return "up";
    case Mode::kTowardZero:
      return "toward zero";
  }
  return "?";
}

// The SSE control word's rounding field for a mode, and its flush-to-zero and
// denormals-are-zero bits.
constexpr uint32_t kRoundingField = 0x6000;
constexpr uint32_t kFlushBits = 0x8040;
inline uint32_t RoundingBits(Mode mode) {
  switch (mode) {
    case Mode::kNearest:
      return 0x0000;
    case Mode::kDown:
      return 0x2000;
    case Mode::kUp:
      return 0x4000;
    case Mode::kTowardZero:
      return 0x6000;
  }
  return 0;
}

// The thread runs in `mode` (and flushes denormals when `flush`) until the scope ends.
class Scope {
 public:
  Scope(Mode mode, bool flush) : saved_(_mm_getcsr()) {
#if defined(_WIN32)
    const unsigned rc[] = {_RC_NEAR, _RC_DOWN, _RC_UP, _RC_CHOP};
    _controlfp(rc[static_cast<int>(mode)], _MCW_RC);
    _controlfp(flush ? _DN_FLUSH : _DN_SAVE, _MCW_DN);
#else
    const int rc[] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};
    std::fesetround(rc[static_cast<int>(mode)]);
    _mm_setcsr(flush ? (_mm_getcsr() | kFlushBits) : (_mm_getcsr() & ~kFlushBits));
#endif
  }
  ~Scope() {
#if defined(_WIN32)
    _controlfp(_RC_NEAR, _MCW_RC);
    _controlfp(_DN_SAVE, _MCW_DN);
#else
    std::fesetround(FE_TONEAREST);
#endif
    _mm_setcsr(saved_);
  }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

  // What the SSE unit runs with now: the rounding field and the flush bits.
  static uint32_t Now() { return _mm_getcsr() & (kRoundingField | kFlushBits); }
  static uint32_t Expected(Mode mode, bool flush) {
    return RoundingBits(mode) | (flush ? kFlushBits : 0);
  }

 private:
  unsigned saved_;
};

// Runs body(what) once in every state a host's thread may be in (each rounding mode, with and
// without flushing denormals), set for the call and given back after; `what` names the state.
template <class Body>
void InEveryState(Body body) {
  for (const Mode mode : kModes)
    for (const bool flush : {false, true}) {
      const std::string what =
          std::string("rounding ") + Name(mode) + (flush ? ", flushing denormals" : "");
      Scope scope(mode, flush);
      ASSERT_EQ(Scope::Now(), Scope::Expected(mode, flush)) << what << ": the mode was not set";
      body(what);
      EXPECT_EQ(Scope::Now(), Scope::Expected(mode, flush)) << what << ": the mode changed";
    }
}

// Values that differ from rounding to nearest: how many, and the first of them.
struct Differences {
  int count = 0;
  std::string first;
  void Add(int32_t v, const std::string& got, int32_t want) {
    if (count++ == 0) first = "v " + std::to_string(v) + got + ", not " + std::to_string(want);
  }
};

}  // namespace rounding
