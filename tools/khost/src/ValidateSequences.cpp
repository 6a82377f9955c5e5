/*
 * Plays random host calls against the library in sequences of up to 1000 and reports broken
 * invariants, crashes and stuck calls. CheckSequences first runs all sequences and keeps the first
 * failure per check; reporting follows, and there Explain shrinks a failure by running ever
 * smaller candidates. RunOps carries out the first runs as well as the shrink's, and Shows decides
 * whether an outcome reproduces the check in question. kCrash and kStuck serve as check ids for
 * runs that did not finish.
 */
#include <algorithm>
#include <string>

#include "khost/Library.h"
#include "khost/ValidateChecks.h"
#include "khost/ValidateDialog.h"
#include "khost/ValidateIsolation.h"
#include "khost/ValidateShrink.h"
#include "khost/ValidateWatchdog.h"
#include "khost/ValidateWorld.h"

namespace khost::validate {
namespace {

constexpr int kOpsPerSequence = 1000;
constexpr int kMaxShrinkRuns = 1500;
// Each run of a shrink that reproduces a stuck call waits out the bound; a shorter one keeps the
// shrink within minutes.
constexpr std::chrono::milliseconds kShrinkCallLimit{3000};

const char kCrash[] = "crash";
const char kStuck[] = "stuck";

struct Failure {
  int sequence = 0;
  std::uint32_t seed = 0;
  std::vector<Op> ops;  // the whole sequence
  std::string detail;
  // Index of the operation the failure appeared in. When negative, Explain starts from the whole
  // sequence.
  int step = -1;
};

Outcome RunOps(const ValidateSubject& subject, const std::vector<Op>& ops, ChildOutput output) {
  return RunIsolated([&](Findings& findings) { RunSequence(subject, ops, findings); }, output);
}

bool Shows(const Outcome& o, const std::string& check) {
  // Stuck runs are kept apart, or shrinking a crash could drift to a sequence that merely hangs.
  if (check == kCrash) return !o.finished && !o.stuck;
  if (check == kStuck) return o.stuck;
  return o.First(check) != nullptr;
}

std::string Detail(const Outcome& o, const std::string& check) {
  if (check == kStuck) return o.ending;
  if (check == kCrash) return o.ending + " in operation " + std::to_string(o.step);
  const Finding* f = o.First(check);
  return f ? f->detail : std::string();
}

// The lines under a failed check: where it was found, the shortest sequence that shows it, and
// how to run the battery again.
std::vector<std::string> Explain(const ValidateSubject& subject, const ValidateOptions& options,
                                 const std::string& check, const Failure& failure) {
  std::vector<std::string> lines;
  lines.push_back("seed " + std::to_string(options.seed) + ", sequence " + std::to_string(failure.sequence) + ": " +
                  failure.detail);
  std::vector<Op> ops = failure.ops;
  // Operations after the failing one have no part in it, so they go before the shrink starts: step
  // 41 of 1000 keeps 42 operations.
  if (failure.step >= 0 && failure.step + 1 < static_cast<int>(ops.size()))
    ops.resize(static_cast<std::size_t>(failure.step) + 1);
  const bool isolated = IsolationAvailable();
  // Repeating a crash or a hang in this process would end or block the whole battery, so these two
  // stay unshrunk here. Other findings are shrunk in either kind of build.
  if (!isolated && (check == kCrash || check == kStuck)) {
    lines.push_back("(this build runs sequences in its own process and cannot shrink this one)");
  } else {
    // The shorter limit would stay in force after the shrink, so the old one is saved here and put
    // back before the last run below.
    const std::chrono::milliseconds limit = CallLimit();
    if (check == kStuck) SetCallLimit(kShrinkCallLimit);
    // A candidate that fails in some other way counts as not failing, which keeps the shrink on
    // the check being explained.
    const Shrunk shrunk = Shrink(ops, [&](const std::vector<Op>& candidate) {
      return Shows(RunOps(subject, candidate, ChildOutput::kQuiet), check);
    }, kMaxShrinkRuns);
    SetCallLimit(limit);
    ops = shrunk.ops;
    lines.push_back("shortest sequence that shows it (" + std::to_string(ops.size()) + " operations, found in " +
                    std::to_string(shrunk.attempts) + " runs):");
    for (const Op& op : ops) lines.push_back("  " + FormatOp(op));
    // Once more with its output shown: a crash's own report belongs with it.
    const Outcome last = RunOps(subject, ops, check == kCrash ? ChildOutput::kShown : ChildOutput::kQuiet);
    // A failure that doesn't reproduce every time may be absent from this last run; the line is
    // then left out.
    if (Shows(last, check)) lines.push_back("which gives: " + Detail(last, check));
  }
  lines.push_back("again: " + RerunLine(subject, options));
  return lines;
}

}  // namespace

void CheckSequences(const ValidateSubject& subject, const ValidateOptions& options, Report& report) {
  const std::string prefix = "sequences: ";
  if (options.ticks <= 0) {
    report.Skip(prefix + "random host calls", "--ticks 0");
    return;
  }
  const MachineDesc& desc = subject.library->Description();
  // Rounds up, and the last sequence takes the rest: 2500 ticks make 3 sequences of 1000, 1000 and
  // 500 operations.
  const int sequences = (options.ticks + kOpsPerSequence - 1) / kOpsPerSequence;
  std::vector<std::pair<std::string, Failure>> failures;  // the first per check
  auto note = [&](const std::string& check, Failure f) {
    for (const auto& existing : failures)
      if (existing.first == check) return;
    failures.emplace_back(check, std::move(f));
  };
  for (int s = 0; s < sequences; ++s) {
    const int count = std::min(kOpsPerSequence, options.ticks - s * kOpsPerSequence);
    Failure f;
    f.sequence = s;
    f.seed = PartSeed(options.seed, 100 + static_cast<std::uint32_t>(s));
    f.ops = GenerateOps(f.seed, count, desc);
    SetRunContext("seed " + std::to_string(options.seed) + ", sequence " + std::to_string(s) + "; again: " +
                  RerunLine(subject, options));
    const Outcome o = RunOps(subject, f.ops, ChildOutput::kShown);
    for (const Finding& finding : o.findings) {
      Failure copy = f;
      copy.detail = finding.detail;
      copy.step = finding.step;
      note(finding.check, std::move(copy));
    }
    // Findings made before the early end are already noted, so one run can fail an invariant and
    // the crash or stuck check as well.
    if (!o.finished) {
      f.detail = Detail(o, o.stuck ? kStuck : kCrash);
      f.step = o.step;
      note(o.stuck ? kStuck : kCrash, f);
    }
  }
  SetRunContext("");

  auto result = [&](const std::string& check, const std::string& title) {
    for (const auto& [id, failure] : failures)
      if (id == check) {
        report.Fail(prefix + title, Explain(subject, options, check, failure));
        return;
      }
    report.Pass(prefix + title);
  };
  result(kCrash, std::to_string(options.ticks) + " random host calls in " + std::to_string(sequences) +
                     (sequences == 1 ? " song" : " songs") + " end without a crash or a sanitizer report");
  for (const CheckTitle& inv : SequenceInvariants()) {
    // Without a counter the check would pass although nothing had been measured, so it is skipped
    // instead.
    if (inv.id == "allocations" && CurrentAllocationCounter() == nullptr) {
      report.Skip(prefix + inv.title, "this build does not count allocations");
      continue;
    }
    if (inv.id == "dialog" && !DialogAvailable(subject)) {
      report.Skip(prefix + inv.title, "the library has no dialog this host can drive");
      continue;
    }
    result(inv.id, inv.title);
  }
  result(kStuck, "every call returns within " + std::to_string(Watchdog::kLimit.count()) + " s");
}

}  // namespace khost::validate
