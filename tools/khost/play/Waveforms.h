// The render synth's waveforms, band-limited: one period of each, summed from its harmonics up to
// the last one below half the sample rate, so that no partial folds back as an inharmonic one.
#pragma once

#include <map>
#include <utility>
#include <vector>

namespace khost {

enum class Waveform { kSawtooth, kSquare, kTriangle, kSine };

// The waveform of the i-th target machine: one each, in turn, so that machines can be told apart.
Waveform WaveformOfMachine(int i);

// One period from phase 0 to 1, as the naive waveform runs (the sawtooth rises from -1 to 1, the
// square is 1 in its first half, the triangle starts at -1), with only the harmonics below
// `nyquist` (in multiples of the note's frequency, so a note at f Hz passes sampleRate ÷ 2f).
class WaveTables {
 public:
  static constexpr int kSize = 4096;  // samples a period, read with linear interpolation
  // The table for `wave` at a note whose fundamental lies `nyquist` times below half the sample
  // rate; made at the first call and kept.
  const std::vector<float>& Table(Waveform wave, double nyquist);
  // The waveform at `phase` (0 to 1).
  static float Read(const std::vector<float>& table, double phase);

 private:
  std::map<std::pair<Waveform, int>, std::vector<float>> tables_;  // by the highest harmonic
};

}  // namespace khost
