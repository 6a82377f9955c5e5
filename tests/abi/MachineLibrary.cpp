#include "MachineLibrary.h"

#include <cstddef>
#include <cstdlib>

namespace abitest {
namespace {

struct Opened {
  std::string error;
  std::shared_ptr<khost::Library> library;
};

const Opened& Open() {
  static const Opened opened = [] {
    Opened o;
    const char* given = std::getenv("KT_MACHINE_LIBRARY");
    const std::string path =
        given ? given
              : khost::BesideExecutable(std::string("Korvex Tessary") + khost::LibrarySuffix());
    o.library = khost::Library::Open(path, o.error);
    return o;
  }();
  return opened;
}

}  // namespace

std::shared_ptr<khost::Library> MachineLibrary() { return Open().library; }
const std::string& MachineLibraryError() { return Open().error; }

void* EmbeddedExtension(void* machine) {
  return static_cast<char*>(machine) + offsetof(khost::KitMachinePrefix, extensionTable);
}

}  // namespace abitest
