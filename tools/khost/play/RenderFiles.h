// Sound and MIDI files of what the target machines received: the synth's samples as a WAV file
// (libsndfile) and the notes as a Standard MIDI File (libsmf), one track a target machine.
#pragma once

#include <string>

#include "play/Timeline.h"

namespace khost {

// Debian packages libsndfile and libsmf for Linux alone, not for mingw-w64: the Windows build
// writes neither file and says so with kRenderFilesMissing.
extern const bool kCanRenderFiles;
extern const char kRenderFilesMissing[];

// 16-bit mono PCM at the song's sample rate, the song's length: into a file as it is made, or
// whole into `bytes`.
bool WriteWav(const Timeline& timeline, const std::string& path, std::string& error);
bool WavBytes(const Timeline& timeline, std::string& bytes, std::string& error);

// Format 1 (libsmf makes it 0 for one track) at kMidiPulsesPerBeat, the song's tempo in the first
// track; every target machine a track named after it, each of its voices a channel of its own
// (channel 10, the drums', left out), a note-on with the note's velocity at its start and a
// note-off at its end, a change of its level as the key's pressure (polyphonic aftertouch), times
// rounded to the nearest pulse. A note beyond MIDI's keys (above G-10, 127) is left out.
constexpr int kMidiPulsesPerBeat = 960;
// A song given in samples a tick has no beat of its own: four ticks make one, as in the host.
std::int64_t SamplesPerBeat(const Timeline& timeline);
bool MidiBytes(const Timeline& timeline, std::string& bytes, std::string& error);

// The MIDI channel (0 to 15) of a machine's voice (native build).
int MidiChannelOfVoice(int voice);

}  // namespace khost
