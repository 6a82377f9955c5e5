// The ticks that `khost play --from TICK --to TICK` chooses: the timeline it prints, and the
// timeline its sound, MIDI and notes files are made of.
#pragma once

#include <string>

#include "play/Timeline.h"

namespace khost {

// The range as given (`to` -1 made the song's end), or why it is none: `from` before `to`, both
// within the song's `ticks`.
bool CheckTickRange(int ticks, TickRange& range, std::string& error);

// The entries of the ticks in `range` (a checked one), numbered as in the whole song; with the
// first tick, the set-up before it, and always what the song's end brought (faults the host
// noticed).
Timeline EntriesOfTicks(const Timeline& timeline, TickRange range);

// Those ticks as a song of their own, for the renders: its samples and ticks counted from the
// range's first, its length the range's; a note that sounds into the range arrives again at its
// first sample, with the level it has there, so that it sounds from the start.
Timeline TicksAsSong(const Timeline& timeline, TickRange range);

}  // namespace khost
