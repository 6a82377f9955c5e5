/*
 * Turns the notes that a timeline's machines received into one stream of samples. The constructor
 * makes a voice of each note of positive length, and Next mixes the voices block by block and
 * passes the mix through the limiter. Mix takes up voices as they start and drops them once their
 * release is over, so time can only move forward. Next returns 0 once the song and its end release
 * are over.
 */
#include "play/Synth.h"

#include <algorithm>
#include <cmath>

#include "khost/NoteBytes.h"
#include "play/ReceivedNotes.h"

namespace khost {

// Twelve keys double the frequency: key 69 gives 440 Hz, key 81 gives 880.
double KeyFrequency(int midiKey) { return 440.0 * std::pow(2.0, (midiKey - 69) / 12.0); }

std::int64_t EndReleaseSamples(int sampleRate) {
  return static_cast<std::int64_t>(std::llround(kEndRelease * sampleRate));
}

Synth::Synth(const Timeline& t)
    : limiter_(t.sampleRate), length_(SongLength(t) + EndReleaseSamples(t.sampleRate)) {
  const std::int64_t songEnd = SongLength(t);
  const int endRelease = static_cast<int>(EndReleaseSamples(t.sampleRate));
  const std::vector<std::string> machines = TargetMachines(t);
  for (std::size_t m = 0; m < machines.size(); ++m)
    for (const ReceivedNote& n : NotesOf(t, machines[m]))
      if (n.end > n.start) {
        const double frequency = KeyFrequency(MidiKey(n.noteByte));
        // The step is in cycles a sample. The table is picked by how often the frequency fits
        // below half the sample rate: 440 Hz at 44100 gives about 50.1. A note that lasts to the
        // song's end gets at least the end release, which length_ leaves room for.
        Voice v{
            n.start,
            n.end,
            frequency / t.sampleRate,
            kFullLevel * static_cast<float>(LevelPerMille(n)) / 1000.0f,
            &tables_.Table(WaveformOfMachine(static_cast<int>(m)), t.sampleRate / 2.0 / frequency),
            n.end >= songEnd ? std::max(kRelease, endRelease) : kRelease,
            {}};
        for (const LevelChange& c : n.changes)
          v.levels.emplace_back(
              c.sample, kFullLevel *
                            static_cast<float>(LevelPerMille(c.velocity, c.lowest, c.highest)) /
                            1000.0f);
        voices_.push_back(std::move(v));
      }
  // Mix stops at the first voice that starts too late, so an unsorted list would hold back later
  // ones.
  std::stable_sort(voices_.begin(), voices_.end(),
                   [](const Voice& a, const Voice& b) { return a.start < b.start; });
}

// Glides from the level before the latest change to the new one over kAttack samples; halfway from
// 0.2 to 0.6 it gives 0.4. The search needs the changes in sample order.
float Synth::Level(const Voice& v, std::int64_t sample) {
  const auto next = std::upper_bound(
      v.levels.begin(), v.levels.end(), sample,
      [](std::int64_t s, const std::pair<std::int64_t, float>& l) { return s < l.first; });
  if (next == v.levels.begin()) return v.level;
  const auto now = next - 1;
  const float before = now == v.levels.begin() ? v.level : (now - 1)->second;
  const std::int64_t into = sample - now->first;
  return into >= kAttack ? now->second
                         : before + (now->second - before) * static_cast<float>(into) / kAttack;
}

void Synth::Mix(std::int64_t from, float* out, std::size_t count) {
  const std::int64_t to = from + static_cast<std::int64_t>(count);
  for (; waiting_ < voices_.size() && voices_[waiting_].start < to; ++waiting_)
    sounding_.push_back(voices_[waiting_]);
  std::fill(out, out + count, 0.0f);
  for (const Voice& v : sounding_) {
    const std::int64_t stop = std::min(to, v.end + v.release);
    for (std::int64_t s = std::max(from, v.start); s < stop; ++s) {
      float gain = Level(v, s);
      if (s - v.start < kAttack) gain *= static_cast<float>(s - v.start) / kAttack;
      if (s >= v.end) gain *= static_cast<float>(v.end + v.release - s) / v.release;
      // The phase from the note's start, not summed up, so that blocks of any size agree.
      const double cycles = static_cast<double>(s - v.start) * v.step;
      out[s - from] += gain * WaveTables::Read(*v.table, cycles - std::floor(cycles));
    }
  }
  // The release's end is exclusive, so a voice ending exactly at `to` has nothing left to play.
  sounding_.erase(std::remove_if(sounding_.begin(), sounding_.end(),
                                 [&](const Voice& v) { return v.end + v.release <= to; }),
                  sounding_.end());
}

std::size_t Synth::Next(float* out, std::size_t count) {
  const std::int64_t from = at_;
  const std::int64_t to = std::min(length_, from + static_cast<std::int64_t>(count));
  if (to <= from) return 0;
  // The limiter gives each sample kLookAhead samples after taking it: the mix runs that far ahead.
  if (at_ == 0) {
    // These outputs precede sample 0 and are dropped. An empty request has already returned, so
    // this runs just once.
    mix_.resize(Limiter::kLookAhead);
    Mix(0, mix_.data(), mix_.size());
    for (float s : mix_) limiter_.Process(s);
  }
  const std::size_t n = static_cast<std::size_t>(to - from);
  mix_.resize(n);
  Mix(from + Limiter::kLookAhead, mix_.data(), n);
  for (std::size_t i = 0; i < n; ++i) out[i] = limiter_.Process(mix_[i]);
  at_ = to;
  return n;
}

}  // namespace khost
