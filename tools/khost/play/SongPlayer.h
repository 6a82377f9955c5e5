// Plays a song file the way the Buzz host plays a song, and writes down what happened.
//
// Set-up: the machines in file order (a library machine created with its saved data and its track
// count, a built-in one with its track count), then the attributes the file sets. Then at each
// tick: first the tick's events in file order (MIDI notes, attribute and track-count changes,
// assign steps, saves); then every machine's values and ProcessTick, in file order; then work
// calls in blocks of at most the block size, for every library machine in file order, until the
// tick's samples are done (a block never crosses into the next tick).
#pragma once

#include <string>

#include "play/SongFile.h"
#include "play/Timeline.h"

namespace khost {

// False (with a one-line reason) only when a library creates no machine.
bool PlaySong(const SongFile& song, Timeline& timeline, std::string& error);

}  // namespace khost
