// A small synth for listening to what the target machines received: every note of ReceivedNotes
// starts a voice at its pitch with its velocity as the level and ends it where the note ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "play/Limiter.h"
#include "play/Timeline.h"
#include "play/Waveforms.h"

namespace khost {

// The song's samples (mono, -1 to 1) at the song's sample rate, block by block, so that a long
// song takes no more memory than its notes; then, after the song's last block, the release of the
// notes that still sound, kEndRelease seconds. A note at full level has the amplitude kFullLevel
// (a waveform a target machine, band-limited); each note rises over kAttack samples from its start
// and falls over kRelease samples from its end, so that nothing clicks; a change of its level (a
// velocity without a note) glides over kAttack samples. The mix passes a limiter (play/Limiter.h):
// five or eight voices at full level are turned down where they peak, never clipped.
constexpr float kFullLevel = 0.35f;
constexpr int kAttack = 64;
constexpr int kRelease = 128;
constexpr double kEndRelease = 0.2;

// The samples of the ending's release at `sampleRate`.
std::int64_t EndReleaseSamples(int sampleRate);

class Synth {
 public:
  explicit Synth(const Timeline& timeline);
  // The song's samples and the ending's release.
  std::int64_t Length() const { return length_; }
  // The next samples, up to `count` of them (fewer at the end, none after it).
  std::size_t Next(float* out, std::size_t count);

 private:
  struct Voice {
    std::int64_t start, end;
    double step;  // of the phase, a sample
    float level;
    const std::vector<float>* table;
    int release;                                         // samples of its fall
    std::vector<std::pair<std::int64_t, float>> levels;  // later levels, from their samples
  };
  static float Level(const Voice& v, std::int64_t sample);
  // The voices' sum from sample `from` on, before the limiter.
  void Mix(std::int64_t from, float* out, std::size_t count);

  WaveTables tables_;
  std::vector<Voice> voices_;  // by start
  std::size_t waiting_ = 0;    // the first voice yet to start
  std::vector<Voice> sounding_;
  Limiter limiter_;
  std::vector<float> mix_;
  std::int64_t length_ = 0, at_ = 0;
};

// The key's frequency in Hz, equal temperament with MIDI key 69 at 440 Hz.
double KeyFrequency(int midiKey);

}  // namespace khost
