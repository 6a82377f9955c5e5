// Running one check's body so that whatever the machine does to the process (a crash, a sanitizer
// report, a call that never returns) ends only that body: natively in a child process, whose end
// the parent reads; on Windows in this process, where a crash ends the battery with a report of
// the step that was running.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace khost::validate {

// One thing a check found wrong, at a step of its body (an operation's index, a case's number).
struct Finding {
  std::string check;
  int step = -1;
  std::string detail;
};

// Where a body reports.
class Findings {
 public:
  virtual ~Findings() = default;
  virtual void Add(const Finding& finding) = 0;
  // The step now running, for a report of how the body ended.
  virtual void Step(int step) = 0;
};

struct Outcome {
  std::vector<Finding> findings;
  bool finished = true;  // the body returned
  bool stuck = false;    // a call did not return within the watchdog's limit
  std::string ending;    // when not finished: how the run ended
  int step = -1;         // the step that was running at the end

  const Finding* First(const std::string& check) const;
};

enum class ChildOutput {
  kShown,  // the child's standard error is passed on, less the message box lines it echoes
  kQuiet,  // dropped (shrinking runs the same failure many times)
};

// True where bodies run in a child process.
bool IsolationAvailable();

Outcome RunIsolated(const std::function<void(Findings&)>& body, ChildOutput output);

}  // namespace khost::validate
