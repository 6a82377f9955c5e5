#include "play/Waveforms.h"

#include <cmath>

namespace khost {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The amplitude of harmonic h as a sine (and whether it is a cosine) in each waveform's series.
struct Partial {
  double sine = 0, cosine = 0;
};

Partial PartialOf(Waveform w, int h) {
  switch (w) {
    case Waveform::kSawtooth:  // 2φ - 1
      return {-2 / (kPi * h), 0};
    case Waveform::kSquare:  // 1, then -1
      return {h % 2 ? 4 / (kPi * h) : 0, 0};
    case Waveform::kTriangle:  // -1 at 0, 1 at one half
      return {0, h % 2 ? -8 / (kPi * kPi * h * h) : 0};
    case Waveform::kSine:
      break;
  }
  return {h == 1 ? 1.0 : 0.0, 0};
}

}  // namespace

Waveform WaveformOfMachine(int i) {
  constexpr Waveform kInTurn[] = {Waveform::kSawtooth, Waveform::kSquare, Waveform::kTriangle,
                                  Waveform::kSine};
  return kInTurn[i % 4];
}

const std::vector<float>& WaveTables::Table(Waveform wave, double nyquist) {
  // Harmonics strictly below the limit, and fewer than half the table's samples.
  int highest = static_cast<int>(std::ceil(nyquist)) - 1;
  if (highest > kSize / 2 - 1) highest = kSize / 2 - 1;
  if (highest < 1) highest = 1;
  std::vector<float>& table = tables_[{wave, highest}];
  if (!table.empty()) return table;
  // Sums in double over one period's sines, indexed exactly: h × i wraps at the table's size.
  std::vector<double> sines(kSize), sums(kSize, 0.0);
  for (int i = 0; i < kSize; ++i) sines[i] = std::sin(2 * kPi * i / kSize);
  for (int h = 1; h <= highest; ++h) {
    const Partial p = PartialOf(wave, h);
    if (p.sine == 0 && p.cosine == 0) continue;
    for (int i = 0, at = 0; i < kSize; ++i, at = (at + h) % kSize)
      sums[i] += p.sine * sines[at] + p.cosine * sines[(at + kSize / 4) % kSize];
  }
  table.assign(sums.begin(), sums.end());
  return table;
}

float WaveTables::Read(const std::vector<float>& table, double phase) {
  const double at = phase * kSize;
  const int i = static_cast<int>(at);
  const float frac = static_cast<float>(at - i);
  const float a = table[i % kSize], b = table[(i + 1) % kSize];
  return a + (b - a) * frac;
}

}  // namespace khost
