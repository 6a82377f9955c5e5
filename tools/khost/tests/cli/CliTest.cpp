// The khost command line: what `khost describe` prints, and its one-line errors.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/Cli.h"
#include "khost/Builtin.h"
#include "khost/Library.h"
#include "tessary/Tessary.h"

namespace khost {
namespace {

struct CliRun {
  int code;
  std::string out, err;
};

CliRun RunKhost(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = RunCli(args, out, err);
  return {code, out.str(), err.str()};
}

std::string Beside(const std::string& stem) { return BesideExecutable(stem + LibrarySuffix()); }

struct FailCase {
  const char* name;
  std::vector<std::string> args;
  const char* says;
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class CliErrorTest : public ::testing::TestWithParam<FailCase> {};

TEST_P(CliErrorTest, FailsWithOneLineOnStandardError) {
  const FailCase& c = GetParam();
  const CliRun r = RunKhost(c.args);
  EXPECT_NE(r.code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  EXPECT_EQ(r.err.rfind("khost: ", 0), 0u) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliErrorTest,
    ::testing::Values(FailCase{"NoCommand", {}, "no command"},
                      FailCase{"UnknownCommand", {"dance", "x"}, "unknown command 'dance'"},
                      FailCase{"NoLibrary", {"describe"}, "LIBRARY is required"},
                      FailCase{
                          "MissingLibrary", {"describe", Beside("khost-missing")}, "cannot load"},
                      FailCase{"NoEntryPoints",
                               {"describe", Beside("khost-no-exports")},
                               "does not export GetInfo and CreateMachine"},
                      FailCase{"OnlyGetInfo",
                               {"describe", Beside("khost-get-info-only")},
                               "does not export CreateMachine"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliTest, DescriptionListsEveryField) {
  BuiltinSpec spec = BuiltinSpec::WithAttributes();
  spec.commands = "First\nSecond";
  std::ostringstream out;
  PrintDescription(BuiltinMachine(spec).Desc(), out);
  EXPECT_EQ(out.str(),
            "machine \"khost Attributes\"\n"
            "short name \"Attrs\"\n"
            "author \"khost\"\n"
            "kind 1\n"
            "interface version 15\n"
            "flags 0x0\n"
            "tracks 1..16\n"
            "global parameters 1\n"
            "  [0] note \"Note\" / \"Note\": 1..156, no value 0, flags 0x2, default 0\n"
            "track parameters 1\n"
            "  [1] byte \"Velocity\" / \"Velocity\": 0..254, no value 255, flags 0x2, default 128\n"
            "attributes 2\n"
            "  [0] \"Channel\": 0..16, default 0\n"
            "  [1] \"Depth\": 0..65535, default 100\n"
            "commands 2\n"
            "  [0] First\n"
            "  [1] Second\n");
}

TEST(CliTest, DescribesTheMachineLibrary) {
  const CliRun r = RunKhost({"describe", BesideExecutable(tessary::LibraryFile())});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("machine \"Korvex Tessary\"\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\n  [8] byte \"Trigger\" / \"Trigger (step number, or >= numTracks for "
                       "Off)\": 0..128, no value 255, flags 0x0, default 128\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\ncommands 2\n  [0] Assign\n  [1] About...\n"), std::string::npos) << r.out;
  // The machine's own texts, asked through its TextForValue.
  EXPECT_NE(r.out.find("\n  [7] Vel Mult: 0 \"0.00%\", 128 \"100.00%\", 254 \"198.44%\"\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace khost
