/*
 * Copies a machine's raw info into strings and vectors of its own and works out where each
 * parameter value lies in the packed blocks. ReadDescription does the copying, BlockLayout turns
 * the parameter types into offsets, and StoreValue and LoadValue write and read a single value at
 * such an offset.
 */
#include "khost/Description.h"

#include <cstring>

namespace khost {
namespace {

// A null pointer becomes an empty string, since building a std::string from null is undefined.
std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

ParamDesc CopyParam(const CParameterInfo& p) {
  ParamDesc d;
  d.type = p.paramType;
  d.label = Text(p.label);
  d.description = Text(p.description);
  d.lowest = p.lowest;
  d.highest = p.highest;
  d.valueNone = p.valueNone;
  d.flags = p.paramFlags;
  d.valueDefault = p.valueDefault;
  return d;
}

}  // namespace

// Positions count the globals first: with one global, position 2 is tracks[1]. A position outside
// both lists throws, a negative one included.
const ParamDesc& MachineDesc::Param(int position) const {
  const auto g = static_cast<int>(globals.size());
  return position < g ? globals.at(position) : tracks.at(position - g);
}

// Null or an empty string gives no commands. Otherwise each newline separates two entries, so
// "A\nB" gives A and B, and "A\n" gives A and an empty one.
std::vector<std::string> SplitCommands(const char* list) {
  std::vector<std::string> out;
  if (!list || !*list) return out;
  const char* start = list;
  for (const char* p = list;; ++p) {
    if (*p == '\n' || *p == '\0') {
      out.emplace_back(start, p);
      if (*p == '\0') break;
      start = p + 1;
    }
  }
  return out;
}

MachineDesc ReadDescription(const CMachineInfo& info) {
  MachineDesc d;
  d.machineKind = info.machineKind;
  d.interfaceVersion = info.interfaceVersion;
  d.infoFlags = info.infoFlags;
  d.trackMin = info.trackMin;
  d.trackMax = info.trackMax;
  const int g = info.globalParamCount;
  const int t = info.trackParamCount;
  if (info.paramList) {
    for (int i = 0; i < g + t; ++i) {
      const CParameterInfo* p = info.paramList[i];
      // A null entry still takes its place as a default description, so that the positions after
      // it do not shift.
      ParamDesc copy = p ? CopyParam(*p) : ParamDesc{};
      (i < g ? d.globals : d.tracks).push_back(std::move(copy));
    }
    // Reads one entry past the last parameter, so the list must have a readable slot there.
    d.paramListTerminated = info.paramList[g + t] == nullptr;
  }
  if (info.attrList) {
    for (int i = 0; i < info.attrCount; ++i) {
      const CAttributeInfo* a = info.attrList[i];
      if (a)
        d.attributes.push_back({Text(a->label), a->lowest, a->highest, a->valueDefault});
      else
        d.attributes.push_back({});
    }
    d.attrListTerminated = info.attrList[info.attrCount] == nullptr;
  }
  d.fullName = Text(info.fullName);
  d.shortLabel = Text(info.shortLabel);
  d.authorText = Text(info.authorText);
  d.hasCommandList = info.commandList != nullptr;
  d.commands = SplitCommands(info.commandList);
  d.auxPointer = info.auxPointer;
  return d;
}

const char* TypeName(std::int32_t type) {
  switch (type) {
    case kNote:
      return "note";
    case kSwitch:
      return "switch";
    case kByte:
      return "byte";
    case kWord:
      return "word";
    default:
      return "unknown";
  }
}

// Each offset is the sum of the widths before it, without padding. Rows are counted by the highest
// track number allowed, not by the tracks in use.
BlockLayout::BlockLayout(const MachineDesc& desc)
    : trackRows(desc.trackMax), attrCount(static_cast<int>(desc.attributes.size())) {
  for (const ParamDesc& p : desc.globals) {
    globalOffsets.push_back(globalSize);
    globalSize += p.Width();
  }
  for (const ParamDesc& p : desc.tracks) {
    trackOffsets.push_back(rowSize);
    rowSize += p.Width();
  }
}

// Writes the low byte first and byte by byte, so the address needs no alignment: the word 1000 is
// stored as E8 03. Types other than a word keep only the low byte, so -1 becomes 255.
void StoreValue(std::uint8_t* at, std::int32_t type, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  at[0] = static_cast<std::uint8_t>(v & 0xFF);
  if (type == kWord) at[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// Values come back unsigned: a stored -1 reads as 255, or as 65535 for a word.
std::int32_t LoadValue(const std::uint8_t* at, std::int32_t type) {
  if (type == kWord) return at[0] | (at[1] << 8);
  return at[0];
}

}  // namespace khost
