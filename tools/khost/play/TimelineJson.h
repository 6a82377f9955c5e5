// `khost play --json`: the timeline as JSON lines, for programs. One object a line: first the
// song's, then one for each entry of the timeline in order (tools/khost/README.md lists their
// members).
#pragma once

#include <iosfwd>
#include <string>

#include "play/Timeline.h"

namespace khost {

void PrintTimelineJson(const Timeline& timeline, std::ostream& out);

// The last line after a piano roll was drawn: the machine whose notes it shows (empty: no machine
// received a note, and nothing was drawn) and the file.
void PrintPianoRollJson(const std::string& machine, const std::string& path, std::ostream& out);

}  // namespace khost
