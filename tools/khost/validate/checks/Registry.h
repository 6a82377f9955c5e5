// The registry of the battery: every check in the order the battery runs and reports them, each an
// entry of its id, its line, its body and whether that opens the dialog. The entries are told in
// stages, one progress line each.
#pragma once

#include <string>
#include <vector>

#include "khost/Validate.h"
#include "validate/Isolation.h"
#include "validate/Report.h"

namespace khost::validate {

// A check's body (validate/checks/Checks.h), run isolated.
using CheckBody = void (*)(const ValidateSubject& subject, const ValidateOptions& options,
                           Findings& findings);
// What a body that ended early was doing at the last step it named; empty: the check's title.
using CheckDuring = std::string (*)(const ValidateOptions& options, int step);

struct Check {
  CheckTitle title;
  CheckBody body = nullptr;
  // Skipped where the library has no dialog this host can drive, after the stage's others ran.
  bool opensDialog = false;
  CheckDuring during = nullptr;
};

struct Stage {
  const char* name;  // for the progress lines
  // In order. Checks that share a body, one after another, share one run of it.
  std::vector<Check> checks;
  // For a stage whose run reports its checks itself (the sequences, which shrink what failed),
  // that run; its checks have no body.
  void (*report)(const ValidateSubject& subject, const ValidateOptions& options,
                 Report& report) = nullptr;
};

// The battery, with the titles `options` give.
std::vector<Stage> Battery(const ValidateOptions& options);

// Runs a stage's checks: each body isolated, then the skips of those that open the dialog where
// it cannot be driven.
void RunStage(const Stage& stage, const ValidateSubject& subject, const ValidateOptions& options,
              Report& report);

}  // namespace khost::validate
