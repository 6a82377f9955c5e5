// Placeholder until MIDI input lands.
#include "machine/Machine.h"

void mi::MidiNoteIn(int32_t, int32_t, int32_t) {}
