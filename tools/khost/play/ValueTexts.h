// The texts a machine gives for its own parameter values, as `khost describe` lists them.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "khost/Library.h"

namespace khost {

struct ValueText {
  std::int32_t value = 0;
  std::optional<std::string> text;  // none: the machine gave null
};

// One parameter's texts for its lowest, default and highest value (0 and 1 for a switch, whose
// descriptor gives no range).
struct ParamValueTexts {
  ValueText lowest, valueDefault, highest;
};

struct ValueTexts {
  bool created = false;                 // the library made a machine to ask
  int tracks = 0;                       // the track count it was asked at
  std::vector<ParamValueTexts> params;  // by position, as TextForValue counts them
};

// Creates one machine of the library in a song of its own, with `tracks` tracks (0: trackMin, at
// least 1) and nothing else, and asks its TextForValue for every parameter.
ValueTexts AskValueTexts(const std::shared_ptr<Library>& library, int tracks = 0);

// The lines `khost describe` prints for them.
void PrintValueTexts(const MachineDesc& desc, const ValueTexts& texts, std::ostream& out);

}  // namespace khost
