/*
 * Asks a short-lived machine for the texts of three values of each parameter and prints the
 * answers. The song that holds the machine is local to AskValueTexts, so each text is copied into
 * the result, which can be used after the machine is gone.
 */
#include "play/ValueTexts.h"

#include <ostream>

#include "khost/Song.h"
#include "play/Timeline.h"

namespace khost {
namespace {

// The quotes keep an empty text, shown as "", apart from no text, shown as a bare dash.
std::string Shown(const std::optional<std::string>& text) {
  return text ? "\"" + *text + "\"" : "-";
}

}  // namespace

ValueTexts AskValueTexts(const std::shared_ptr<Library>& library, int tracks) {
  ValueTexts texts;
  Song song;
  MachineOptions options;
  const MachineDesc& d = library->Description();
  options.tracks = tracks > 0 ? tracks : d.trackMin > 0 ? d.trackMin : 1;
  // Kept because the printed heading names the count really used, which may differ from the
  // argument.
  texts.tracks = options.tracks;
  Machine* m = song.AddMachine(library, "Machine", options);
  // `created` is still false here, which tells PrintValueTexts to print a single line instead of a
  // list.
  if (!m) return texts;
  texts.created = true;
  const auto ask = [m](int position, std::int32_t value) {
    ValueText t{value, std::nullopt};
    if (const char* text = m->TextForValue(position, value)) t.text = text;
    return t;
  };
  // One element is added for each parameter in order, so an index in `params` is also the
  // parameter's position.
  for (int i = 0; i < d.ParamCount(); ++i) {
    const ParamDesc& p = d.Param(i);
    // A switch's range is not given in its descriptor (-1..-1): its values are 0 and 1.
    const bool onOff = p.type == kSwitch;
    texts.params.push_back(
        {ask(i, onOff ? 0 : p.lowest), ask(i, p.valueDefault), ask(i, onOff ? 1 : p.highest)});
  }
  return texts;
}

void PrintValueTexts(const MachineDesc& d, const ValueTexts& texts, std::ostream& out) {
  if (!texts.created) {
    out << "value texts: the library created no machine\n";
    return;
  }
  out << "value texts, with the track count at " << Decimal(texts.tracks)
      << " (--tracks N asks at N) and nothing else set (lowest, default, highest; for a switch 0,"
         " default, 1; - for none)\n";
  // The labels are looked up by index, so `d` must describe the library that was asked.
  for (std::size_t i = 0; i < texts.params.size(); ++i) {
    const ParamValueTexts& p = texts.params[i];
    out << "  [" << i << "] " << d.Param(static_cast<int>(i)).label << ":";
    const char* sep = " ";
    for (const ValueText* t : {&p.lowest, &p.valueDefault, &p.highest}) {
      out << sep << Decimal(t->value) << " " << Shown(t->text);
      sep = ", ";
    }
    out << "\n";
  }
}

}  // namespace khost
