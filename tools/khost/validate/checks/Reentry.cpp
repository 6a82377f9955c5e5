// Targets that call back into the machine from inside its sends, each way a host's machine may:
// from its tick, its attributes and its texts, with work, ticks, MIDI, track counts, saves, texts,
// the dialog and the About box.
#include <string>

#include "khost/Library.h"
#include "validate/Watchdog.h"
#include "validate/checks/Checker.h"
#include "validate/checks/Checks.h"
#include "validate/world/Bench.h"
#include "validate/world/Dialog.h"
#include "validate/world/Reentry.h"

namespace khost::validate {
namespace {

using CallKind = BuiltinMachine::CallKind;
using Action = Callback::Action;

// The meaning of a, b and c depends on the action, and numbers that an action has no use for are
// given as 0. Reentrant copies all three into the Callback unchanged.
struct ReentryCase {
  CallKind trigger;
  Action action;
  std::int32_t a, b, c;
};

// The enum values index the two word lists directly, with no bounds check, so the lists must keep
// the order of CallKind and Action and gain a word with each new value used here. The case
// {kProcessTick, kWork, 5000, 0, 0} reads "ProcessTick calling work (5000, 0, 0)".
std::string Describe(const ReentryCase& r) {
  static const char* const triggers[] = {"ProcessTick", "ApplyAttributes", "TextForValue"};
  static const char* const actions[] = {"work",          "tick",         "a MIDI note",
                                        "SetTrackCount", "StopPlayback", "save",
                                        "TextForValue",  "Assign",       "About..."};
  return std::string(triggers[static_cast<int>(r.trigger)]) + " calling " +
         actions[static_cast<int>(r.action)] + " (" + std::to_string(r.a) + ", " +
         std::to_string(r.b) + ", " + std::to_string(r.c) + ")";
}

// The same 16 calls for each of three triggers, 48 cases in all. The position in this list is the
// step number: step 17 is the second trigger with its second call, ApplyAttributes calling work
// with 0.
std::vector<ReentryCase> ReentryCases() {
  std::vector<ReentryCase> out;
  for (CallKind trigger :
       {CallKind::kProcessTick, CallKind::kApplyAttributes, CallKind::kTextForValue}) {
    out.push_back({trigger, Action::kWork, 5000, 0, 0});
    out.push_back({trigger, Action::kWork, 0, 0, 0});
    out.push_back({trigger, Action::kWork, -64, 0, 0});
    out.push_back({trigger, Action::kTick, 0, 0, 0});
    out.push_back({trigger, Action::kTick, 255, 0, 0});
    out.push_back({trigger, Action::kMidi, 0, 60, 100});
    out.push_back({trigger, Action::kMidi, 0, 60, 0});
    out.push_back({trigger, Action::kTracks, 1, 0, 0});
    out.push_back({trigger, Action::kTracks, 0, 0, 0});
    out.push_back({trigger, Action::kTracks, -1, 0, 0});
    out.push_back({trigger, Action::kStop, 0, 0, 0});
    out.push_back({trigger, Action::kSave, 0, 0, 0});
    out.push_back({trigger, Action::kText, 9, 81, 0});
    out.push_back({trigger, Action::kText, 10, 200, 0});
    out.push_back({trigger, Action::kAssign, 1, 0, 0});
    out.push_back({trigger, Action::kAbout, 0, 0, 0});
  }
  return out;
}

}  // namespace

std::size_t ReentryCaseCount() { return ReentryCases().size(); }

// Rebuilds the list and looks the step up, which holds only while ReentryCases gives the same
// order on every call. A step outside the list gives an empty text, for which RunStage puts the
// check's title.
std::string DuringReentry(const ValidateOptions&, int step) {
  const std::vector<ReentryCase> cases = ReentryCases();
  if (step < 0 || step >= static_cast<int>(cases.size())) return {};
  return "a target's " + Describe(cases[static_cast<std::size_t>(step)]);
}

// Each case gets a song of its own, so nothing a callback leaves behind reaches the next case. A
// song that cannot be set up ends the whole check, not just its case.
void Reentrant(const ValidateSubject& subject, const ValidateOptions&, Findings& findings) {
  Checker c(findings, kReentryCallbacks);
  int step = 0;
  for (const ReentryCase& r : ReentryCases()) {
    // Named before anything is built, so that a run ending early is put down to this case and not
    // the one before.
    findings.Step(step++);
    const std::string what = Describe(r);
    const std::string label = "hostile songs: a target's " + what;
    CallScope scope(label.c_str());
    Bench bench(subject);
    // Declared after the bench, and so destroyed before it, while the targets it refers to still
    // exist.
    Reentry reentry(subject, bench.GetTargets());
    // Note into one target's global, velocity into another's attribute: a tick and an
    // attributes call at every step.
    Machine* target =
        bench.GetTargets().Add(bench.GetSong(), {"Attrs", BuiltinSpec::WithAttributes()});
    Machine* other =
        bench.GetTargets().Add(bench.GetSong(), {"Attrs2", BuiltinSpec::WithAttributes()});
    Machine* probe = bench.GetTargets().Add(bench.GetSong(), ProbePreset());
    Machine* seq = bench.Add(
        "Seq",
        tessary::EncodeTargets(tessary::SavedTarget::To("Attrs", tessary::kGlobalTarget, 0),
                               tessary::SavedTarget::To("Attrs2", tessary::kAttributeTarget, 1)),
        4);
    if (target == nullptr || other == nullptr || probe == nullptr || seq == nullptr ||
        !bench.CanPlay())
      return c.Add("could not set up the song");
    // With the MIDI channel at 1, a note on channel 0 is one the machine takes, which the kMidi
    // cases need.
    if (!seq->Desc().attributes.empty()) seq->SetAttribute(0, 1);
    Callback cb;
    cb.trigger = r.trigger;
    cb.action = r.action;
    cb.a = r.a;
    cb.b = r.b;
    cb.c = r.c;
    cb.machine = ProbePreset().name;
    cb.note = tessary::EntryStart('G', 0);
    cb.velocity = tessary::EntryStart('T', 1);
    cb.fires = 3;
    bench.GetTargets().SetCallback(target, cb);
    bench.GetTargets().SetCallback(other, cb);
    {
      // The scope closes before Take is called, so what is collected covers both steps and their
      // texts.
      Reentry::Scope caller(reentry, *seq);
      for (int note : {40, 41}) {
        // The result is left unchecked on purpose: a callback may have stopped playback, changed
        // the tracks or reassigned the machine. Only the step into Probe at the end must succeed.
        bench.PlayStep(*seq, *target, note);
        seq->TextForValue(9, note);
        seq->TextForValue(10, 200);
      }
    }
    const Reentry::Seen back = reentry.Take();
    if (back.tooDeep)
      c.Add(what + ": calls back nested deeper than " + std::to_string(Reentry::kMostDepth));
    for (const std::string& p : back.dialogProblems) c.Add(what + ": " + p);
    // An About box or a dialog box is excused only if a callback really opened one in this case;
    // other boxes are findings.
    c.Boxes(what, bench, [&](const MessageBoxRecord& box) {
      return (back.about && tessary::IsAboutBox(box)) || (back.dialog && tessary::IsDialogBox(box));
    });
    c.Harm(what, bench);
    // Afterwards the machine plays as ever, into whatever it was left assigned to.
    bench.GetTargets().SetCallback(target, std::nullopt);
    bench.GetTargets().SetCallback(other, std::nullopt);
    // Without a dialog the machine cannot be moved to Probe, so the case ends here, its boxes and
    // harm already checked.
    if (!DialogAvailable(subject)) continue;
    // The kTracks cases ask for 1, 0 or -1 tracks, so the count is put back before the machine has
    // to play again.
    seq->SetTrackCount(4);
    AssignThroughDialog(*seq, *subject.library, Bench::ChoiceFor(ProbePreset().name));
    if (bench.PlayStep(*seq, *probe, 70) != 1 || Bench::NoteOf(*probe) != 70)
      c.Add(what + ": afterwards, assigned to Probe, the machine did not play a step into it");
  }
}

}  // namespace khost::validate
