// The battery: every group of checks in order, then the summary.
#include <ostream>

#include "khost/Validate.h"
#include "validate/Watchdog.h"
#include "validate/checks/Checks.h"

namespace khost {
namespace validate {
namespace {

std::string Shown(const ValidateSubject& subject) {
  return subject.path.empty() ? "LIBRARY" : "\"" + subject.path + "\"";
}

}  // namespace

std::string RerunLine(const ValidateSubject& subject, const ValidateOptions& options) {
  return "khost validate " + Shown(subject) + " --seed " + std::to_string(options.seed) +
         " --ticks " + std::to_string(options.ticks);
}

void ReportParts(const ValidateSubject& subject, Report& report,
                 const std::vector<CheckPart>& parts,
                 const std::function<std::string(const CheckPart& part, int step)>& describe) {
  for (const CheckPart& p : parts)
    ReportGroup(
        report, {p.title}, [&](Findings& findings) { p.body(subject, findings); },
        [&](int step) { return describe(p, step); });
}

std::string SequenceRerunLine(const ValidateSubject& subject, const std::string& file) {
  return "khost validate " + Shown(subject) + " --sequence \"" + file + "\"";
}

}  // namespace validate

namespace {

std::string Validating(const ValidateSubject& subject) {
  return "validating " + (subject.path.empty() ? std::string("a library linked in") : subject.path);
}

}  // namespace

int RunValidate(const ValidateSubject& subject, const ValidateOptions& options, std::ostream& out) {
  validate::Report report(out);
  out << Validating(subject) << ", seed " << options.seed << ", " << options.ticks << " ticks\n";
  validate::SetRunContext("seed " + std::to_string(options.seed) +
                          "; again: " + validate::RerunLine(subject, options));
  validate::CheckDescription(subject, report);
  validate::CheckInstances(subject, options, report);
  validate::CheckSavedState(subject, options, report);
  validate::CheckHostileSongs(subject, report);
  validate::CheckDialogs(subject, report);
  validate::CheckThreads(subject, report);
  validate::CheckHostHabits(subject, report);
  validate::CheckSequences(subject, options, report);
  validate::CheckPastEnd(subject, report);
  report.Summary();
  return report.Failed() == 0 ? 0 : 1;
}

int RunValidateSequence(const ValidateSubject& subject, const std::vector<std::uint8_t>& bytes,
                        const std::string& file, std::ostream& out) {
  validate::Report report(out);
  out << Validating(subject) << ", the sequence of " << file << "\n";
  validate::CheckSequence(subject, bytes, file, report);
  report.Summary();
  return report.Failed() == 0 ? 0 : 1;
}

}  // namespace khost
