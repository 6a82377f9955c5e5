/*
 * Locates and opens the library on first use and keeps the outcome for the rest of the run. The
 * library and its error text come from one attempt, so they belong together, and a failed attempt
 * is kept too rather than repeated.
 */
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
    o.library = khost::Library::Open(MachineLibraryPath(), o.error);
    return o;
  }();
  return opened;
}

}  // namespace

const std::string& MachineLibraryPath() {
  static const std::string path = [] {
    const char* given = std::getenv("KT_MACHINE_LIBRARY");
    return given ? std::string(given)
                 : khost::BesideExecutable(std::string("Korvex Tessary") + khost::LibrarySuffix());
  }();
  return path;
}

std::shared_ptr<khost::Library> MachineLibrary() { return Open().library; }
const std::string& MachineLibraryError() { return Open().error; }

void* EmbeddedExtension(void* machine) {
  // offsetof counts bytes, hence the char pointer.
  return static_cast<char*>(machine) + offsetof(khost::KitMachinePrefix, extensionTable);
}

}  // namespace abitest
