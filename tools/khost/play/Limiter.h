// A look-ahead peak limiter for the render synth's mix: however many voices sound at once, no
// sample leaves it beyond its ceiling, so the WAV file never clips. Below the ceiling it passes the
// mix unchanged; before a louder peak its gain falls in a straight line over the look-ahead, and it
// recovers slowly afterwards, so that it does not pump at the rate of the waveform.
#pragma once

#include <deque>
#include <vector>

namespace khost {

class Limiter {
 public:
  static constexpr float kCeiling = 0.891f;  // -1 dBFS
  static constexpr int kLookAhead = 128;     // samples: the delay and the length of a fall
  explicit Limiter(int sampleRate);
  // Takes the next sample of the mix and gives the one kLookAhead samples before it (silence for
  // the first kLookAhead calls).
  float Process(float in);

 private:
  std::vector<float> delayed_;                       // the last kLookAhead samples in
  std::vector<double> minimums_;                     // the last kLookAhead + 1 windows' least gains
  std::deque<std::pair<long long, double>> window_;  // rising least gains of the window ahead
  long long at_ = 0;
  double sum_ = 0;   // of minimums_
  double gain_ = 1;  // the last gain applied
  double recovery_;  // of the gain's distance to 1, a sample
};

}  // namespace khost
