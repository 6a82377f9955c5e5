/*
 * Turns a timeline into sound, one float per sample: the constructor makes a voice for each
 * received note that lasts at least one sample, and each Next call mixes the stretch after the
 * previous one. Voices wait in order of start, join the sounding ones when a stretch reaches them,
 * and leave once their release is over. The position only moves forward.
 */
#include "play/Synth.h"

#include <algorithm>
#include <cmath>

#include "khost/NoteBytes.h"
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
      // Both halves meet at 1 at phase 0.5; phases 0.25 and 0.75 give 0.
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
  // The fifth machine (i = 4) is a sawtooth again; i must not be negative.
  return kInTurn[i % 4];
}

// Key 69 is 440 Hz and twelve keys double it: 81 gives 880.
double KeyFrequency(int midiKey) { return 440.0 * std::pow(2.0, (midiKey - 69) / 12.0); }

Synth::Synth(const Timeline& t) : length_(std::int64_t{t.ticks} * t.samplesPerTick) {
  const std::vector<std::string> machines = TargetMachines(t);
  for (std::size_t m = 0; m < machines.size(); ++m)
    for (const ReceivedNote& n : NotesOf(t, machines[m]))
      if (n.end > n.start) {
        Voice v{n.start,
                n.end,
                KeyFrequency(MidiKey(n.noteByte)) / t.sampleRate,
                kFullLevel * static_cast<float>(LevelPerMille(n)) / 1000.0f,
                WaveformOfMachine(static_cast<int>(m)),
                {}};
        for (const LevelChange& c : n.changes)
          v.levels.emplace_back(
              c.sample, kFullLevel *
                            static_cast<float>(LevelPerMille(c.velocity, c.lowest, c.highest)) /
                            1000.0f);
        voices_.push_back(std::move(v));
      }
  // Next stops admitting voices at the first that starts too late, so an unsorted list would hold
  // back earlier notes.
  std::stable_sort(voices_.begin(), voices_.end(),
                   [](const Voice& a, const Voice& b) { return a.start < b.start; });
}

float Synth::Level(const Voice& v, std::int64_t sample) {
  // Finds the first change after `sample`, so a change at that very sample already counts; the
  // changes must be in time order.
  const auto next = std::upper_bound(
      v.levels.begin(), v.levels.end(), sample,
      [](std::int64_t s, const std::pair<std::int64_t, float>& l) { return s < l.first; });
  if (next == v.levels.begin()) return v.level;
  const auto now = next - 1;
  const float before = now == v.levels.begin() ? v.level : (now - 1)->second;
  const std::int64_t into = sample - now->first;
  // Glides over kAttack samples: halfway from 0.2 to 0.4 it gives 0.3.
  return into >= kAttack ? now->second
                         : before + (now->second - before) * static_cast<float>(into) / kAttack;
}

std::size_t Synth::Next(float* out, std::size_t count) {
  const std::int64_t from = at_;
  // The last stretch may be shorter than `count`, and a release running past the song's end is cut
  // there.
  const std::int64_t to = std::min(length_, from + static_cast<std::int64_t>(count));
  if (to <= from) return 0;
  for (; waiting_ < voices_.size() && voices_[waiting_].start < to; ++waiting_)
    sounding_.push_back(voices_[waiting_]);
  std::fill(out, out + (to - from), 0.0f);
  for (const Voice& v : sounding_) {
    const std::int64_t stop = std::min(to, v.end + kRelease);
    for (std::int64_t s = std::max(from, v.start); s < stop; ++s) {
      float gain = Level(v, s);
      if (s - v.start < kAttack) gain *= static_cast<float>(s - v.start) / kAttack;
      // The factor is 1 at v.end and would reach 0 at v.end + kRelease, where the loop stops.
      if (s >= v.end) gain *= static_cast<float>(v.end + kRelease - s) / kRelease;
      // The phase from the note's start, not summed up, so that blocks of any size agree.
      const double cycles = static_cast<double>(s - v.start) * v.step;
      out[s - from] += gain * Wave(v.wave, cycles - std::floor(cycles));
    }
  }
  sounding_.erase(std::remove_if(sounding_.begin(), sounding_.end(),
                                 [&](const Voice& v) { return v.end + kRelease <= to; }),
                  sounding_.end());
  // Voices add up, so two at 0.7 could reach 1.4; this limits the sum to 1.
  for (std::int64_t s = from; s < to; ++s)
    out[s - from] = std::max(-1.0f, std::min(1.0f, out[s - from]));
  at_ = to;
  return static_cast<std::size_t>(to - from);
}

}  // namespace khost
