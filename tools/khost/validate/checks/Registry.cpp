// Every check of the battery in its order (ids and order are what users select and read), and the
// run of a stage of them.
#include "validate/checks/Registry.h"

#include "validate/checks/Checks.h"
#include "validate/world/Dialog.h"

namespace khost::validate {

// Built anew on each call, because several titles carry counts taken from the options. Checks that
// share a body must stay next to each other: RunStage compares neighbours only, and an entry put
// between them would make the body run twice.
std::vector<Stage> Battery(const ValidateOptions& options) {
  std::vector<Stage> battery;
  // Six different bodies, hence six runs, though all of them share one function to say what they
  // were doing.
  battery.push_back(
      {"description",
       {
           {{kDescriptionRecord, "description: GetInfo gives the same record on every call"},
            DescriptionRecord,
            false,
            ReadingTheDescription},
           {{kDescriptionCounts,
             "description: the counts agree with the lists and their null terminators"},
            DescriptionCounts,
            false,
            ReadingTheDescription},
           {{kDescriptionTexts,
             "description: names, labels and the command menu are NUL-terminated and printable"},
            DescriptionTexts,
            false,
            ReadingTheDescription},
           {{kDescriptionParams,
             "description: each parameter's range, no-value code and default suit its type"},
            DescriptionParams,
            false,
            ReadingTheDescription},
           {{kDescriptionAttributes, "description: each attribute's default lies within its range"},
            DescriptionAttributes,
            false,
            ReadingTheDescription},
           {{kDescriptionBlocks,
             "description: a new machine's value blocks are its own, apart from each other"},
            DescriptionBlocks,
            false,
            ReadingTheDescription},
       }});
  // Both entries name ManyInstances, so the machines are made and destroyed once, and each finding
  // goes to its check by the id it carries.
  battery.push_back(
      {"instances",
       {
           {{kInstancesLifecycle, "instances: " + std::to_string(kInstances) +
                                      " machines made and destroyed in varied orders, each "
                                      "playing its own target"},
            ManyInstances,
            false,
            DuringInstances},
           {{kInstancesIndependent,
             "instances: a tick into one machine changes nothing observable in another"},
            ManyInstances,
            false,
            DuringInstances},
       }});
  // One run of SavedState answers all three checks. The number of damaged cases depends on the
  // options, the number of round trips does not.
  battery.push_back(
      {"state",
       {
           {{kStateRoundTrip,
             "state: saving, loading and saving again give the same bytes, resolved or not (" +
                 std::to_string(RoundTripCount()) + " assignments)"},
            SavedState,
            false,
            DuringSavedState},
           {{kStateDamaged, "state: " + std::to_string(DamagedCount(options)) +
                                " damaged and truncated saved data load without harm and save as "
                                "two target blocks"},
            SavedState,
            false,
            DuringSavedState},
           {{kStateFresh, "state: after damaged data the song still plays a fresh assignment"},
            SavedState,
            false,
            DuringSavedState},
       }});
  // Entries that leave out the last two fields need no dialog and, if they end early, are
  // described by their title. Reentrant is not marked as opening the dialog although it uses one:
  // it asks DialogAvailable itself and leaves out only its closing step, so its callbacks are
  // tried in either case.
  battery.push_back(
      {"hostile songs",
       {
           {{kTargetsReplaced,
             "targets: a description replaced and freed between ticks is read afresh (the "
             "velocity's range, the value texts, the dialog's labels)"},
            Replaced},
           {{kTargetsCleanedUp,
             "targets: a target removed and cleaned up between ticks is never written again and "
             "is dropped at the next tick, in silence"},
            CleanedUp},
           {{kTargetsRefused,
             "targets: descriptions with trackMax beyond 256 or below 0, counts beyond 4096 or "
             "below 0, or short lists are refused; 256 rows are all reset"},
            Refused},
           {{kInstancesCurrentFails,
             "instances: a machine whose CurrentMachine fails (null, a record without its "
             "pointer) leaves the others playing"},
            FailedCurrent},
           {{kReentryCallbacks, "reentry: " + std::to_string(ReentryCaseCount()) +
                                    " targets calling back from their tick, attributes and texts "
                                    "leave the machine whole and playing"},
            Reentrant,
            false,
            DuringReentry},
       }});
  // All four are marked as opening the dialog, so where there is none this stage consists of skips
  // alone.
  battery.push_back(
      {"dialogs",
       {
           {{kDialogOkInside,
             "dialog: OK pressed inside a tick or work of the same machine (from a target's tick, "
             "from a box's loop) takes effect when that call returns, shows at once, and no box "
             "follows about a target it replaced"},
            OkInside,
            true},
           {{kDialogOkThreads,
             "dialog: OK on one thread while another ticks, plays and shows a box: every step "
             "whole, the new choice played and saved"},
            OkOnAnotherThread,
            true},
           {{kDialogTwoOpen,
             "dialog: with one machine's dialog open, another's dialog changes only its own "
             "machine"},
            TwoDialogs,
            true},
           {{kDialogOksAtOnce,
             "dialog: many dialogs of one machine pressing OK at once, each changing one target, "
             "keep every change, and save, texts and the dialog show them before the machine's "
             "next call"},
            OksAtOnce,
            true},
       }});
  // The first check runs even without a dialog; the other two are then skipped.
  battery.push_back(
      {"threads",
       {
           {{kThreadsTexts,
             "threads: texts and saves asked from a second and a third thread while a first "
             "ticks, works and takes MIDI are each machine's own answer (the same machine's text "
             "on both, two machines' own texts)"},
            TextsAndSaves},
           {{kThreadsFresh,
             "threads: right after a tick that resolved loaded targets, or OK in the dialog, "
             "texts and save show what it did while two other threads ask texts and saves"},
            SeenAtOnce,
            true},
           {{kThreadsDialogs,
             "threads: two machines' dialogs opened on two threads at once, while a third plays, "
             "each change only their own machine"},
            DialogsAtOnce,
            true},
       }});
  battery.push_back(
      {"host habits",
       {
           {{kHostsRounding,
             "hosts: with the audio thread rounding toward zero, upward or downward, every "
             "velocity sent and its text are those of rounding to nearest"},
            Rounded},
           {{kHostsLyingRows,
             "hosts: a target whose trackMax lies keeps its assignment (saved as loaded, "
             "selected in the dialog)"},
            LyingRows},
           {{kHostsRemovedName,
             "hosts: a target removed (the host answering an empty name) is saved as "
             "unassigned, before the next tick and after"},
            RemovedThenSaved},
           {{kHostsCaseNames,
             "hosts: with names that differ only in case (ASCII, cp1252), the exact one wins in "
             "the dialog and OK without a change keeps every target, one the lists lack too"},
            CaseNames,
            true},
       }});
  // RunSequences does the running and reporting for this stage. Its checks are listed for their
  // ids and titles only and have a null body, so they must not reach the grouping in RunStage.
  Stage sequences{"sequences", {}, RunSequences};
  for (const CheckTitle& c : SequenceTitles(options)) sequences.checks.push_back({c});
  battery.push_back(std::move(sequences));
  battery.push_back(
      {"saved data that ends anywhere",
       {
           {{kHostsPastEnd,
             "hosts: saved data that ends anywhere, inside a name too, loads and ends whether "
             "reads past the end give zeros, 0xFF, 0xCD or leave the destination alone"},
            EndsOfData,
            false,
            DuringEndsOfData},
       }});
  return battery;
}

// Neighbouring checks with the same body form a group, which is run once and reported under all
// its titles. In the "state" stage, first is 0 and end moves from 1 to 3, so one run covers three
// checks and the loop is done.
void RunStage(const Stage& stage, const ValidateSubject& subject, const ValidateOptions& options,
              Report& report) {
  // Has to come before the grouping, which would otherwise call the null bodies of such a stage.
  if (stage.report != nullptr) return stage.report(subject, options, report);
  const bool dialog = DialogAvailable(subject);
  const std::vector<Check>& checks = stage.checks;
  for (std::size_t first = 0; first < checks.size();) {
    // Starting one past first makes every group hold at least one check, so the loop always moves
    // on.
    std::size_t end = first + 1;
    while (end < checks.size() && checks[end].body == checks[first].body) ++end;
    // The first check speaks for its group: its dialog mark decides whether the body runs, and its
    // during function and title describe an early end. Checks sharing a body must therefore agree
    // on opensDialog, or one could be both run and skipped.
    const Check& c = checks[first];
    if (dialog || !c.opensDialog) {
      std::vector<CheckTitle> titles;
      for (std::size_t i = first; i < end; ++i) titles.push_back(checks[i].title);
      ReportGroup(
          report, titles, [&](Findings& findings) { c.body(subject, options, findings); },
          [&](int step) {
            // An empty answer, from a check without such a function or for a step that function
            // does not know, falls back to the title of the group's first check.
            std::string during = c.during != nullptr ? c.during(options, step) : std::string();
            return during.empty() ? c.title.title : during;
          });
    }
    // Outside the condition, so that a group left out for want of a dialog is passed over too;
    // inside it, the loop would never end.
    first = end;
  }
  // Goes by single checks and not by groups, so each check left out gets a skip under its own
  // title, even where several share a body.
  for (const Check& c : checks)
    if (!dialog && c.opensDialog) report.Skip(c.title, kNoDialog);
}

}  // namespace khost::validate
