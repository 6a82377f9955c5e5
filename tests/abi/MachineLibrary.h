// The machine library under test, loaded by path as the Buzz host loads it: "Korvex Tessary.dll"
// (or the native ".so") beside the test program, or the file named by KT_MACHINE_LIBRARY.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "khost/Song.h"

namespace abitest {

// The file the library is loaded from.
const std::string& MachineLibraryPath();

// Opened once for the whole program; null (with the reason) when it cannot be.
std::shared_ptr<khost::Library> MachineLibrary();
const std::string& MachineLibraryError();

// A song with the machine library at hand.
class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library = MachineLibrary();
    ASSERT_TRUE(library) << MachineLibraryError();
  }

  khost::Machine& Add(const std::string& name, khost::MachineOptions options = {}) {
    khost::Machine* m = song.AddMachine(library, name, options);
    EXPECT_NE(m, nullptr);
    return *m;
  }

  std::shared_ptr<khost::Library> library;
  khost::Song song;
};

// The machine's extension object as its layout places it inside the machine.
void* EmbeddedExtension(void* machine);

}  // namespace abitest
