#include "play/ValueTexts.h"

#include <ostream>

#include "khost/Song.h"
#include "play/Timeline.h"

namespace khost {
namespace {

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
  out << "value texts, with the track count at " << Decimal(options.tracks)
      << " and nothing else set (lowest, default, highest; for a switch 0, default, 1; - for "
         "none)\n";
  for (int i = 0; i < d.ParamCount(); ++i) {
    const ParamDesc& p = d.Param(i);
    out << "  [" << i << "] " << p.label << ":";
    const char* sep = " ";
    // A switch's range is not given in its descriptor (-1..-1): its values are 0 and 1.
    const bool onOff = p.type == kSwitch;
    for (std::int32_t v : {onOff ? 0 : p.lowest, p.valueDefault, onOff ? 1 : p.highest}) {
      out << sep << Decimal(v) << " " << Shown(m->TextForValue(i, v));
      sep = ", ";
    }
    out << "\n";
  }
}

}  // namespace khost
