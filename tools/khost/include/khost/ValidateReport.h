// The battery's output: one line per check, details indented below a failure, and the summary.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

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

}  // namespace khost::validate
