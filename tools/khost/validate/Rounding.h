// The rounding mode of the calling thread, as a host's audio thread may have left it: natively
// through fesetround, on Windows through _controlfp (the x87 and SSE modes alike).
#pragma once

namespace khost::validate {

enum class Rounding { kNearest, kTowardZero, kUpward, kDownward };
constexpr Rounding kRoundings[] = {Rounding::kNearest, Rounding::kTowardZero, Rounding::kUpward,
                                   Rounding::kDownward};
const char* RoundingName(Rounding mode);
// The calling thread's mode now.
Rounding CurrentRounding();

// Sets the mode for as long as it lives; then the one before comes back.
class RoundingScope {
 public:
  explicit RoundingScope(Rounding mode);
  ~RoundingScope();
  RoundingScope(const RoundingScope&) = delete;
  RoundingScope& operator=(const RoundingScope&) = delete;

 private:
  unsigned before_;
};

}  // namespace khost::validate
