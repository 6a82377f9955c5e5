#include "validate/Report.h"

#include <ostream>

namespace khost::validate {

void Report::Pass(const std::string& title) {
  ++passed_;
  out_ << "PASS  " << title << "\n" << std::flush;
}

void Report::Fail(const std::string& title, const std::vector<std::string>& details) {
  ++failed_;
  out_ << "FAIL  " << title << "\n";
  for (const std::string& d : details) out_ << "      " << d << "\n";
  out_ << std::flush;
}

void Report::Skip(const std::string& title, const std::string& why) {
  out_ << "SKIP  " << title << " (" << why << ")\n" << std::flush;
}

void Report::Result(const std::string& title, const std::vector<std::string>& details) {
  if (details.empty())
    Pass(title);
  else
    Fail(title, details);
}

void Report::Summary() { out_ << passed_ << " passed, " << failed_ << " failed\n" << std::flush; }

void ReportGroup(Report& report, const std::vector<CheckTitle>& checks,
                 const std::function<void(Findings&)>& body,
                 const std::function<std::string(int step)>& describe) {
  const Outcome o = RunIsolated(body, ChildOutput::kShown);
  for (const CheckTitle& c : checks) {
    std::vector<std::string> details;
    for (const Finding& f : o.findings)
      if (f.check == c.id) details.push_back(f.detail);
    if (!o.finished && details.empty())
      details.push_back("the checks ended early, " + o.ending + ", while " + describe(o.step));
    report.Result(c.title, details);
  }
}

}  // namespace khost::validate
