// Sequences of host calls with every invariant checked after each call (validate/world/World.h):
// drawn from the seed, or given as bytes (the fuzzer's input, a file for --sequence). A failing
// sequence is shrunk to the shortest one that still fails and printed one call a line.
#include <algorithm>
#include <string>

#include "khost/Library.h"
#include "validate/Isolation.h"
#include "validate/Shrink.h"
#include "validate/Watchdog.h"
#include "validate/checks/Checks.h"
#include "validate/world/Dialog.h"
#include "validate/world/World.h"

namespace khost::validate {
namespace {

constexpr int kOpsPerSequence = kMostDecodedOps;
constexpr int kMaxShrinkRuns = 1500;
// Each run of a shrink that reproduces a stuck call waits out the bound; a shorter one keeps the
// shrink within minutes.
constexpr std::chrono::milliseconds kShrinkCallLimit{3000};

constexpr int kMostStuck = 3;

const char kCrash[] = "crash";
const char kStuck[] = "stuck";

// The checks of a run of sequences, by the ids their findings carry: the crash check, every
// invariant, the watchdog's.
std::vector<CheckTitle> SequenceChecks(const std::string& crashTitle,
                                       std::chrono::milliseconds limit) {
  std::vector<CheckTitle> checks{{kCrash, crashTitle}};
  for (const CheckTitle& inv : SequenceInvariants()) checks.push_back(inv);
  const std::string within = limit.count() % 1000 == 0 ? std::to_string(limit.count() / 1000) + " s"
                                                       : std::to_string(limit.count()) + " ms";
  checks.push_back({kStuck, "every call returns within " + within});
  return checks;
}

// A check as the report has it.
CheckTitle Reported(const CheckTitle& check) {
  return {"sequences." + check.id, "sequences: " + check.title};
}

struct Sequence {
  std::string where;  // "seed 1, sequence 0", or the file it came from
  std::vector<Op> ops;
};

struct Failure {
  const Sequence* sequence = nullptr;
  std::string detail;
  int step = -1;
};

Outcome RunOps(const ValidateSubject& subject, const std::vector<Op>& ops, ChildOutput output) {
  return RunIsolated([&](Findings& findings) { RunSequence(subject, ops, findings); }, output);
}

bool Shows(const Outcome& o, const std::string& check) {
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
// how to run it again.
std::vector<std::string> Explain(const ValidateSubject& subject, const std::string& check,
                                 const Failure& failure, const std::string& again) {
  std::vector<std::string> lines;
  lines.push_back(failure.sequence->where + ": " + failure.detail);
  std::vector<Op> ops = failure.sequence->ops;
  if (failure.step >= 0 && failure.step + 1 < static_cast<int>(ops.size()))
    ops.resize(static_cast<std::size_t>(failure.step) + 1);
  const bool isolated = IsolationAvailable();
  if (!isolated && (check == kCrash || check == kStuck)) {
    lines.push_back("(this build runs sequences in its own process and cannot shrink this one)");
  } else {
    const std::chrono::milliseconds limit = CallLimit();
    if (check == kStuck) SetCallLimit(std::min(limit, kShrinkCallLimit));
    const auto shrunk = Shrink(
        ops,
        [&](const std::vector<Op>& candidate) {
          return Shows(RunOps(subject, candidate, ChildOutput::kQuiet), check);
        },
        SimplerForms, kMaxShrinkRuns);
    SetCallLimit(limit);
    ops = shrunk.ops;
    lines.push_back("shortest sequence that shows it (" + std::to_string(ops.size()) +
                    " operations, found in " + std::to_string(shrunk.attempts) + " runs):");
    for (const Op& op : ops) lines.push_back("  " + FormatOp(op));
    // Once more with its output shown: a crash's own report belongs with it.
    const Outcome last =
        RunOps(subject, ops, check == kCrash ? ChildOutput::kShown : ChildOutput::kQuiet);
    if (Shows(last, check)) lines.push_back("which gives: " + Detail(last, check));
  }
  lines.push_back("again: " + again);
  return lines;
}

// Runs each sequence, isolated, and reports the checks: `crashTitle` for the crash check, then
// every invariant, then the watchdog's; a check fails with the first sequence that broke it.
void ReportSequences(const ValidateSubject& subject, const std::vector<Sequence>& sequences,
                     const std::string& crashTitle, const std::string& again, Report& report) {
  std::vector<std::pair<std::string, Failure>> failures;  // the first per check
  auto note = [&](const std::string& check, Failure f) {
    for (const auto& existing : failures)
      if (existing.first == check) return;
    failures.emplace_back(check, std::move(f));
  };
  // A machine that hangs in one sequence mostly hangs in the next: after a few, each waiting out
  // the bound, the rest are left out (and said to be).
  int stuck = 0;
  std::size_t leftOut = 0;
  for (std::size_t i = 0; i < sequences.size(); ++i) {
    if (stuck >= kMostStuck) {
      leftOut = sequences.size() - i;
      break;
    }
    const Sequence& s = sequences[i];
    SetRunContext(s.where + "; again: " + again);
    const Outcome o = RunOps(subject, s.ops, ChildOutput::kShown);
    for (const Finding& finding : o.findings)
      note(finding.check, {&s, finding.detail, finding.step});
    if (!o.finished)
      note(o.stuck ? kStuck : kCrash, {&s, Detail(o, o.stuck ? kStuck : kCrash), o.step});
    stuck += o.stuck;
    report.Progress("sequences: " + s.where + " ran, " + std::to_string(i + 1) + " of " +
                    std::to_string(sequences.size()));
  }
  SetRunContext("");

  auto result = [&](const std::string& check, const CheckTitle& reported) {
    if (!report.Selected(reported.id)) return;
    for (const auto& [id, failure] : failures)
      if (id == check) {
        report.Progress("sequences: shrinking the sequence that broke " + reported.id);
        std::vector<std::string> lines = Explain(subject, check, failure, again);
        if (check == kStuck && leftOut > 0)
          lines.push_back("(after " + std::to_string(stuck) + " sequences with a call stuck, the " +
                          std::to_string(leftOut) + " after them were not run)");
        report.Fail(reported, lines);
        return;
      }
    report.Pass(reported);
  };
  for (const CheckTitle& check : SequenceChecks(crashTitle, CallLimit())) {
    if (check.id == "allocations" && CurrentAllocationCounter() == nullptr) {
      report.Skip(Reported(check), "this build does not count allocations");
      continue;
    }
    if (check.id == "dialog" && !DialogAvailable(subject)) {
      report.Skip(Reported(check), kNoDialog);
      continue;
    }
    result(check.id, Reported(check));
  }
}

int SequenceCount(const ValidateOptions& options) {
  return (options.ticks + kOpsPerSequence - 1) / kOpsPerSequence;
}

std::string CrashTitle(const ValidateOptions& options) {
  if (options.ticks <= 0) return "random host calls end without a crash or a sanitizer report";
  const int count = SequenceCount(options);
  return std::to_string(options.ticks) + " random host calls in " + std::to_string(count) +
         (count == 1 ? " song" : " songs") + " end without a crash or a sanitizer report";
}

// Findings kept in this process.
class Kept : public Findings {
 public:
  void Add(const Finding& f) override { found.push_back(f); }
  void Step(int) override {}
  std::vector<Finding> found;
};

}  // namespace

std::vector<CheckTitle> SequenceTitles(const ValidateOptions& options) {
  std::vector<CheckTitle> checks;
  for (const CheckTitle& c : SequenceChecks(CrashTitle(options), options.callLimit))
    checks.push_back(Reported(c));
  return checks;
}

void RunSequences(const ValidateSubject& subject, const ValidateOptions& options, Report& report) {
  if (options.ticks <= 0) {
    for (const CheckTitle& c : SequenceTitles(options)) report.Skip(c, "--ticks 0");
    return;
  }
  const MachineDesc& desc = subject.library->Description();
  const int count = SequenceCount(options);
  std::vector<Sequence> sequences;
  for (int s = 0; s < count; ++s) {
    const int n = std::min(kOpsPerSequence, options.ticks - s * kOpsPerSequence);
    sequences.push_back(
        {"seed " + std::to_string(options.seed) + ", sequence " + std::to_string(s),
         GenerateOps(PartSeed(options.seed, 100 + static_cast<std::uint32_t>(s)), n, desc)});
  }
  ReportSequences(subject, sequences, CrashTitle(options), RerunLine(subject, options), report);
}

void CheckSequence(const ValidateSubject& subject, const std::vector<std::uint8_t>& bytes,
                   const std::string& file, Report& report) {
  const std::vector<Sequence> sequences{{file, DecodeOps(bytes, subject.library->Description())}};
  ReportSequences(subject, sequences,
                  std::to_string(sequences[0].ops.size()) + " host calls of " + file +
                      " end without a crash or a sanitizer report",
                  SequenceRerunLine(subject, file), report);
}

}  // namespace khost::validate

namespace khost {

bool ValidateSequenceHolds(const ValidateSubject& subject, const std::vector<std::uint8_t>& bytes) {
  validate::Kept findings;
  validate::RunSequence(subject, validate::DecodeOps(bytes, subject.library->Description()),
                        findings);
  return findings.found.empty();
}

}  // namespace khost
