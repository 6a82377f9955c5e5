// A piano-roll picture (SVG) of the notes one machine received while a song played.
#pragma once

#include <string>

#include "play/Timeline.h"

namespace khost {

// A note begins where a note value reaches the machine and lasts until the next note value or
// note-off of the same parameter and track, or the end of the song; its shade is the velocity
// that came in the same call (the first other value of a byte or word parameter), on that
// parameter's range. Above the notes: the host's global values and MIDI keys for the song's
// other machines, and assign steps. Every coordinate is a whole number, so the text is the same on
// every build.
std::string PianoRollSvg(const Timeline& timeline, const std::string& machine);

// The first machine that received a note value, or "" when none did.
std::string FirstMachineWithNotes(const Timeline& timeline);

}  // namespace khost
