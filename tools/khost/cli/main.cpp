#include <iostream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "cli/Cli.h"

int main(int argc, char** argv) {
#ifdef _WIN32
  // Lines end in \n alone, as on Linux, and a picture or sound on standard output keeps its bytes.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  return khost::RunCli(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
