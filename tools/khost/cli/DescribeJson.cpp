/*
 * Builds one JSON object from a machine description and writes it to a stream, indented by two
 * spaces. Small helpers each turn one piece into JSON, and PrintDescriptionJson joins their
 * results. The machine's own strings pass through JsonText on the way. Null marks a name, text or
 * member that is not known or does not apply, so readers can rely on the same keys being there.
 */
#include "cli/DescribeJson.h"

#include <ostream>

#include "host/Hex.h"
#include "play/JsonLines.h"

namespace khost {
namespace {

// Of a machine's kind, this tool names only what it knows for certain: 1 is a generator, which
// this machine is. Flags are listed bit by bit in hexadecimal, since their meaning is the host's.
const char* KindName(std::int32_t kind) { return kind == 1 ? "generator" : nullptr; }

// Lists the set bits from the lowest up, beside the raw code: 6 gives the bits 2 and 4, and 0
// gives an empty array.
Json Flags(std::int32_t flags) {
  Json bits = Json::array();
  for (int b = 0; b < 32; ++b) {
    // The shift is unsigned so that bit 31 is well defined; a negative code such as -1 lists all
    // 32 bits.
    const auto bit = std::uint32_t{1} << b;
    if ((static_cast<std::uint32_t>(flags) & bit) != 0) bits.push_back(HexNumber(bit));
  }
  return {{"code", flags}, {"bits", bits}};
}

// A missing text becomes null, which a reader can tell from an empty one.
Json Text(const ValueText& t) {
  return {{"value", t.value}, {"text", t.text ? Json(JsonText(*t.text)) : Json(nullptr)}};
}

// The index counts within one kind, while the position runs on from globals to tracks: after three
// globals, the second track parameter has index 1 and position 4.
Json Parameter(const char* kind, int index, int position, const ParamDesc& p,
               const ValueTexts& texts) {
  Json j;
  j["kind"] = kind;
  j["index"] = index;
  j["position"] = position;
  j["label"] = JsonText(p.label);
  j["description"] = JsonText(p.description);
  // An unknown type keeps its code but gets a null name, where TypeName alone would have answered
  // "unknown".
  const bool knownType = p.type >= kNote && p.type <= kWord;
  j["type"] = {{"code", p.type}, {"name", knownType ? Json(TypeName(p.type)) : Json(nullptr)}};
  j["lowest"] = p.lowest;
  j["highest"] = p.highest;
  j["default"] = p.valueDefault;
  j["noValue"] = p.valueNone;
  j["flags"] = Flags(p.flags);
  // The texts are looked up by position, not index, and the list may be shorter than the
  // parameters, so the bound is checked before the access.
  if (texts.created && static_cast<std::size_t>(position) < texts.params.size()) {
    const ParamValueTexts& t = texts.params[position];
    j["texts"] = {{"lowest", Text(t.lowest)},
                  {"default", Text(t.valueDefault)},
                  {"highest", Text(t.highest)}};
  } else {
    j["texts"] = nullptr;
  }
  return j;
}

// An attribute has a range and a default alone; the rest is null, so that every entry has the
// same members.
Json Attribute(int index, const AttrDesc& a) {
  Json j;
  j["kind"] = "attribute";
  j["index"] = index;
  j["position"] = nullptr;
  j["label"] = JsonText(a.label);
  j["description"] = nullptr;
  j["type"] = nullptr;
  j["lowest"] = a.lowest;
  j["highest"] = a.highest;
  j["default"] = a.valueDefault;
  j["noValue"] = nullptr;
  j["flags"] = nullptr;
  j["texts"] = nullptr;
  return j;
}

}  // namespace

void PrintDescriptionJson(const std::string& library, const MachineDesc& d, const ValueTexts& texts,
                          std::ostream& out) {
  Json j;
  j["library"] = JsonText(library);
  j["name"] = JsonText(d.fullName);
  j["shortName"] = JsonText(d.shortLabel);
  j["author"] = JsonText(d.authorText);
  const char* kind = KindName(d.machineKind);
  j["kind"] = {{"code", d.machineKind}, {"name", kind != nullptr ? Json(kind) : Json(nullptr)}};
  j["interfaceVersion"] = d.interfaceVersion;
  j["flags"] = Flags(d.infoFlags);
  j["tracks"] = {{"min", d.trackMin}, {"max", d.trackMax}};
  j["textsAsked"] = texts.created ? Json({{"tracks", texts.tracks}}) : Json(nullptr);
  Json params = Json::array();
  for (std::size_t i = 0; i < d.globals.size(); ++i)
    params.push_back(
        Parameter("global", static_cast<int>(i), static_cast<int>(i), d.globals[i], texts));
  for (std::size_t i = 0; i < d.tracks.size(); ++i)
    params.push_back(Parameter("track", static_cast<int>(i), static_cast<int>(d.globals.size() + i),
                               d.tracks[i], texts));
  for (std::size_t i = 0; i < d.attributes.size(); ++i)
    params.push_back(Attribute(static_cast<int>(i), d.attributes[i]));
  j["parameters"] = params;
  Json commands = Json::array();
  for (const std::string& c : d.commands) commands.push_back(JsonText(c));
  j["commands"] = commands;
  Json warnings = Json::array();
  if (!d.paramListTerminated) warnings.push_back("the parameter list does not end in null");
  // An empty attribute list gives no warning, whatever its end looks like.
  if (!d.attrListTerminated && !d.attributes.empty())
    warnings.push_back("the attribute list does not end in null");
  j["warnings"] = warnings;
  out << j.dump(2) << "\n";
}

}  // namespace khost
