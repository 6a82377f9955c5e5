// A piano-roll picture (SVG) of the notes one machine received while a song played.
#pragma once

#include <string>

#include "play/Timeline.h"

namespace khost {

// The notes are those of NotesOf (play/ReceivedNotes.h); each is shaded by its velocity, which
// also stands on the note where there is room, and in the velocity lane below the notes. Above the
// notes: the host's global values and MIDI keys for the song's other machines, and assign steps,
// one label for all that happened in one block. Every coordinate is a whole number, so the text is
// the same on every build.
std::string PianoRollSvg(const Timeline& timeline, const std::string& machine,
                         TickRange range = {});

// The first machine that received a note value from another machine; where none did, the first
// that received any value from one (a step modulator's target, whose velocity lane is drawn); ""
// when no machine wrote into another.
std::string MachineToDraw(const Timeline& timeline);

}  // namespace khost
