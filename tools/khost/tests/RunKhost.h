// The khost command line run in the test's own process: its exit code and what it printed.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/Cli.h"

namespace khost {

struct CliRun {
  int code;
  std::string out, err;
};

inline CliRun RunKhost(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = RunCli(args, out, err);
  return {code, out.str(), err.str()};
}

}  // namespace khost
