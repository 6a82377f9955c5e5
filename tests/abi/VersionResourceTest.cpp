// The DLL's version resource as Windows reads it for the file's properties (GetFileVersionInfo),
// and its agreement with the project's version and with what the About box says.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "MachineLibrary.h"

namespace abitest {
namespace {

// Set by tests/abi/CMakeLists.txt from the project's version.
const char kProjectVersion[] = KT_PROJECT_VERSION;

// Each test starts by reading the whole resource into block. Value and Fixed return pointers into
// it, so block must not be resized while one is in use.
class VersionResource : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    const std::string& path = MachineLibraryPath();
    DWORD unused = 0;
    // A size of 0 means that no resource could be read. A failed ASSERT in SetUp makes gtest skip
    // the test's body, so the tests can count on block being filled.
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &unused);
    ASSERT_GT(size, 0u) << path << " has no version resource";
    block.resize(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));
  }

  // Returns null for a key that is absent. The length counts characters for a text, but bytes for
  // the root block and the translation list.
  const void* Value(const std::string& key, UINT* length) {
    void* value = nullptr;
    *length = 0;
    if (!VerQueryValueA(block.data(), key.c_str(), &value, length)) return nullptr;
    return value;
  }

  // A text of the UK English, Unicode table, or "(none)".
  std::string Text(const std::string& name) {
    UINT length = 0;
    // The key joins the language 0x0809 and the code page 0x04B0, which is 1200 in decimal. A text
    // stored only under another pair comes back as "(none)".
    const void* value = Value("\\StringFileInfo\\080904B0\\" + name, &length);
    return value != nullptr ? std::string(static_cast<const char*>(value)) : "(none)";
  }

  const VS_FIXEDFILEINFO* Fixed() {
    UINT length = 0;
    const void* value = Value("\\", &length);
    // The length is checked before the cast, so a block too short for the structure counts as
    // missing and is not read past its end.
    if (value == nullptr || length < sizeof(VS_FIXEDFILEINFO)) return nullptr;
    return static_cast<const VS_FIXEDFILEINFO*>(value);
  }

  std::vector<char> block;
};

TEST_F(VersionResource, OneTableInUkEnglishUnicode) {
  UINT length = 0;
  const auto* translation = static_cast<const WORD*>(Value("\\VarFileInfo\\Translation", &length));
  ASSERT_NE(translation, nullptr);
  // An entry is two WORDs, language then code page, so a length of four bytes means exactly one
  // table is listed.
  ASSERT_EQ(length, 2 * sizeof(WORD));
  EXPECT_EQ(translation[0], 0x0809);
  EXPECT_EQ(translation[1], 1200);
}

TEST_F(VersionResource, TextsNameTheProductItsMakerTheFileAndTheVersion) {
  struct Case {
    const char* name;
    std::string expected;
  };
  const Case cases[] = {
      {"ProductName", "Korvex Tessary"},
      {"CompanyName", "Korvex"},
      {"FileDescription", "Korvex Tessary, a step sequencer for Buzz"},
      {"LegalCopyright", "Copyright (C) 2026 Orvander (Korvex)"},
      {"InternalName", "Korvex Tessary"},
      {"OriginalFilename", "Korvex Tessary.dll"},
      {"FileVersion", kProjectVersion},
      {"ProductVersion", kProjectVersion},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.name), c.expected) << c.name;
}

TEST_F(VersionResource, OriginalFileNameIsTheLoadedFilesName) {
  const std::string& path = MachineLibraryPath();
  // Either kind of slash may end the folder part; a path without one is already the bare file
  // name.
  const std::string::size_type slash = path.find_last_of("\\/");
  EXPECT_EQ(Text("OriginalFilename"), slash == std::string::npos ? path : path.substr(slash + 1));
}

TEST_F(VersionResource, NumbersAreTheProjectVersionOfAReleasedDll) {
  const VS_FIXEDFILEINFO* fixed = Fixed();
  ASSERT_NE(fixed, nullptr);
  unsigned major = 0, minor = 0, patch = 0;
  ASSERT_EQ(std::sscanf(kProjectVersion, "%u.%u.%u", &major, &minor, &patch), 3);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // Each half packs two 16-bit numbers: a version 1.2.3 would give 0x00010002 here and 0x00030000
  // in the lower half, whose last number must be 0.
  EXPECT_EQ(fixed->dwFileVersionMS, major << 16 | minor);
  EXPECT_EQ(fixed->dwFileVersionLS, patch << 16);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
  // Neither a debug, a pre-release nor a private build.
  EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u);
}

TEST_F(VersionResource, AboutBoxShowsTheSameMajorAndMinor) {
  const VS_FIXEDFILEINFO* fixed = Fixed();
  ASSERT_NE(fixed, nullptr);
  const std::string majorMinor = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                 std::to_string(LOWORD(fixed->dwFileVersionMS));
  // The added dot keeps 1.2 from matching 1.20.0, and the line break after the number does the
  // same for the About text.
  EXPECT_EQ(Text("FileVersion").rfind(majorMinor + ".", 0), 0u) << Text("FileVersion");
  Add("Tessary").RunCommand(1);
  const auto boxes = song.TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text.rfind("Korvex Tessary v" + majorMinor + "\n", 0), 0u) << boxes[0].text;
}

}  // namespace
}  // namespace abitest
