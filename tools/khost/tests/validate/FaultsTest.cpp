// The battery finds faults put into the real library, names the check they break, and shrinks a
// failing sequence to the few host calls that show it.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "FaultyMachine.h"
#include "khost/Library.h"
#include "validate/Watchdog.h"
#include "validate/checks/Checks.h"
#include "validate/world/Ops.h"

namespace validatetest {
namespace {

using khost::ValidateOptions;
using khost::ValidateSubject;
using Group = void (*)(const ValidateSubject&, const ValidateOptions&, khost::validate::Report&);

void Description(const ValidateSubject& s, const ValidateOptions&, khost::validate::Report& r) {
  khost::validate::CheckDescription(s, r);
}
void Hostile(const ValidateSubject& s, const ValidateOptions&, khost::validate::Report& r) {
  khost::validate::CheckHostileSongs(s, r);
}
void Dialogs(const ValidateSubject& s, const ValidateOptions&, khost::validate::Report& r) {
  khost::validate::CheckDialogs(s, r);
}
void Threads(const ValidateSubject& s, const ValidateOptions&, khost::validate::Report& r) {
  khost::validate::CheckThreads(s, r);
}
void Habits(const ValidateSubject& s, const ValidateOptions&, khost::validate::Report& r) {
  khost::validate::CheckHostHabits(s, r);
}
void PastEnd(const ValidateSubject& s, const ValidateOptions&, khost::validate::Report& r) {
  khost::validate::CheckPastEnd(s, r);
}

struct FaultCase {
  const char* name;
  Fault fault;
  Group group;
  // The lines that must fail, by their beginning; none for a library that must pass.
  std::vector<std::string> failing;
  // For a failing sequence: the most operations its shortest form may have.
  int mostOperations = 0;
  int ticks = 400;
  std::uint32_t seed = 1;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

struct Lines {
  std::vector<std::string> failed;
  int passed = 0;
  std::string text;
};

Lines RunGroup(const FaultCase& c, const ValidateSubject& subject) {
  std::ostringstream out;
  khost::validate::Report report(out);
  ValidateOptions options;
  options.ticks = c.ticks;
  options.seed = c.seed;
  // A fault that hangs is reported once the bound runs out: a short one keeps the test short.
  const std::chrono::milliseconds limit = khost::validate::CallLimit();
  khost::validate::SetCallLimit(std::chrono::milliseconds(2000));
  c.group(subject, options, report);
  khost::validate::SetCallLimit(limit);
  Lines lines;
  lines.text = out.str();
  std::istringstream in(lines.text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("FAIL  ", 0) == 0) lines.failed.push_back(line.substr(6));
    if (line.rfind("PASS  ", 0) == 0) ++lines.passed;
  }
  return lines;
}

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, FailsTheChecksItBreaks) {
  const FaultCase& c = GetParam();
  std::string error;
  const ValidateSubject subject = FaultySubject(c.fault, error);
  ASSERT_TRUE(subject.library) << error;
  const Lines lines = RunGroup(c, subject);
  // (The past-end group is one check: its fault leaves nothing to pass.)
  if (c.group != PastEnd) {
    EXPECT_GT(lines.passed, 0) << lines.text;
  }
  if (c.failing.empty()) {
    EXPECT_TRUE(lines.failed.empty()) << lines.text;
  }
  for (const std::string& title : c.failing) {
    bool found = false;
    for (const std::string& f : lines.failed) found |= f.rfind(title, 0) == 0;
    EXPECT_TRUE(found) << "expected to fail: " << title << "\n" << lines.text;
  }
  if (c.mostOperations > 0) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        lines.text, m, std::regex("shortest sequence that shows it \\((\\d+) operations")))
        << lines.text;
    EXPECT_LE(std::stoi(m[1]), c.mostOperations) << lines.text;
    EXPECT_NE(lines.text.find("again: khost validate "), std::string::npos) << lines.text;
  }
}

const FaultCase kCases[] = {
    {"NoFaultDescription", Fault::kNone, Description, {}},
    {"NoFaultInstances", Fault::kNone, khost::validate::CheckInstances, {}},
    {"NoFaultState", Fault::kNone, khost::validate::CheckSavedState, {}},
    {"NoFaultSequences", Fault::kNone, khost::validate::CheckSequences, {}},
    {"CountsShort", Fault::kCountsShort, Description, {"description: the counts agree"}},
    // The first work call already writes: adding the machine and working it is all it takes.
    {"StrayWrite",
     Fault::kStrayWrite,
     khost::validate::CheckSequences,
     {"sequences: every write lands inside"},
     2},
    {"OwnBox",
     Fault::kOwnBox,
     khost::validate::CheckSequences,
     {"sequences: no message box but"},
     2},
    {"WritesBuffer",
     Fault::kWritesBuffer,
     khost::validate::CheckSequences,
     {"sequences: work calls leave the sample buffer alone"},
     2},
    {"SavesExtraState",
     Fault::kSavesExtra,
     khost::validate::CheckSavedState,
     {"state: saving, loading and saving again"}},
    {"SavesExtraSequences",
     Fault::kSavesExtra,
     khost::validate::CheckSequences,
     {"sequences: saved data is two target blocks"},
     2},
    {"NoFaultHostile", Fault::kNone, Hostile, {}},
    {"NoFaultDialogs", Fault::kNone, Dialogs, {}},
    // One fault for each kind of hostile song, caught by its scripted check.
    {"StopsAfterFailure",
     Fault::kStopsAfterFailure,
     Hostile,
     {"instances: a machine whose CurrentMachine fails"}},
    {"FirstDialogOnly",
     Fault::kFirstDialogOnly,
     Dialogs,
     {"dialog: with one machine's dialog open"}},
    // Hosts with other threads and habits, a fault for each.
    {"NoFaultThreads", Fault::kNone, Threads, {}},
    {"NoFaultHabits", Fault::kNone, Habits, {}},
    {"NoFaultPastEnd", Fault::kNone, PastEnd, {}},
    {"StaleShown", Fault::kStaleShown, Threads, {"threads: right after a tick"}},
    {"SharedTextBuffer", Fault::kSharedTextBuffer, Threads, {"threads: texts and saves asked"}},
    {"TextGuardPerMachine",
     Fault::kTextGuardPerMachine,
     Threads,
     {"threads: texts and saves asked"}},
    {"DialogMachineShared",
     Fault::kDialogMachineShared,
     Threads,
     {"threads: two machines' dialogs opened"}},
    {"BoxAfterOk", Fault::kBoxAfterOk, Dialogs, {"dialog: OK pressed inside a tick or work"}},
    {"DropsLyingTarget", Fault::kDropsLyingTarget, Habits, {"hosts: a target whose trackMax lies"}},
    {"RoundingVelocity",
     Fault::kRoundingVelocity,
     Habits,
     {"hosts: with the audio thread rounding"}},
    {"SavesEmptyName", Fault::kSavesEmptyName, Habits, {"hosts: a target removed"}},
    {"CaseBlindName",
     Fault::kCaseBlindName,
     Habits,
     {"hosts: with names that differ only in case"}},
    {"StopsAfterFailureSequences",
     Fault::kStopsAfterFailure,
     khost::validate::CheckSequences,
     {"sequences: after each sequence a fresh assignment still plays"},
     3,
     2000},
#ifndef _WIN32
    // Natively only: the allocation counter and the child processes that outlive a crash or a hang.
    {"KeepsDescription",
     Fault::kKeepsDescription,
     Hostile,
     {"targets: a description replaced and freed"}},
    {"ResetsClaimedRows",
     Fault::kResetsClaimedRows,
     Hostile,
     {"targets: descriptions with trackMax beyond 256"}},
    {"SpinningOk",
     Fault::kSpinningOk,
     Dialogs,
     {"dialog: OK pressed inside a tick or work", "dialog: OK on one thread while another ticks"}},
    {"RecursiveWork", Fault::kRecursiveWork, Hostile, {"reentry: "}},
    {"KeepsDescriptionSequences",
     Fault::kKeepsDescription,
     khost::validate::CheckSequences,
     {"sequences: 4000 random host calls in 4 songs end without a crash"},
     8,
     4000},
    // Rare in the draws: a work call back from a target's tick while the machine plays into it.
    {"RecursiveWorkSequences",
     Fault::kRecursiveWork,
     khost::validate::CheckSequences,
     {"sequences: 6000 random host calls in 6 songs end without a crash"},
     8,
     6000,
     4},
    {"ResetsClaimedRowsSequences",
     Fault::kResetsClaimedRows,
     khost::validate::CheckSequences,
     {"sequences: 2000 random host calls in 2 songs end without a crash"},
     8,
     2000},
    {"AllocatesInTick",
     Fault::kAllocatesInTick,
     khost::validate::CheckSequences,
     {"sequences: nothing is allocated",
      "sequences: after each sequence a fresh assignment still plays"},
     2},
    // A load that never ends is reported once the bound runs out, in a child process.
    {"EndlessName", Fault::kEndlessName, PastEnd, {"hosts: saved data that ends anywhere"}},
    {"CrashOnLongBlock",
     Fault::kCrashOnLongBlock,
     khost::validate::CheckSequences,
     {"sequences: 400 random host calls in 1 song end without a crash"},
     2},
#endif
};

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The whole battery: one line per check, the summary alone on the last line, and a failing exit.
// (That the real library passes it is the khost_validate test.)
TEST(ValidateTest, EndsWithTheSummaryAndFailsWhenACheckFails) {
  std::string error;
  const ValidateSubject subject = FaultySubject(Fault::kWritesBuffer, error);
  ASSERT_TRUE(subject.library) << error;
  ValidateOptions options;
  options.ticks = 300;
  std::ostringstream out;
  EXPECT_NE(khost::RunValidate(subject, options, out), 0);
  const std::string text = out.str();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, std::regex("\n(\\d+) passed, (\\d+) failed\n$"))) << text;
  EXPECT_EQ(std::stoi(m[2]), 1) << text;
  int lines = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines += line.rfind("PASS  ", 0) == 0 || line.rfind("FAIL  ", 0) == 0;
  EXPECT_EQ(lines, std::stoi(m[1]) + 1) << text;
}

// A sequence given as bytes (the fuzzer's input) is judged, shrunk and printed as the battery does
// with its own, with the command that runs that file again.
struct BytesCase {
  const char* name;
  Fault fault;
  bool holds;
};

void PrintTo(const BytesCase& c, std::ostream* os) { *os << c.name; }

class SequenceBytesTest : public ::testing::TestWithParam<BytesCase> {};

TEST_P(SequenceBytesTest, RunsAsASequenceOfTheBattery) {
  const BytesCase& c = GetParam();
  std::string error;
  const ValidateSubject subject = FaultySubject(c.fault, error);
  ASSERT_TRUE(subject.library) << error;
  const std::vector<std::uint8_t> bytes = khost::validate::EncodeOps(
      khost::validate::GenerateOps(3, 300, subject.library->Description()));
  EXPECT_EQ(khost::ValidateSequenceHolds(subject, bytes), c.holds);
  std::ostringstream out;
  EXPECT_EQ(khost::RunValidateSequence(subject, bytes, "ops.bin", out) == 0, c.holds);
  const std::string text = out.str();
  EXPECT_NE(text.find("\nPASS  sequences: 300 host calls of ops.bin end without a crash"),
            std::string::npos)
      << text;
  if (c.holds) {
    EXPECT_EQ(text.find("FAIL"), std::string::npos) << text;
    return;
  }
  EXPECT_NE(text.find("FAIL  sequences: work calls leave the sample buffer alone"),
            std::string::npos)
      << text;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m,
                                std::regex("shortest sequence that shows it \\((\\d+) operations")))
      << text;
  EXPECT_LE(std::stoi(m[1]), 2) << text;
  EXPECT_NE(text.find("again: khost validate \"" + subject.path + "\" --sequence \"ops.bin\""),
            std::string::npos)
      << text;
}

INSTANTIATE_TEST_SUITE_P(Cases, SequenceBytesTest,
                         ::testing::Values(BytesCase{"NoFault", Fault::kNone, true},
                                           BytesCase{"WritesBuffer", Fault::kWritesBuffer, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace validatetest
