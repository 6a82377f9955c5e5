// The battery's groups of checks, each printing its lines into the report.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "khost/Validate.h"
#include "validate/Report.h"
#include "validate/Rng.h"

namespace khost::validate {

// The machine description: its record, counts and lists, texts, types, ranges and defaults, and
// the value blocks of a new machine.
void CheckDescription(const ValidateSubject& subject, Report& report);

// Many machines at once, made and destroyed in varied orders, each keeping its own state.
void CheckInstances(const ValidateSubject& subject, const ValidateOptions& options, Report& report);

// Saved data: the round trip, and damaged or truncated data of every kind.
void CheckSavedState(const ValidateSubject& subject, const ValidateOptions& options,
                     Report& report);

// Hostile songs told as scripts: descriptions replaced and freed, targets removed and cleaned up,
// descriptions to refuse, a CurrentMachine that fails, targets that call back.
void CheckHostileSongs(const ValidateSubject& subject, Report& report);

// The dialog against a host that does not wait: OK inside a call of the machine, on another
// thread while it plays, and two dialogs open at once.
void CheckDialogs(const ValidateSubject& subject, Report& report);

// Hosts with other habits: rounding modes, names that differ only in case, a description that lies
// about its rows.
void CheckHostHabits(const ValidateSubject& subject, Report& report);
// Saved data that ends anywhere, whatever the host's reads past the end give.
void CheckPastEnd(const ValidateSubject& subject, Report& report);

// Texts, saves and dialogs asked from a second and a third thread while a first ticks, works and
// takes MIDI.
void CheckThreads(const ValidateSubject& subject, Report& report);

// Random sequences of host calls with every invariant checked after each, shrunk on failure.
void CheckSequences(const ValidateSubject& subject, const ValidateOptions& options, Report& report);
// The same checks of the one sequence that `bytes` decode to (validate/world/Ops.h), read from
// `file`.
void CheckSequence(const ValidateSubject& subject, const std::vector<std::uint8_t>& bytes,
                   const std::string& file, Report& report);

// A scripted check whose body runs in a group of its own, so that one that ends its process leaves
// the others their verdicts; `describe` names the step a body that ended early was in.
struct CheckPart {
  CheckTitle title;
  void (*body)(const ValidateSubject& subject, Findings& findings);
};
void ReportParts(const ValidateSubject& subject, Report& report,
                 const std::vector<CheckPart>& parts,
                 const std::function<std::string(const CheckPart& part, int step)>& describe);

// "khost validate LIBRARY --seed N --ticks N", to run the same battery again.
std::string RerunLine(const ValidateSubject& subject, const ValidateOptions& options);
// "khost validate LIBRARY --sequence FILE".
std::string SequenceRerunLine(const ValidateSubject& subject, const std::string& file);

}  // namespace khost::validate
