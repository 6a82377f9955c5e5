// The battery's groups of checks, one file each, each printing its lines into the report.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "khost/Validate.h"
#include "validate/Report.h"
#include "validate/Rng.h"

namespace khost::validate {

// A group of checks: the checks it reports, in their order and with the titles `options` give,
// and the run that reports them (leaving out the work of checks the report does not select).
struct Group {
  const char* name;  // for the progress lines
  std::vector<CheckTitle> (*checks)(const ValidateOptions& options);
  void (*run)(const ValidateSubject& subject, const ValidateOptions& options, Report& report);
};

// Why a check that opens the dialog is skipped.
inline constexpr char kNoDialog[] = "the library has no dialog this host can drive";

// The machine description: its record, counts and lists, texts, types, ranges and defaults, and
// the value blocks of a new machine.
extern const Group kDescriptionGroup;

// Many machines at once, made and destroyed in varied orders, each keeping its own state.
extern const Group kInstancesGroup;

// Saved data: the round trip, and damaged or truncated data of every kind.
extern const Group kSavedStateGroup;

// Hostile songs told as scripts: descriptions replaced and freed, targets removed and cleaned up,
// descriptions to refuse, a CurrentMachine that fails, targets that call back.
extern const Group kHostileGroup;

// The dialog against a host that does not wait: OK inside a call of the machine, on another
// thread while it plays, and two dialogs open at once.
extern const Group kDialogsGroup;

// Hosts with other habits: rounding modes, names that differ only in case, a description that lies
// about its rows.
extern const Group kHabitsGroup;
// Saved data that ends anywhere, whatever the host's reads past the end give.
extern const Group kPastEndGroup;

// Texts, saves and dialogs asked from a second and a third thread while a first ticks, works and
// takes MIDI.
extern const Group kThreadsGroup;

// Random sequences of host calls with every invariant checked after each, shrunk on failure.
extern const Group kSequencesGroup;
// The same checks of the one sequence that `bytes` decode to (validate/world/Ops.h), read from
// `file`.
void CheckSequence(const ValidateSubject& subject, const std::vector<std::uint8_t>& bytes,
                   const std::string& file, Report& report);

// A scripted check whose body runs in a group of its own, so that one that ends its process leaves
// the others their verdicts; `describe` names the step a body that ended early was in.
struct CheckPart {
  CheckTitle title;
  void (*body)(const ValidateSubject& subject, Findings& findings);
  bool opensDialog = false;
};
std::vector<CheckTitle> TitlesOf(const std::vector<CheckPart>& parts);
// Each selected part in turn; where the library has no dialog this host can drive, those that open
// it are skipped, after the others ran.
void ReportParts(const ValidateSubject& subject, Report& report,
                 const std::vector<CheckPart>& parts,
                 const std::function<std::string(const CheckPart& part, int step)>& describe);

// "khost validate LIBRARY --seed N --ticks N", to run the same battery again.
std::string RerunLine(const ValidateSubject& subject, const ValidateOptions& options);
// "khost validate LIBRARY --sequence FILE".
std::string SequenceRerunLine(const ValidateSubject& subject, const std::string& file);

}  // namespace khost::validate
