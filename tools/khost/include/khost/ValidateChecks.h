// The battery's groups of checks, each printing its lines into the report.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "khost/Validate.h"
#include "khost/ValidateIsolation.h"
#include "khost/ValidateReport.h"

namespace khost::validate {

// The machine description: its record, counts and lists, texts, types, ranges and defaults, and
// the value blocks of a new machine.
void CheckDescription(const ValidateSubject& subject, Report& report);

// Many machines at once, made and destroyed in varied orders, each keeping its own state.
void CheckInstances(const ValidateSubject& subject, const ValidateOptions& options, Report& report);

// Saved data: the round trip, and damaged or truncated data of every kind.
void CheckSavedState(const ValidateSubject& subject, const ValidateOptions& options, Report& report);

// Hostile songs told as scripts: descriptions replaced and freed, targets removed and cleaned up,
// descriptions to refuse, a CurrentMachine that fails, targets that call back.
void CheckHostileSongs(const ValidateSubject& subject, Report& report);

// The dialog against a host that does not wait: OK inside a call of the machine, on another
// thread while it plays, and two dialogs open at once.
void CheckDialogs(const ValidateSubject& subject, Report& report);

// Random sequences of host calls with every invariant checked after each, shrunk on failure.
void CheckSequences(const ValidateSubject& subject, const ValidateOptions& options, Report& report);

// A group of checks whose body runs isolated: each check passes unless a finding names it. When
// the body ends early, every check without a finding of its own fails with how it ended and
// `describe` of the step that was running.
struct CheckTitle {
  std::string id;
  std::string title;
};
void ReportGroup(Report& report, const std::vector<CheckTitle>& checks,
                 const std::function<void(Findings&)>& body,
                 const std::function<std::string(int step)>& describe);

// A seed for part `part` of a check, drawn from the battery's seed.
std::uint32_t PartSeed(std::uint32_t seed, std::uint32_t part);

// "khost validate LIBRARY --seed N --ticks N", to run the same battery again.
std::string RerunLine(const ValidateSubject& subject, const ValidateOptions& options);

}  // namespace khost::validate
