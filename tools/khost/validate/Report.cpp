/*
 * Turns verdicts and findings into printed lines and kept results. ReportGroup runs one body
 * isolated, sorts its findings by check id and hands each check's share to Report::Result, which
 * picks Pass or Fail. Those two and Skip ask the selection first, so an unselected check leaves
 * neither a line nor a result.
 */
#include "validate/Report.h"

#include <ostream>

namespace khost::validate {

// The name must end where the id ends or at a dot: "ab" names "ab" and "ab.c" but not "abc.d".
bool Selection::Names(const std::string& name, const std::string& id) {
  return id.compare(0, name.size(), name) == 0 &&
         (id.size() == name.size() || id[name.size()] == '.');
}

bool Selection::Selects(const std::string& id) const {
  auto named = [&](const std::vector<std::string>& names) {
    for (const std::string& n : names)
      if (Names(n, id)) return true;
    return false;
  };
  // `skip` wins over `only`: with only "a" and skip "a.b", "a.c" runs and "a.b" does not.
  return (only.empty() || named(only)) && !named(skip);
}

bool Report::AnySelected(const std::vector<CheckTitle>& checks) const {
  for (const CheckTitle& c : checks)
    if (Selected(c.id)) return true;
  return false;
}

void Report::Pass(const CheckTitle& check) {
  if (!Selected(check.id)) return;
  ++passed_;
  results_.push_back({check.id, check.title, CheckResult::Verdict::kPass, {}});
  out_ << "PASS  " << check.title << "\n" << std::flush;
}

void Report::Fail(const CheckTitle& check, const std::vector<std::string>& details) {
  if (!Selected(check.id)) return;
  ++failed_;
  results_.push_back({check.id, check.title, CheckResult::Verdict::kFail, details});
  out_ << "FAIL  " << check.title << "\n";
  for (const std::string& d : details) out_ << "      " << d << "\n";
  // Flushed so that the verdict is out before a later body runs, which on Windows shares this
  // process and can end it.
  out_ << std::flush;
}

void Report::Skip(const CheckTitle& check, const std::string& why) {
  if (!Selected(check.id)) return;
  results_.push_back({check.id, check.title, CheckResult::Verdict::kSkip, {why}});
  out_ << "SKIP  " << check.title << " (" << why << ")\n" << std::flush;
}

void Report::Result(const CheckTitle& check, const std::vector<std::string>& details) {
  if (details.empty())
    Pass(check);
  else
    Fail(check, details);
}

void Report::Summary() { out_ << passed_ << " passed, " << failed_ << " failed\n" << std::flush; }

void Report::Progress(const std::string& line) {
  if (progress_ != nullptr) *progress_ << "khost validate: " << line << "\n" << std::flush;
}

void ReportGroup(Report& report, const std::vector<CheckTitle>& checks,
                 const std::function<void(Findings&)>& body,
                 const std::function<std::string(int step)>& describe) {
  if (!report.AnySelected(checks)) return;
  const Outcome o = RunIsolated(body, ChildOutput::kShown);
  for (const CheckTitle& c : checks) {
    std::vector<std::string> details;
    // A finding whose id matches no title in `checks` appears nowhere, so a body must use the ids
    // of its own group.
    for (const Finding& f : o.findings)
      if (f.check == c.id) details.push_back(f.detail);
    if (!o.finished && details.empty())
      details.push_back("the checks ended early, " + o.ending + ", while " + describe(o.step));
    report.Result(c, details);
  }
}

}  // namespace khost::validate
