// The battery finds faults put into the real library, names the check they break, and shrinks a
// failing sequence to the few host calls that show it.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "FaultyMachine.h"
#include "khost/Library.h"
#include "validate/world/Ops.h"

namespace validatetest {
namespace {

using khost::CheckResult;
using khost::ValidateOptions;
using khost::ValidateRun;
using khost::ValidateSubject;
using Ids = std::vector<std::string>;

// The groups of the battery's files, by the ids and groups they report.
const Ids kDescription{"description"};
const Ids kInstances{"instances.lifecycle", "instances.independent"};
const Ids kState{"state"};
const Ids kHostile{"targets", "instances.current-fails", "reentry"};
const Ids kDialogs{"dialog"};
const Ids kThreads{"threads"};
const Ids kHabits{"hosts.rounding", "hosts.lying-rows", "hosts.removed-name", "hosts.case-names"};
const Ids kSequences{"sequences"};
const Ids kPastEnd{"hosts.past-end"};

// A fault that hangs is reported once the limit runs out: a short one keeps the test short, and
// the checks that must pass meanwhile make no call near it.
constexpr std::chrono::milliseconds kHangLimit{300};

struct FaultCase {
  const char* name;
  Fault fault;
  Ids run;  // the checks run
  // The ids of the checks that must fail; none for a library that must pass.
  Ids failing;
  // For a failing sequence: the most operations its shortest form may have.
  int mostOperations = 0;
  int ticks = 400;
  std::uint32_t seed = 1;
  std::chrono::milliseconds callLimit{2000};
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

ValidateRun RunChecks(const FaultCase& c, const ValidateSubject& subject, std::string& text) {
  ValidateOptions options;
  options.ticks = c.ticks;
  options.seed = c.seed;
  options.only = c.run;
  options.callLimit = c.callLimit;
  std::ostringstream out;
  ValidateRun run;
  khost::RunValidate(subject, options, out, &run);
  text = out.str();
  return run;
}

const CheckResult* Find(const ValidateRun& run, const std::string& id) {
  for (const CheckResult& r : run.checks)
    if (r.id == id) return &r;
  return nullptr;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, FailsTheChecksItBreaks) {
  const FaultCase& c = GetParam();
  std::string error;
  const ValidateSubject subject = FaultySubject(c.fault, error);
  ASSERT_TRUE(subject.library) << error;
  std::string text;
  const ValidateRun run = RunChecks(c, subject, text);
  // (The past-end group is one check: its fault leaves nothing to pass.)
  if (c.run != kPastEnd) {
    EXPECT_GT(run.passed, 0) << text;
  }
  if (c.failing.empty()) {
    EXPECT_EQ(run.failed, 0) << text;
  }
  for (const std::string& id : c.failing) {
    const CheckResult* r = Find(run, id);
    ASSERT_NE(r, nullptr) << "not run: " << id << "\n" << text;
    EXPECT_EQ(r->verdict, CheckResult::Verdict::kFail) << "expected to fail: " << id << "\n"
                                                       << text;
    // The first is shrunk to at most that many.
    if (c.mostOperations > 0 && id == c.failing[0]) {
      const std::string lines = Joined(r->lines);
      std::smatch m;
      ASSERT_TRUE(std::regex_search(
          lines, m, std::regex("shortest sequence that shows it \\((\\d+) operations")))
          << lines;
      EXPECT_LE(std::stoi(m[1]), c.mostOperations) << lines;
      EXPECT_NE(lines.find("again: khost validate "), std::string::npos) << lines;
    }
  }
}

const FaultCase kCases[] = {
    {"NoFaultDescription", Fault::kNone, kDescription, {}},
    {"NoFaultInstances", Fault::kNone, kInstances, {}},
    {"NoFaultState", Fault::kNone, kState, {}},
    {"NoFaultSequences", Fault::kNone, kSequences, {}},
    {"CountsShort", Fault::kCountsShort, kDescription, {"description.counts"}},
    // The first work call already writes: adding the machine and working it is all it takes.
    {"StrayWrite", Fault::kStrayWrite, kSequences, {"sequences.guards"}, 2},
    {"OwnBox", Fault::kOwnBox, kSequences, {"sequences.boxes"}, 2},
    {"WritesBuffer", Fault::kWritesBuffer, kSequences, {"sequences.buffer"}, 2},
    {"SavesExtraState", Fault::kSavesExtra, kState, {"state.round-trip"}},
    {"SavesExtraSequences", Fault::kSavesExtra, kSequences, {"sequences.saved"}, 2},
    {"NoFaultHostile", Fault::kNone, kHostile, {}},
    {"NoFaultDialogs", Fault::kNone, kDialogs, {}},
    // One fault for each kind of hostile song, caught by its scripted check.
    {"StopsAfterFailure", Fault::kStopsAfterFailure, kHostile, {"instances.current-fails"}},
    {"FirstDialogOnly", Fault::kFirstDialogOnly, kDialogs, {"dialog.two-open"}},
    // Hosts with other threads and habits, a fault for each.
    {"NoFaultThreads", Fault::kNone, kThreads, {}},
    {"NoFaultHabits", Fault::kNone, kHabits, {}},
    {"NoFaultPastEnd", Fault::kNone, kPastEnd, {}},
    {"StaleShown", Fault::kStaleShown, kThreads, {"threads.fresh"}},
    {"SharedTextBuffer", Fault::kSharedTextBuffer, kThreads, {"threads.texts"}},
    {"TextGuardPerMachine", Fault::kTextGuardPerMachine, kThreads, {"threads.texts"}},
    {"DialogMachineShared", Fault::kDialogMachineShared, kThreads, {"threads.dialogs"}},
    {"BoxAfterOk", Fault::kBoxAfterOk, kDialogs, {"dialog.ok-inside"}},
    {"DropsLyingTarget", Fault::kDropsLyingTarget, kHabits, {"hosts.lying-rows"}},
    {"RoundingVelocity", Fault::kRoundingVelocity, kHabits, {"hosts.rounding"}},
    {"SavesEmptyName", Fault::kSavesEmptyName, kHabits, {"hosts.removed-name"}},
    {"CaseBlindName", Fault::kCaseBlindName, kHabits, {"hosts.case-names"}},
    {"StopsAfterFailureSequences",
     Fault::kStopsAfterFailure,
     kSequences,
     {"sequences.playable"},
     3,
     2000},
#ifndef _WIN32
    // Natively only: the allocation counter and the child processes that outlive a crash or a hang.
    {"KeepsDescription", Fault::kKeepsDescription, kHostile, {"targets.replaced"}},
    {"ResetsClaimedRows", Fault::kResetsClaimedRows, kHostile, {"targets.refused"}},
    {"SpinningOk",
     Fault::kSpinningOk,
     kDialogs,
     {"dialog.ok-inside", "dialog.ok-threads"},
     0,
     400,
     1,
     kHangLimit},
    {"RecursiveWork", Fault::kRecursiveWork, kHostile, {"reentry.callbacks"}},
    {"KeepsDescriptionSequences",
     Fault::kKeepsDescription,
     kSequences,
     {"sequences.crash"},
     8,
     4000},
    // Rare in the draws: a work call back from a target's tick while the machine plays into it.
    {"RecursiveWorkSequences", Fault::kRecursiveWork, kSequences, {"sequences.crash"}, 8, 6000, 4},
    {"ResetsClaimedRowsSequences",
     Fault::kResetsClaimedRows,
     kSequences,
     {"sequences.crash"},
     8,
     2000},
    {"AllocatesInTick",
     Fault::kAllocatesInTick,
     kSequences,
     {"sequences.allocations", "sequences.playable"},
     2},
    // A load that never ends is reported once the limit runs out, in a child process.
    {"EndlessName", Fault::kEndlessName, kPastEnd, {"hosts.past-end"}, 0, 400, 1, kHangLimit},
    {"CrashOnLongBlock", Fault::kCrashOnLongBlock, kSequences, {"sequences.crash"}, 2},
#endif
};

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Lists that are not what the counts say fail the counts check alone: the description's checks
// after it read nothing of them (a null list read would end them early).
TEST(DescriptionFaultTest, UnsoundListsFailTheCountsCheckAlone) {
  for (Fault fault : {Fault::kCountsShort, Fault::kNullAttributeList}) {
    std::string error;
    const ValidateSubject subject = FaultySubject(fault, error);
    ASSERT_TRUE(subject.library) << error;
    ValidateOptions options;
    options.only = kDescription;
    std::ostringstream out;
    ValidateRun run;
    khost::RunValidate(subject, options, out, &run);
    ASSERT_EQ(run.checks.size(), 6u) << out.str();
    for (const CheckResult& r : run.checks)
      EXPECT_EQ(r.verdict, r.id == "description.counts" ? CheckResult::Verdict::kFail
                                                        : CheckResult::Verdict::kPass)
          << r.id << "\n"
          << out.str();
  }
}

// The whole battery: one line per check, the summary alone on the last line, and a failing exit.
// (That the real library passes it is the khost_validate test.)
TEST(ValidateTest, EndsWithTheSummaryAndFailsWhenACheckFails) {
  std::string error;
  const ValidateSubject subject = FaultySubject(Fault::kWritesBuffer, error);
  ASSERT_TRUE(subject.library) << error;
  ValidateOptions options;
  options.ticks = 300;
  std::ostringstream out;
  ValidateRun run;
  EXPECT_NE(khost::RunValidate(subject, options, out, &run), 0);
  const std::string text = out.str();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, std::regex("\n(\\d+) passed, (\\d+) failed\n$"))) << text;
  EXPECT_EQ(std::stoi(m[2]), 1) << text;
  int lines = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines += line.rfind("PASS  ", 0) == 0 || line.rfind("FAIL  ", 0) == 0;
  EXPECT_EQ(lines, std::stoi(m[1]) + 1) << text;
  // The verdicts kept are those printed, every check of the battery in its order.
  EXPECT_EQ(run.passed, std::stoi(m[1]));
  EXPECT_EQ(run.failed, 1);
  const std::vector<khost::ValidateCheck> checks = khost::ValidateChecks(options);
  ASSERT_EQ(run.checks.size(), checks.size()) << text;
  for (std::size_t i = 0; i < checks.size(); ++i) {
    EXPECT_EQ(run.checks[i].id, checks[i].id);
    EXPECT_EQ(run.checks[i].title, checks[i].title);
    EXPECT_EQ(run.checks[i].verdict == CheckResult::Verdict::kFail,
              checks[i].id == "sequences.buffer")
        << checks[i].id;
  }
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
  ValidateRun run;
  EXPECT_EQ(khost::RunValidateSequence(subject, bytes, "ops.bin", out, {}, &run) == 0, c.holds);
  const std::string text = out.str();
  const CheckResult* crash = Find(run, "sequences.crash");
  ASSERT_NE(crash, nullptr) << text;
  EXPECT_EQ(crash->verdict, CheckResult::Verdict::kPass) << text;
  EXPECT_EQ(crash->title,
            "sequences: 300 host calls of ops.bin end without a crash or a "
            "sanitizer report");
  if (c.holds) {
    EXPECT_EQ(run.failed, 0) << text;
    return;
  }
  EXPECT_EQ(run.failed, 1) << text;
  const CheckResult* buffer = Find(run, "sequences.buffer");
  ASSERT_NE(buffer, nullptr) << text;
  ASSERT_EQ(buffer->verdict, CheckResult::Verdict::kFail) << text;
  const std::string lines = Joined(buffer->lines);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(lines, m,
                                std::regex("shortest sequence that shows it \\((\\d+) operations")))
      << lines;
  EXPECT_LE(std::stoi(m[1]), 2) << lines;
  EXPECT_NE(lines.find("again: khost validate \"" + subject.path + "\" --sequence \"ops.bin\""),
            std::string::npos)
      << lines;
}

INSTANTIATE_TEST_SUITE_P(Cases, SequenceBytesTest,
                         ::testing::Values(BytesCase{"NoFault", Fault::kNone, true},
                                           BytesCase{"WritesBuffer", Fault::kWritesBuffer, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace validatetest
