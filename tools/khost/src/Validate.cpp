/*
 * Runs the validation battery and turns isolated runs into report lines. RunValidate prints a
 * header, sets the run context and calls the check groups one after another on one shared Report,
 * whose failure count decides the exit code. ReportGroup runs a body through RunIsolated and
 * spreads its findings over the titled checks by id. The allocation counter is a pointer with
 * process lifetime, set through one accessor and read through the other; null means that nothing
 * counts.
 */
#include "khost/Validate.h"

#include <ostream>

#include "khost/ValidateChecks.h"
#include "khost/ValidateWatchdog.h"

namespace khost {
namespace {
const AllocationCounter* gCounter = nullptr;
}  // namespace

void SetAllocationCounter(const AllocationCounter* counter) { gCounter = counter; }
const AllocationCounter* CurrentAllocationCounter() { return gCounter; }

namespace validate {

std::uint32_t PartSeed(std::uint32_t seed, std::uint32_t part) {
  // splitmix32: nearby seeds and parts give unrelated streams.
  std::uint32_t z = seed * 0x9E3779B9u + part * 0x85EBCA6Bu + 0x6A09E667u;
  z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
  z = (z ^ (z >> 13)) * 0xC2B2AE35u;
  return z ^ (z >> 16);
}

std::string RerunLine(const ValidateSubject& subject, const ValidateOptions& options) {
  const std::string path = subject.path.empty() ? "LIBRARY" : "\"" + subject.path + "\"";
  return "khost validate " + path + " --seed " + std::to_string(options.seed) + " --ticks " +
         std::to_string(options.ticks);
}

void ReportGroup(Report& report, const std::vector<CheckTitle>& checks,
                 const std::function<void(Findings&)>& body,
                 const std::function<std::string(int step)>& describe) {
  const Outcome o = RunIsolated(body, ChildOutput::kShown);
  for (const CheckTitle& c : checks) {
    std::vector<std::string> details;
    for (const Finding& f : o.findings)
      if (f.check == c.id) details.push_back(f.detail);
    // After an early end, a check without findings fails too, because nothing shows that it was
    // reached. A check that has findings keeps just those.
    if (!o.finished && details.empty())
      details.push_back("the checks ended early, " + o.ending + ", while " + describe(o.step));
    report.Result(c.title, details);
  }
}

}  // namespace validate

int RunValidate(const ValidateSubject& subject, const ValidateOptions& options, std::ostream& out) {
  validate::Report report(out);
  out << "validating " << (subject.path.empty() ? std::string("a library linked in") : subject.path) << ", seed "
      << options.seed << ", " << options.ticks << " ticks\n";
  // CheckSequences replaces this context for its sequences and leaves it empty, so a group placed
  // after it would run without one.
  validate::SetRunContext("seed " + std::to_string(options.seed) + "; again: " +
                          validate::RerunLine(subject, options));
  validate::CheckDescription(subject, report);
  validate::CheckInstances(subject, options, report);
  validate::CheckSavedState(subject, options, report);
  validate::CheckHostileSongs(subject, report);
  validate::CheckDialogs(subject, report);
  validate::CheckSequences(subject, options, report);
  report.Summary();
  return report.Failed() == 0 ? 0 : 1;
}

}  // namespace khost
