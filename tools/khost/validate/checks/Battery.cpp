// The battery: every stage of the registry in order, then the summary.
#include <chrono>
#include <ostream>

#include "khost/Validate.h"
#include "validate/Watchdog.h"
#include "validate/checks/Checks.h"
#include "validate/checks/Registry.h"

namespace khost {
namespace validate {
namespace {

// Without a path the literal word LIBRARY stands in, unquoted, so the printed command is a pattern
// to fill in; a path is quoted so that one with spaces stays a single argument.
std::string Shown(const ValidateSubject& subject) {
  return subject.path.empty() ? "LIBRARY" : "\"" + subject.path + "\"";
}

Selection SelectionOf(const ValidateOptions& options) { return {options.only, options.skip}; }

}  // namespace

// Seed 7 and 100 ticks on the path a.dll give: khost validate "a.dll" --seed 7 --ticks 100. Only
// the seed and the ticks are carried over from the options.
std::string RerunLine(const ValidateSubject& subject, const ValidateOptions& options) {
  return "khost validate " + Shown(subject) + " --seed " + std::to_string(options.seed) +
         " --ticks " + std::to_string(options.ticks);
}

std::string SequenceRerunLine(const ValidateSubject& subject, const std::string& file) {
  return "khost validate " + Shown(subject) + " --sequence \"" + file + "\"";
}

}  // namespace validate

namespace {

std::string Named(const ValidateSubject& subject) {
  return subject.path.empty() ? std::string("a library linked in") : subject.path;
}

std::string Validating(const ValidateSubject& subject) { return "validating " + Named(subject); }

// Copies the outcome out for a caller that wants it as data; a null `run` means it does not. The
// seconds run from `start` to this call, so it comes last, once the report is complete.
void Keep(const validate::Report& report, const ValidateSubject& subject,
          const ValidateOptions& options, std::chrono::steady_clock::time_point start,
          ValidateRun* run) {
  if (run == nullptr) return;
  run->seed = options.seed;
  run->ticks = options.ticks;
  run->subject = Named(subject);
  run->checks = report.Results();
  run->passed = report.Passed();
  run->failed = report.Failed();
  run->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Lists the checks in the order the battery holds them, without running one.
std::vector<ValidateCheck> ValidateChecks(const ValidateOptions& options) {
  std::vector<ValidateCheck> checks;
  for (const validate::Stage& s : validate::Battery(options))
    for (const validate::Check& c : s.checks) checks.push_back({c.title.id, c.title.title});
  return checks;
}

// A name given in both lists, or twice in one, comes back once for each time it was given.
std::vector<std::string> UnknownChecks(const ValidateOptions& options) {
  const std::vector<ValidateCheck> checks = ValidateChecks(options);
  std::vector<std::string> unknown;
  for (const std::vector<std::string>* names : {&options.only, &options.skip})
    for (const std::string& name : *names) {
      bool known = false;
      // Tried against each id with the matching rule Selection itself has, so a name counts as
      // known as soon as one check answers to it.
      for (const ValidateCheck& c : checks) known |= validate::Selection::Names(name, c.id);
      if (!known) unknown.push_back(name);
    }
  return unknown;
}

int RunValidate(const ValidateSubject& subject, const ValidateOptions& options, std::ostream& out,
                ValidateRun* run) {
  const auto start = std::chrono::steady_clock::now();
  // Set before any machine call, since the process watchdog takes the limit when it is made; the
  // earlier limit comes back on every return.
  const validate::CallLimitScope limit(options.callLimit);
  validate::Report report(out, validate::SelectionOf(options), options.progress);
  out << Validating(subject) << ", seed " << options.seed << ", " << options.ticks << " ticks\n";
  // Set before the first stage, because a stuck call aborts the process and this text is what its
  // report prints. The buffer keeps 255 characters, so the seed goes first and outlasts a long
  // path.
  validate::SetRunContext("seed " + std::to_string(options.seed) +
                          "; again: " + validate::RerunLine(subject, options));
  const std::vector<validate::Stage> battery = validate::Battery(options);
  for (std::size_t n = 0; n < battery.size(); ++n) {
    const validate::Stage& stage = battery[n];
    std::vector<validate::CheckTitle> titles;
    for (const validate::Check& c : stage.checks) titles.push_back(c.title);
    // A stage with no selected check is passed over whole, before its progress line.
    if (!report.AnySelected(titles)) continue;
    // The number is the place in the full battery: with the second stage passed over, group 1 is
    // followed by group 3.
    report.Progress(std::string(stage.name) + " (group " + std::to_string(n + 1) + " of " +
                    std::to_string(battery.size()) + ")");
    validate::RunStage(stage, subject, options, report);
  }
  report.Summary();
  Keep(report, subject, options, start, run);
  return report.Failed() == 0 ? 0 : 1;
}

// Takes bytes the caller has already read; `file` only names them. No battery is built, but the
// selection, call limit and exit code (0 without failures, else 1) work as in RunValidate.
int RunValidateSequence(const ValidateSubject& subject, const std::vector<std::uint8_t>& bytes,
                        const std::string& file, std::ostream& out, const ValidateOptions& options,
                        ValidateRun* run) {
  const auto start = std::chrono::steady_clock::now();
  const validate::CallLimitScope limit(options.callLimit);
  validate::Report report(out, validate::SelectionOf(options), options.progress);
  out << Validating(subject) << ", the sequence of " << file << "\n";
  validate::CheckSequence(subject, bytes, file, report);
  report.Summary();
  Keep(report, subject, options, start, run);
  return report.Failed() == 0 ? 0 : 1;
}

}  // namespace khost
