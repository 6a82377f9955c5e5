// The battery's checks by scope, a file each, named as the scope before their ids' dot: the ids
// their findings carry and the bodies the registry (Registry.cpp) runs. A body reports into its
// findings, each naming the check by id; checks that share a body take its findings by id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "khost/Validate.h"
#include "validate/Isolation.h"
#include "validate/Report.h"
#include "validate/Rng.h"

namespace khost::validate {

// Why a check that opens the dialog is skipped.
inline constexpr char kNoDialog[] = "the library has no dialog this host can drive";

// ---- description (Description.cpp): the record GetInfo returns, read straight ------------------

inline constexpr char kDescriptionRecord[] = "description.record";
inline constexpr char kDescriptionCounts[] = "description.counts";
inline constexpr char kDescriptionTexts[] = "description.texts";
inline constexpr char kDescriptionParams[] = "description.params";
inline constexpr char kDescriptionAttributes[] = "description.attributes";
inline constexpr char kDescriptionBlocks[] = "description.blocks";
void DescriptionRecord(const ValidateSubject& subject, const ValidateOptions&, Findings& findings);
void DescriptionCounts(const ValidateSubject& subject, const ValidateOptions&, Findings& findings);
void DescriptionTexts(const ValidateSubject& subject, const ValidateOptions&, Findings& findings);
void DescriptionParams(const ValidateSubject& subject, const ValidateOptions&, Findings& findings);
void DescriptionAttributes(const ValidateSubject& subject, const ValidateOptions&,
                           Findings& findings);
void DescriptionBlocks(const ValidateSubject& subject, const ValidateOptions&, Findings& findings);
// "reading the record", ... for the step a description check ended early in.
std::string ReadingTheDescription(const ValidateOptions&, int step);

// ---- instances (Instances.cpp): many machines at once -------------------------------------------

inline constexpr int kInstances = 32;
inline constexpr char kInstancesLifecycle[] = "instances.lifecycle";
inline constexpr char kInstancesIndependent[] = "instances.independent";
inline constexpr char kInstancesCurrentFails[] = "instances.current-fails";
// kInstances machines made, played and destroyed in varied orders: both checks' findings.
void ManyInstances(const ValidateSubject& subject, const ValidateOptions& options,
                   Findings& findings);
std::string DuringInstances(const ValidateOptions&, int step);
void FailedCurrent(const ValidateSubject& subject, const ValidateOptions&, Findings& findings);

// ---- state (State.cpp): saved data, round trips and damage --------------------------------------

inline constexpr char kStateRoundTrip[] = "state.round-trip";
inline constexpr char kStateDamaged[] = "state.damaged";
inline constexpr char kStateFresh[] = "state.fresh";
std::size_t RoundTripCount();
int DamagedCount(const ValidateOptions& options);
// The round trips, then the damaged data: the three checks' findings.
void SavedState(const ValidateSubject& subject, const ValidateOptions& options, Findings& findings);
std::string DuringSavedState(const ValidateOptions& options, int step);

// ---- targets (Targets.cpp): targets a hostile song changes between ticks ------------------------

inline constexpr char kTargetsReplaced[] = "targets.replaced";
inline constexpr char kTargetsCleanedUp[] = "targets.cleaned-up";
inline constexpr char kTargetsRefused[] = "targets.refused";
void Replaced(const ValidateSubject& subject, const ValidateOptions&, Findings& findings);
void CleanedUp(const ValidateSubject& subject, const ValidateOptions&, Findings& findings);
void Refused(const ValidateSubject& subject, const ValidateOptions&, Findings& findings);

// ---- reentry (Reentry.cpp): targets that call back from inside a send ---------------------------

inline constexpr char kReentryCallbacks[] = "reentry.callbacks";
std::size_t ReentryCaseCount();
void Reentrant(const ValidateSubject& subject, const ValidateOptions&, Findings& findings);
std::string DuringReentry(const ValidateOptions&, int step);

// ---- dialog (Dialog.cpp): the dialog against a host that does not wait --------------------------

inline constexpr char kDialogOkInside[] = "dialog.ok-inside";
inline constexpr char kDialogOkThreads[] = "dialog.ok-threads";
inline constexpr char kDialogTwoOpen[] = "dialog.two-open";
inline constexpr char kDialogOksAtOnce[] = "dialog.oks-at-once";
void OkInside(const ValidateSubject& subject, const ValidateOptions&, Findings& findings);
void OkOnAnotherThread(const ValidateSubject& subject, const ValidateOptions&, Findings& findings);
void TwoDialogs(const ValidateSubject& subject, const ValidateOptions&, Findings& findings);
void OksAtOnce(const ValidateSubject& subject, const ValidateOptions&, Findings& findings);

// ---- threads (Threads.cpp): texts, saves and dialogs from other threads -------------------------

inline constexpr char kThreadsTexts[] = "threads.texts";
inline constexpr char kThreadsFresh[] = "threads.fresh";
inline constexpr char kThreadsDialogs[] = "threads.dialogs";
void TextsAndSaves(const ValidateSubject& subject, const ValidateOptions&, Findings& findings);
void SeenAtOnce(const ValidateSubject& subject, const ValidateOptions&, Findings& findings);
void DialogsAtOnce(const ValidateSubject& subject, const ValidateOptions&, Findings& findings);

// ---- hosts (Hosts.cpp): hosts with other habits
// --------------------------------------------------

inline constexpr char kHostsRounding[] = "hosts.rounding";
inline constexpr char kHostsLyingRows[] = "hosts.lying-rows";
inline constexpr char kHostsRemovedName[] = "hosts.removed-name";
inline constexpr char kHostsCaseNames[] = "hosts.case-names";
inline constexpr char kHostsPastEnd[] = "hosts.past-end";
void Rounded(const ValidateSubject& subject, const ValidateOptions&, Findings& findings);
void LyingRows(const ValidateSubject& subject, const ValidateOptions&, Findings& findings);
void RemovedThenSaved(const ValidateSubject& subject, const ValidateOptions&, Findings& findings);
void CaseNames(const ValidateSubject& subject, const ValidateOptions&, Findings& findings);
void EndsOfData(const ValidateSubject& subject, const ValidateOptions&, Findings& findings);
std::string DuringEndsOfData(const ValidateOptions&, int step);

// ---- sequences (Sequences.cpp): random host calls with every invariant checked ------------------

// The checks a run of sequences reports, in their order, with the titles `options` give.
std::vector<CheckTitle> SequenceTitles(const ValidateOptions& options);
// Draws the sequences from the seed, runs each isolated and reports every sequence check.
void RunSequences(const ValidateSubject& subject, const ValidateOptions& options, Report& report);
// The same checks of the one sequence that `bytes` decode to (validate/world/Ops.h), read from
// `file`.
void CheckSequence(const ValidateSubject& subject, const std::vector<std::uint8_t>& bytes,
                   const std::string& file, Report& report);

// "khost validate LIBRARY --seed N --ticks N", to run the same battery again.
std::string RerunLine(const ValidateSubject& subject, const ValidateOptions& options);
// "khost validate LIBRARY --sequence FILE".
std::string SequenceRerunLine(const ValidateSubject& subject, const std::string& file);

}  // namespace khost::validate
