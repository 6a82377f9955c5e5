// `khost describe --json`: the description as one JSON object, for programs.
#pragma once

#include <iosfwd>
#include <string>

#include "khost/Description.h"
#include "play/ValueTexts.h"

namespace khost {

// Every parameter (global, track, then the attributes) with its kind, its type and flags decoded,
// its range, default and no-value code, and the machine's texts for its lowest, default and
// highest value; the machine's names, kind and flags decoded, its track limits and commands.
void PrintDescriptionJson(const std::string& library, const MachineDesc& desc,
                          const ValueTexts& texts, std::ostream& out);

}  // namespace khost
