/*
 * Prints the texts a machine gives for the lowest, default and highest value of each parameter.
 * The machine lives in a temporary song and gets no saved data; if it can't be created, one line
 * says so and nothing else is printed.
 */
#include "khost/ValueTexts.h"

#include <ostream>

#include "khost/Song.h"
#include "khost/Timeline.h"

namespace khost {
namespace {

// A null text prints as a bare dash and an empty one as a pair of quotes, so they stay distinct.
std::string Shown(const char* text) { return text ? "\"" + std::string(text) + "\"" : "-"; }

}  // namespace

void PrintValueTexts(const std::shared_ptr<Library>& library, std::ostream& out) {
  Song song;
  MachineOptions options;
  const MachineDesc& d = library->Description();
  options.tracks = d.trackMin > 0 ? d.trackMin : 1;
  Machine* m = song.AddMachine(library, "Machine", options);
  if (!m) {
    out << "value texts: the library created no machine\n";
    return;
  }
  out << "value texts with " << Decimal(options.tracks)
      << " tracks and nothing assigned (lowest, default, highest; - for none)\n";
  for (int i = 0; i < d.ParamCount(); ++i) {
    const ParamDesc& p = d.Param(i);
    out << "  [" << i << "] " << p.label << ":";
    const char* sep = " ";
    for (std::int32_t v : {p.lowest, p.valueDefault, p.highest}) {
      out << sep << Decimal(v) << " " << Shown(m->TextForValue(i, v));
      sep = ", ";
    }
    out << "\n";
  }
}

}  // namespace khost
