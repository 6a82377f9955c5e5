// `khost validate LIBRARY`: a battery of checks run against a machine library through its binary
// interface alone, in the spirit of the plugin validators of other ecosystems. Each check prints
// one line; the battery ends with the line `N passed, N failed`.
//
// Each check has a stable id, its group before the dot (`description.counts`, `threads.texts`):
// the ids select what runs and name the checks in the machine-readable reports (JUnit XML, JSON).
//
// Everything random is drawn from the seed, so a run is reproduced by its seed and its number of
// ticks; a failing sequence of host calls is shrunk to the shortest one that still fails.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace khost {

class Library;

// How long one machine call may take before the battery reports it stuck.
constexpr std::chrono::milliseconds kDefaultCallLimit{10'000};

struct ValidateOptions {
  std::uint32_t seed = 1;
  // Random host calls in the sequence checks, over all sequences.
  int ticks = 4000;
  // The checks to run, each by its id or its group ("description" is every description.*); none
  // given, all of them. Then those of `skip` are left out.
  std::vector<std::string> only;
  std::vector<std::string> skip;
  std::chrono::milliseconds callLimit = kDefaultCallLimit;
  // Where a line goes as each group begins and each sequence ends; none by default, so that a
  // run's output is its report alone.
  std::ostream* progress = nullptr;
};

// The library under test, and the file it was loaded from (empty for machines linked into the
// program, whose dialog then cannot be driven natively).
struct ValidateSubject {
  std::shared_ptr<Library> library;
  std::string path;
};

// A check of the battery: its id and the line it prints.
struct ValidateCheck {
  std::string id;
  std::string title;
};

// Every check in the order the battery runs them, with the titles these options give.
std::vector<ValidateCheck> ValidateChecks(const ValidateOptions& options);

// The names of `options.only` and `options.skip` that are neither a check's id nor a group;
// empty when all of them are.
std::vector<std::string> UnknownChecks(const ValidateOptions& options);

// A check's verdict: the lines below a failure, or why it was skipped.
struct CheckResult {
  enum class Verdict { kPass, kFail, kSkip };
  std::string id;
  std::string title;
  Verdict verdict = Verdict::kPass;
  std::vector<std::string> lines;
};

// What a run found, check by check in the order they ran, for the machine-readable reports.
struct ValidateRun {
  std::string subject;  // the library's path, or what stands for it
  std::uint32_t seed = 0;
  int ticks = 0;
  std::vector<CheckResult> checks;
  int passed = 0;
  int failed = 0;
  double seconds = 0;
};

// Runs the checks `options` select and prints each one's line to `out`, then the summary; fills
// `run` when given. Returns 0 when none failed.
int RunValidate(const ValidateSubject& subject, const ValidateOptions& options, std::ostream& out,
                ValidateRun* run = nullptr);

// `khost validate LIBRARY --sequence FILE`: the sequence checks of the one sequence that `bytes`
// (read from `file`) decode to, as the host-call fuzzer reads its input; a failure is shrunk and
// printed as the battery prints it. Returns 0 when none failed.
int RunValidateSequence(const ValidateSubject& subject, const std::vector<std::uint8_t>& bytes,
                        const std::string& file, std::ostream& out,
                        const ValidateOptions& options = {}, ValidateRun* run = nullptr);

// True when that sequence, run in this process, breaks no invariant: the fuzzer's test of each
// input. A crash ends the process as it comes.
bool ValidateSequenceHolds(const ValidateSubject& subject, const std::vector<std::uint8_t>& bytes);

// A run as JUnit XML, what CI systems read: a test case per check, named by its id.
void WriteJUnit(const ValidateRun& run, std::ostream& out);
// A run as one JSON object: the summary and every check with its id, verdict and lines.
void WriteJson(const ValidateRun& run, std::ostream& out);

}  // namespace khost
