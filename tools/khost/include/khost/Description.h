// A machine description copied out of a CMachineInfo into plain host-side values, and the packing
// of the value blocks that follows from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "khost/Abi.h"

namespace khost {

struct ParamDesc {
  std::int32_t type = kByte;
  std::string label;
  std::string description;
  std::int32_t lowest = 0;
  std::int32_t highest = 0;
  std::int32_t valueNone = 0;
  std::int32_t flags = 0;
  std::int32_t valueDefault = 0;

  // Bytes the parameter takes in a value block: two for a word, one for everything else.
  int Width() const { return type == kWord ? 2 : 1; }
};

struct AttrDesc {
  std::string label;
  std::int32_t lowest = 0;
  std::int32_t highest = 0;
  std::int32_t valueDefault = 0;
};

struct MachineDesc {
  std::int32_t machineKind = 0;
  std::int32_t interfaceVersion = 0;
  std::int32_t infoFlags = 0;
  std::int32_t trackMin = 0;
  std::int32_t trackMax = 0;
  std::vector<ParamDesc> globals;
  std::vector<ParamDesc> tracks;
  std::vector<AttrDesc> attributes;
  std::string fullName;
  std::string shortLabel;
  std::string authorText;
  std::vector<std::string> commands;  // commandList split at its newlines
  bool hasCommandList = false;
  // The lists end in a null pointer right after their last counted entry.
  bool paramListTerminated = false;
  bool attrListTerminated = false;
  const void* auxPointer = nullptr;

  // Position of a parameter as TextForValue counts it: globals first, then track parameters.
  const ParamDesc& Param(int position) const;
  int ParamCount() const { return static_cast<int>(globals.size() + tracks.size()); }
};

// Copies everything out of `info`. Null texts become empty; null lists are read as empty.
MachineDesc ReadDescription(const CMachineInfo& info);

// Splits a command list at its newlines ("" gives no entry).
std::vector<std::string> SplitCommands(const char* list);

const char* TypeName(std::int32_t type);

// The index of the first parameter (or attribute) of `list` labelled `label`; -1 for none.
template <typename Desc>
int IndexOfLabel(const std::vector<Desc>& list, const std::string& label) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].label == label) return static_cast<int>(i);
  return -1;
}

// Where each value lies in the global block, in a track row and in the attribute block.
struct BlockLayout {
  std::vector<int> globalOffsets;
  std::vector<int> trackOffsets;  // within one row
  int globalSize = 0;
  int rowSize = 0;
  int trackRows = 0;  // trackMax
  int attrCount = 0;

  explicit BlockLayout(const MachineDesc& desc);

  int TrackBlockSize() const { return rowSize * trackRows; }
  int TrackOffset(int track, int index) const { return track * rowSize + trackOffsets[index]; }
};

// Stores `value` cut to the width of `type` (a word little-endian), at `at`, unaligned.
void StoreValue(std::uint8_t* at, std::int32_t type, std::int32_t value);
std::int32_t LoadValue(const std::uint8_t* at, std::int32_t type);

}  // namespace khost
