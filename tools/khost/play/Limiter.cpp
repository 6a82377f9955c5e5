#include "play/Limiter.h"

#include <algorithm>
#include <cmath>

namespace khost {

namespace {
constexpr int kSpan = Limiter::kLookAhead + 1;
constexpr double kRecoverySeconds = 0.08;
}  // namespace

Limiter::Limiter(int sampleRate)
    : delayed_(kLookAhead, 0.0f),
      minimums_(kSpan, 1.0),
      sum_(kSpan),
      recovery_(1 - std::exp(-1 / (kRecoverySeconds * sampleRate))) {}

float Limiter::Process(float in) {
  // The gain that sample `at_` needs, and the least of those over the look-ahead that ends there:
  // the window that starts kLookAhead samples before.
  const double needed = std::fabs(in) > kCeiling ? kCeiling / std::fabs(in) : 1.0;
  while (!window_.empty() && window_.back().second >= needed) window_.pop_back();
  window_.emplace_back(at_, needed);
  while (window_.front().first <= at_ - kSpan) window_.pop_front();
  // The gain of the sample leaving is the mean of the kSpan windows that hold it, each at most its
  // own need: so it is at most that need, and falls in a straight line towards a peak.
  const int slot = static_cast<int>(at_ % kSpan);
  sum_ += window_.front().second - minimums_[slot];
  minimums_[slot] = window_.front().second;
  float& delayed = delayed_[static_cast<std::size_t>(at_ % kLookAhead)];
  const float out = delayed;  // sample at_ - kLookAhead
  delayed = in;
  ++at_;
  const double mean = std::min(1.0, sum_ / kSpan);
  gain_ = std::min(mean, gain_ + (1 - gain_) * recovery_);
  return static_cast<float>(out * gain_);
}

}  // namespace khost
