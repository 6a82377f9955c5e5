// The floating-point state of the calling thread, as a host's audio thread may have left it: a
// rounding mode, and flush-to-zero with denormals-are-zero. Set as such a host sets it: natively
// through fesetround and the SSE control word, on Windows through _controlfp (the x87 and SSE
// units alike).
#pragma once

#include <cstdint>

namespace khost::validate {

enum class Rounding { kNearest, kTowardZero, kUpward, kDownward };
constexpr Rounding kRoundings[] = {Rounding::kNearest, Rounding::kTowardZero, Rounding::kUpward,
                                   Rounding::kDownward};
const char* RoundingName(Rounding mode);
// The calling thread's mode now.
Rounding CurrentRounding();

// The SSE control word's rounding field and its flush-to-zero and denormals-are-zero bits, which
// decide for SSE arithmetic (the machine's).
constexpr std::uint32_t kRoundingField = 0x6000;
constexpr std::uint32_t kFlushBits = 0x8040;
// What the SSE unit runs with now: those bits of its control word.
std::uint32_t SseState();
// The bits SseState shows in `mode`, flushing when `flush`.
std::uint32_t SseStateOf(Rounding mode, bool flush);

// Sets the mode (and flushes denormals when `flush`) for as long as it lives; then the state
// before comes back.
class RoundingScope {
 public:
  explicit RoundingScope(Rounding mode, bool flush = false);
  ~RoundingScope();
  RoundingScope(const RoundingScope&) = delete;
  RoundingScope& operator=(const RoundingScope&) = delete;

 private:
  unsigned before_;
  std::uint32_t sseBefore_;
};

}  // namespace khost::validate
