// MIDI note numbers as this machine's note bytes.
#pragma once

#include <cstdint>

// octave × 16 + semitone + 1, unchecked: notes 120 to 127 give 161 to 168, beyond the Note range.
int32_t NoteByteFromMidi(int32_t note);
