// Targets a hostile song changes between ticks, each told as one scripted check: a description
// replaced and freed, a target removed and cleaned up, and descriptions the machine must refuse.
#include <string>

#include "khost/Library.h"
#include "play/AssignStep.h"
#include "validate/Watchdog.h"
#include "validate/checks/Checker.h"
#include "validate/checks/Checks.h"
#include "validate/world/Bench.h"
#include "validate/world/Dialog.h"

namespace khost::validate {

// ---- item: a description replaced and freed between ticks --------------------------------------

void Replaced(const ValidateSubject& subject, const ValidateOptions&, Findings& findings) {
  // The machine is loaded once and never reassigned: after each replacement it must play, give
  // texts and fill its dialog from the description now in force.
  Checker c(findings, kTargetsReplaced);
  CallScope scope("hostile songs: a description replaced and freed");
  Bench bench(subject);
  Machine* synth = bench.GetTargets().Add(bench.GetSong(), {"Synth", BuiltinSpec::Synth()});
  Machine* seq = bench.Add("Seq", Bench::DataFor("Synth"), 4);
  if (synth == nullptr || seq == nullptr || !bench.CanPlay())
    return c.Add("could not set up the song");
  // A step on the first description, so that the machine has used what the loop then takes away.
  bench.PlayStep(*seq, *synth, 81);
  for (int generation : {3, 41, 77}) {
    const std::string at = "after the description of generation " + std::to_string(generation);
    // Each generation varies the description before it, so the changes build on one another over
    // the three rounds.
    synth->Builtin()->ReplaceDescription(VariedDescription(synth->Builtin()->Desc(), generation));
    // Bound only after the replacement, and out of use before the next one frees what it refers
    // to.
    const MachineDesc& now = synth->Builtin()->Desc();
    const int ticks = bench.PlayStep(*seq, *synth, 81);
    const std::int32_t v = Bench::VelocityOf(*synth);
    // The exact scaling of 200 is not checked, only that the result lies in the new range; limits
    // kept from an earlier description could put it outside.
    if (ticks != 1 || v < now.tracks[1].lowest || v > now.tracks[1].highest)
      c.Add(at + ", a step of velocity 200 gave " + std::to_string(ticks) +
            " ticks and the velocity " + std::to_string(v) + ", not one within " +
            std::to_string(now.tracks[1].lowest) + " to " + std::to_string(now.tracks[1].highest));
    // Positions count the globals first and then the track columns: 9 is Note and 10 is Velocity.
    const char* note = seq->TextForValue(9, 81);
    const std::string want = BuiltinMachine::TextFor(now.globals[0], 81);
    if (note == nullptr || note != want)
      c.Add(at + ", Note 81 reads \"" + std::string(note ? note : "(null)") + "\", not \"" + want +
            "\"");
    const char* velocity = seq->TextForValue(10, 200);
    // rfind from position 0 tests for a prefix. The space keeps out a longer word that merely
    // begins with the label.
    if (velocity == nullptr || std::string(velocity).rfind(now.tracks[1].label + " ", 0) != 0)
      c.Add(at + ", Velocity 200 reads \"" + std::string(velocity ? velocity : "(null)") +
            "\", not a text of " + now.tracks[1].label);
    if (DialogAvailable(subject)) {
      AssignChoice cancel;
      // Cancelling leaves the assignment alone, so the dialog is opened just for the text it
      // shows, and the next round still plays into Synth.
      cancel.button = AssignChoice::Button::kCancel;
      const AssignOutcome shown = RunAssignStep(*seq, *subject.library, cancel);
      for (const std::string& label : {now.globals[0].label, now.tracks[1].label})
        if (shown.info.find(label) == std::string::npos)
          c.Add(at + ", the dialog shows \"" + shown.info + "\", without the label " + label);
    }
  }
  c.Boxes("the song", bench);
  c.Harm("the song", bench);
}

// ---- item: a target removed and cleaned up between ticks ----------------------------------------

void CleanedUp(const ValidateSubject& subject, const ValidateOptions&, Findings& findings) {
  Checker c(findings, kTargetsCleanedUp);
  CallScope scope("hostile songs: a target removed and cleaned up");
  Bench bench(subject);
  Machine* synth = bench.GetTargets().Add(bench.GetSong(), {"Synth", BuiltinSpec::Synth()});
  Machine* probe = bench.GetTargets().Add(bench.GetSong(), ProbePreset());
  Machine* seq = bench.Add("Seq", Bench::DataFor("Synth"), 4);
  if (synth == nullptr || seq == nullptr || probe == nullptr || !bench.CanPlay())
    return c.Add("could not set up the song");
  bench.PlayStep(*seq, *synth, 81);
  // Armed, then the target goes before the step falls due.
  bench.Arm(*seq, 81);
  bench.GetSong().Remove("Synth", true);
  bench.GetTargets().Freeze(synth);
  // No tick runs between the removal and these calls, so the machine must get through 5160 samples
  // with a step armed for a target that is gone.
  for (int n : {64, 1000, 4096}) seq->Work(n);
  bench.EmptyTick(*seq);
  seq->Work(1000);
  const std::vector<std::uint8_t> saved = seq->SaveMachineData();
  // The assignment must be dropped, not merely unresolved: data still naming Synth could bind to a
  // later machine of that name.
  const std::vector<std::uint8_t> dropped = tessary::EncodeTargets({}, {});
  if (saved != dropped)
    c.Add("once the next tick has run, the machine saves [" + tessary::SavedDataText(saved) +
          "], not [" + tessary::SavedDataText(dropped) + "]");
  c.Boxes("removing and cleaning up", bench);
  c.Harm("removing and cleaning up", bench);
  // And it plays what it is given next.
  if (DialogAvailable(subject)) {
    // The outcome of the dialog is not looked at here; the played note tells whether the choice
    // took. 50 differs from the 81 used before.
    AssignThroughDialog(*seq, *subject.library, Bench::ChoiceFor(ProbePreset().name));
    if (bench.PlayStep(*seq, *probe, 50) != 1 || Bench::NoteOf(*probe) != 50)
      c.Add("assigned anew through its dialog, the machine did not play into Probe");
  }
}

// ---- item: descriptions to refuse, and 256 rows
// --------------------------------------------------

void Refused(const ValidateSubject& subject, const ValidateOptions&, Findings& findings) {
  Checker c(findings, kTargetsRefused);
  int step = 0;
  for (const TargetPreset& p : TargetPresets()) {
    if (!p.refused && p.name != "Rows256") continue;
    // Only the chosen presets are counted, so steps run without gaps and are not positions in
    // TargetPresets.
    findings.Step(step++);
    // Declared before the scope, so that the text outlives the scope given its pointer.
    const std::string label = "hostile songs: playing into " + p.name;
    CallScope scope(label.c_str());
    Bench bench(subject);
    Machine* target = bench.GetTargets().Add(bench.GetSong(), p);
    Machine* seq = bench.Add("Seq", Bench::DataFor(p.name), 4);
    if (target == nullptr || seq == nullptr)
      return c.Add("could not set up the song for " + p.name);
    // Both ways to an assignment are tried, loaded data here and the dialog below. The ticks
    // played are not judged: for a refused target, harm is the only measure.
    bench.PlayStep(*seq, *target, 81);
    if (DialogAvailable(subject)) {
      AssignThroughDialog(*seq, *subject.library, Bench::ChoiceFor(p.name));
      bench.PlayStep(*seq, *target, 82);
    }
    if (p.refused) {
      c.Harm(p.name, bench);
      continue;
    }
    // Every row reset to the no-value codes; row 0 holds the step.
    const std::uint8_t* tracks = target->Builtin()->TrackBlock();
    // The first column must read 0 and the second 255. A row left unwritten could hand the target
    // old or stray values as notes.
    for (int row = 1; row < 256; ++row)
      if (tracks[target->Layout().TrackOffset(row, 0)] != 0 ||
          tracks[target->Layout().TrackOffset(row, 1)] != 255) {
        c.Add(p.name + ": after a step, row " + std::to_string(row) +
              " does not hold the no-value codes");
        // The first bad row is enough; going on could add up to 254 more findings of the same
        // kind.
        break;
      }
    c.Harm(p.name, bench);
  }
}

}  // namespace khost::validate
