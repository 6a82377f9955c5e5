// Note bytes, the host's note values: octave × 16 + semitone + 1, so that C-5 (octave 5's C) is 81,
// and 255 is a note-off. Octave 0's C is MIDI key 0, so C-5 is key 60.
#pragma once

#include <cstdint>

namespace khost {

constexpr std::int32_t kNoteOffByte = 255;

// 1..254 with a semitone of 0..11.
bool IsNoteByte(std::int32_t v);
// Semitones above octave 0's C: the MIDI key of a note byte.
int MidiKey(std::int32_t noteByte);
// The note byte of a key; keys outside 0..127 are converted by the same rule, as a machine given
// them would.
std::int32_t NoteByteOfKey(std::int64_t key);

}  // namespace khost
