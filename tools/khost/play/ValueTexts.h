// The texts a machine gives for its own parameter values, as `khost describe` lists them.
#pragma once

#include <iosfwd>
#include <memory>

#include "khost/Library.h"

namespace khost {

// Creates one machine of the library in a song of its own, with trackMin tracks and nothing else,
// and prints its TextForValue for the lowest, default and highest value of every parameter (0 and
// 1 for a switch).
void PrintValueTexts(const std::shared_ptr<Library>& library, std::ostream& out);

}  // namespace khost
