// A small synth for listening to what the target machines received: every note of ReceivedNotes
// starts a voice at its pitch with its velocity as the level and ends it where the note ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "play/Timeline.h"

namespace khost {

enum class Waveform { kSawtooth, kSquare, kTriangle, kSine };

// The waveform of the i-th target machine: one each, in turn, so that machines can be told apart.
Waveform WaveformOfMachine(int i);

// The song's samples (ticks × samples a tick, mono, -1 to 1) at the song's sample rate, block by
// block, so that a long song takes no more memory than its notes. A note at full level has the
// amplitude kFullLevel; each note rises over kAttack samples from its start and falls over
// kRelease samples from its end, so that nothing clicks; a change of its level (a velocity without
// a note) glides over kAttack samples.
constexpr float kFullLevel = 0.25f;
constexpr int kAttack = 64;
constexpr int kRelease = 128;

class Synth {
 public:
  explicit Synth(const Timeline& timeline);
  std::int64_t Length() const { return length_; }
  // The next samples, up to `count` of them (fewer at the song's end, none after it).
  std::size_t Next(float* out, std::size_t count);

 private:
  struct Voice {
    std::int64_t start, end;
    double step;  // of the phase, a sample
    float level;
    Waveform wave;
    std::vector<std::pair<std::int64_t, float>> levels;  // later levels, from their samples
  };
  static float Level(const Voice& v, std::int64_t sample);
  std::vector<Voice> voices_;  // by start
  std::size_t waiting_ = 0;    // the first voice yet to start
  std::vector<Voice> sounding_;
  std::int64_t length_ = 0, at_ = 0;
};

// The key's frequency in Hz, equal temperament with MIDI key 69 at 440 Hz.
double KeyFrequency(int midiKey);

}  // namespace khost
