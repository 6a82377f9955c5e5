// The khost command line, callable from tests as well as from main.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "khost/Description.h"

namespace khost {

// Runs `khost ARGS...` (args without the program name). Errors are one line on `err`; the result
// is the process exit code.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The text `khost describe` prints for a description.
void PrintDescription(const MachineDesc& desc, std::ostream& out);

}  // namespace khost
