// The battery's output: one line per check, details indented below a failure, and the summary;
// each verdict kept too, with the check's id, for the machine-readable reports. And a group of
// checks whose body runs isolated, reported check by check.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "khost/Validate.h"
#include "validate/Isolation.h"

namespace khost::validate {

// A check of a group: the id its findings carry and its verdict is kept under, and its line.
struct CheckTitle {
  std::string id;
  std::string title;
};

// The checks a run is asked for: those `only` names (all when it is empty) but those `skip`
// names. A name is a check's id, or a group: what comes before an id's dot.
struct Selection {
  std::vector<std::string> only;
  std::vector<std::string> skip;

  bool Selects(const std::string& id) const;
  // Whether `name` is `id` or its group.
  static bool Names(const std::string& name, const std::string& id);
};

class Report {
 public:
  explicit Report(std::ostream& out, Selection selection = {}, std::ostream* progress = nullptr)
      : out_(out), selection_(std::move(selection)), progress_(progress) {}

  // The verdict of a check that is not selected is neither printed nor kept: a group asks this
  // to leave out the work that only such a check needs.
  bool Selected(const std::string& id) const { return selection_.Selects(id); }
  bool AnySelected(const std::vector<CheckTitle>& checks) const;

  void Pass(const CheckTitle& check);
  void Fail(const CheckTitle& check, const std::vector<std::string>& details);
  // A check this build cannot make; counted neither way.
  void Skip(const CheckTitle& check, const std::string& why);
  // Pass when `details` is empty, else Fail with them.
  void Result(const CheckTitle& check, const std::vector<std::string>& details);
  // `N passed, N failed`, alone on its line.
  void Summary();
  // A line on the progress stream, if there is one.
  void Progress(const std::string& line);

  int Passed() const { return passed_; }
  int Failed() const { return failed_; }
  const std::vector<CheckResult>& Results() const { return results_; }

 private:
  std::ostream& out_;
  const Selection selection_;
  std::ostream* const progress_;
  std::vector<CheckResult> results_;
  int passed_ = 0;
  int failed_ = 0;
};

// Runs `body` isolated, unless none of `checks` is selected; each check passes unless a finding
// names it. When the body ends early, every check without a finding of its own fails with how it
// ended and `describe` of the step that was running.
void ReportGroup(Report& report, const std::vector<CheckTitle>& checks,
                 const std::function<void(Findings&)>& body,
                 const std::function<std::string(int step)>& describe);

}  // namespace khost::validate
