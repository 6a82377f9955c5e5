// A small synth for listening to what the target machines received: every note of ReceivedNotes
// starts a voice at its pitch with its velocity as the level and ends it where the note ends.
#pragma once

#include <vector>

#include "play/Timeline.h"

namespace khost {

enum class Waveform { kSawtooth, kSquare, kTriangle, kSine };

// The waveform of the i-th target machine: one each, in turn, so that machines can be told apart.
Waveform WaveformOfMachine(int i);

// The song's samples (ticks × samples a tick, mono, -1 to 1) at the song's sample rate. A note at
// full level has the amplitude kFullLevel; each note rises over kAttack samples from its start and
// falls over kRelease samples from its end, so that nothing clicks.
constexpr float kFullLevel = 0.25f;
constexpr int kAttack = 64;
constexpr int kRelease = 128;
std::vector<float> Synthesize(const Timeline& timeline);

// The key's frequency in Hz, equal temperament with MIDI key 69 at 440 Hz.
double KeyFrequency(int midiKey);

}  // namespace khost
