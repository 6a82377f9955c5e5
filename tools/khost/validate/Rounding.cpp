#include "validate/Rounding.h"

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
unsigned Get() { return _controlfp(0, 0) & _MCW_RC; }
void Set(unsigned code) { _controlfp(code, _MCW_RC); }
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
  return Rounding::kNearest;
}

RoundingScope::RoundingScope(Rounding mode) : before_(Get()) { Set(Code(mode)); }
RoundingScope::~RoundingScope() { Set(before_); }

}  // namespace khost::validate
