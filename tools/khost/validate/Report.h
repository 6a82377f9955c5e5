// The battery's output: one line per check, details indented below a failure, and the summary;
// and a group of checks whose body runs isolated, reported check by check.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "validate/Isolation.h"

namespace khost::validate {

class Report {
 public:
  explicit Report(std::ostream& out) : out_(out) {}

  void Pass(const std::string& title);
  void Fail(const std::string& title, const std::vector<std::string>& details);
  // A check this build cannot make; counted neither way.
  void Skip(const std::string& title, const std::string& why);
  // Pass when `details` is empty, else Fail with them.
  void Result(const std::string& title, const std::vector<std::string>& details);
  // `N passed, N failed`, alone on its line.
  void Summary();

  int Passed() const { return passed_; }
  int Failed() const { return failed_; }

 private:
  std::ostream& out_;
  int passed_ = 0;
  int failed_ = 0;
};

// A check of a group: the id its findings carry, and its line.
struct CheckTitle {
  std::string id;
  std::string title;
};

// Runs `body` isolated; each check passes unless a finding names it. When the body ends early,
// every check without a finding of its own fails with how it ended and `describe` of the step
// that was running.
void ReportGroup(Report& report, const std::vector<CheckTitle>& checks,
                 const std::function<void(Findings&)>& body,
                 const std::function<std::string(int step)>& describe);

}  // namespace khost::validate
