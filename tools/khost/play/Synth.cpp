#include "play/Synth.h"

#include <algorithm>
#include <cmath>

#include "play/ReceivedNotes.h"

namespace khost {
namespace {

constexpr double kPi = 3.14159265358979323846;

// One period from phase 0 to 1, between -1 and 1.
float Wave(Waveform w, double phase) {
  switch (w) {
    case Waveform::kSawtooth:
      return static_cast<float>(2 * phase - 1);
    case Waveform::kSquare:
      return phase < 0.5 ? 1.0f : -1.0f;
    case Waveform::kTriangle:
      return static_cast<float>(phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase);
    case Waveform::kSine:
      break;
  }
  return static_cast<float>(std::sin(2 * kPi * phase));
}

}  // namespace

Waveform WaveformOfMachine(int i) {
  constexpr Waveform kInTurn[] = {Waveform::kSawtooth, Waveform::kSquare, Waveform::kTriangle,
                                  Waveform::kSine};
  return kInTurn[i % 4];
}

double KeyFrequency(int midiKey) { return 440.0 * std::pow(2.0, (midiKey - 69) / 12.0); }

std::vector<float> Synthesize(const Timeline& t) {
  const std::int64_t length = std::int64_t{t.ticks} * t.samplesPerTick;
  std::vector<float> out(static_cast<std::size_t>(std::max<std::int64_t>(0, length)), 0.0f);
  const std::vector<std::string> machines = TargetMachines(t);
  for (std::size_t m = 0; m < machines.size(); ++m) {
    const Waveform wave = WaveformOfMachine(static_cast<int>(m));
    for (const ReceivedNote& n : NotesOf(t, machines[m])) {
      if (n.end <= n.start) continue;
      const double step = KeyFrequency(MidiKey(n.noteByte)) / t.sampleRate;
      const float level = kFullLevel * static_cast<float>(LevelPerMille(n)) / 1000.0f;
      const std::int64_t stop = std::min(length, n.end + kRelease);
      double phase = 0;
      for (std::int64_t s = n.start; s < stop; ++s) {
        float gain = level;
        if (s - n.start < kAttack) gain *= static_cast<float>(s - n.start) / kAttack;
        if (s >= n.end) gain *= static_cast<float>(n.end + kRelease - s) / kRelease;
        out[static_cast<std::size_t>(s)] += gain * Wave(wave, phase);
        phase += step;
        phase -= std::floor(phase);
      }
    }
  }
  for (float& v : out) v = std::max(-1.0f, std::min(1.0f, v));
  return out;
}

}  // namespace khost
