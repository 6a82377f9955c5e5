// Songs a host makes hostile on purpose, each told as one scripted check: a target whose
// description is replaced and freed, or that is removed and cleaned up, between ticks; targets
// whose descriptions must be refused; a second machine whose CurrentMachine fails; and targets
// that call back into the machine from inside its sends.
#include <string>

#include "khost/Library.h"
#include "play/AssignStep.h"
#include "validate/Watchdog.h"
#include "validate/checks/Checks.h"
#include "validate/world/Bench.h"
#include "validate/world/Dialog.h"
#include "validate/world/Reentry.h"

namespace khost::validate {
namespace {

using CallKind = BuiltinMachine::CallKind;
using Action = Callback::Action;

// These ids tie a finding to its title: each is given both to a check's Checker and to its entry
// in Parts, so use the constant in both places and never a retyped string.
const char kReplaced[] = "targets.replaced";
const char kCleanedUp[] = "targets.cleaned-up";
const char kRefused[] = "targets.refused";
const char kCurrentFails[] = "instances.current-fails";
const char kReentry[] = "reentry.callbacks";

// One check's findings, the first few of them, and the harm every check looks for.
class Checker {
 public:
  Checker(Findings& findings, std::string check) : findings_(findings), check_(std::move(check)) {}
  // Counts every finding but passes on the first three only. The count belongs to the Checker, and
  // Refused, FailedCurrent and Reentrant each use one for all their cases, so three findings in
  // early cases hide those of later ones.
  void Add(const std::string& detail) {
    if (n_++ < 3) findings_.Add({check_, -1, detail});
  }
  // Collects what would be wrong in any scenario, whatever was played. Call it after the last call
  // of the scenario and while its Bench still lives. It draws on the same three findings as Add,
  // so the check's own findings come first.
  void Harm(const std::string& during, Bench& bench) {
    for (const std::string& d : bench.GetTargets().GuardDamage()) Add(during + ": " + d);
    for (const std::string& d : bench.GetTargets().Untouched()) Add(during + ": " + d);
    for (const std::string& p : bench.GetSong().Problems()) Add(during + ": the host saw: " + p);
    if (const Machine* nested = bench.GetTargets().NestedSend())
      Add(during + ": a send reached \"" + nested->Name() + "\" from inside another send");
  }
  // Boxes other than the could-not-be-found one (and those `also` lets through) are wrong.
  template <typename Also>
  void Boxes(const std::string& during, Bench& bench, Also also) {
    for (const MessageBoxRecord& box : bench.GetSong().TakeMessageBoxes()) {
      if (!tessary::IsNotFoundBox(box) && !also(box))
        Add(during + " raised " + FormatMessageBox(box));
    }
  }
  // The predicate lets nothing more through, so a could-not-be-found box is the only one
  // tolerated.
  void Boxes(const std::string& during, Bench& bench) {
    Boxes(during, bench, [](const MessageBoxRecord&) { return false; });
  }

 private:
  Findings& findings_;
  std::string check_;
  int n_ = 0;
};

// Reads track parameter 1 in row 0, the row a played step lands in. Offset and type are looked up
// at each call, because Replaced swaps the description between calls. A description with fewer
// than two track parameters makes at(1) throw.
std::int32_t VelocityOf(Machine& target) {
  return LoadValue(target.Builtin()->TrackBlock() + target.Layout().TrackOffset(0, 1),
                   target.Desc().tracks.at(1).type);
}

std::vector<std::uint8_t> OnBoth(const std::string& name) { return Bench::DataFor(name); }

// ---- item: a description replaced and freed between ticks --------------------------------------

void Replaced(const ValidateSubject& subject, Findings& findings) {
  Checker c(findings, kReplaced);
  CallScope scope("hostile songs: a description replaced and freed");
  Bench bench(subject);
  Machine* synth = bench.GetTargets().Add(bench.GetSong(), {"Synth", BuiltinSpec::Synth()});
  Machine* seq = bench.Add("Seq", OnBoth("Synth"), 4);
  if (synth == nullptr || seq == nullptr || !bench.CanPlay())
    return c.Add("could not set up the song");
  // One step is played under the first description, so that anything the machine keeps from it is
  // stale once the loop replaces it.
  bench.PlayStep(*seq, *synth, 81);
  for (int generation : {3, 41, 77}) {
    const std::string at = "after the description of generation " + std::to_string(generation);
    // Each round varies the description left by the round before, so the changes build on one
    // another: generation 41 starts from what generation 3 produced.
    synth->Builtin()->ReplaceDescription(VariedDescription(synth->Builtin()->Desc(), generation));
    // Taken after the replacement, since a reference to the earlier description would dangle. It
    // holds until the next round replaces this one.
    const MachineDesc& now = synth->Builtin()->Desc();
    const int ticks = bench.PlayStep(*seq, *synth, 81);
    const std::int32_t v = VelocityOf(*synth);
    // Both bounds are allowed values: for a range of 1 to 127, the velocities 1 and 127 pass while
    // 0 and 128 are findings. Any tick count but one is a finding too, even with a velocity in
    // range.
    if (ticks != 1 || v < now.tracks[1].lowest || v > now.tracks[1].highest)
      c.Add(at + ", a step of velocity 200 gave " + std::to_string(ticks) +
            " ticks and the velocity " + std::to_string(v) + ", not one within " +
            std::to_string(now.tracks[1].lowest) + " to " + std::to_string(now.tracks[1].highest));
    // Parameter 9 is the note, sent to the target's first global, so its text must equal the one
    // the new description gives for 81. Null is tested first, as comparing a null pointer with a
    // string is undefined.
    const char* note = seq->TextForValue(9, 81);
    const std::string want = BuiltinMachine::TextFor(now.globals[0], 81);
    if (note == nullptr || note != want)
      c.Add(at + ", Note 81 reads \"" + std::string(note ? note : "(null)") + "\", not \"" + want +
            "\"");
    const char* velocity = seq->TextForValue(10, 200);
    // rfind with position 0 tests for a prefix only. The space after the label keeps a longer word
    // that merely begins with it from passing: "Vel 12" matches the label "Vel", "Velocity 12"
    // does not.
    if (velocity == nullptr || std::string(velocity).rfind(now.tracks[1].label + " ", 0) != 0)
      c.Add(at + ", Velocity 200 reads \"" + std::string(velocity ? velocity : "(null)") +
            "\", not a text of " + now.tracks[1].label);
    if (DialogAvailable(subject)) {
      // Only what the dialog shows matters here. It is cancelled so that the next round still
      // plays into the same target.
      AssignChoice cancel;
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

void CleanedUp(const ValidateSubject& subject, Findings& findings) {
  Checker c(findings, kCleanedUp);
  CallScope scope("hostile songs: a target removed and cleaned up");
  Bench bench(subject);
  Machine* synth = bench.GetTargets().Add(bench.GetSong(), {"Synth", BuiltinSpec::Synth()});
  // Not named in the machine's saved data, so it takes no part until the dialog assigns it at the
  // end.
  Machine* probe = bench.GetTargets().Add(bench.GetSong(), ProbePreset());
  Machine* seq = bench.Add("Seq", OnBoth("Synth"), 4);
  if (synth == nullptr || seq == nullptr || probe == nullptr || !bench.CanPlay())
    return c.Add("could not set up the song");
  bench.PlayStep(*seq, *synth, 81);
  // Armed, then the target goes before the step falls due.
  bench.Arm(*seq, 81);
  // The removal comes between arming and the Work calls, so the pending step falls due when its
  // target is already gone.
  bench.GetSong().Remove("Synth", true);
  bench.GetTargets().Freeze(synth);
  // No tick comes between these calls: the machine has had no chance to drop the target yet, and
  // must still leave it alone. The empty tick afterwards is where the drop is expected.
  for (int n : {64, 1000, 4096}) seq->Work(n);
  bench.EmptyTick(*seq);
  seq->Work(1000);
  const std::vector<std::uint8_t> saved = seq->SaveMachineData();
  // Encoding two empty targets gives the exact bytes a machine with nothing assigned should save,
  // so a leftover name or index in either half shows as a difference.
  const std::vector<std::uint8_t> dropped = tessary::EncodeTargets({}, {});
  if (saved != dropped)
    c.Add("once the next tick has run, the machine saves [" + tessary::SavedDataText(saved) +
          "], not [" + tessary::SavedDataText(dropped) + "]");
  c.Boxes("removing and cleaning up", bench);
  c.Harm("removing and cleaning up", bench);
  // And it plays what it is given next.
  if (DialogAvailable(subject)) {
    AssignThroughDialog(*seq, *subject.library, Bench::ChoiceFor(ProbePreset().name));
    // The note is read only if exactly one tick arrived. Both are needed: a tick alone could carry
    // the wrong note.
    if (bench.PlayStep(*seq, *probe, 50) != 1 || Bench::NoteOf(*probe) != 50)
      c.Add("assigned anew through its dialog, the machine did not play into Probe");
  }
}

// ---- item: descriptions to refuse, and 256 rows
// --------------------------------------------------

void Refused(const ValidateSubject& subject, Findings& findings) {
  Checker c(findings, kRefused);
  // Advances only for the presets actually tried, because it is raised after the skip below.
  int step = 0;
  for (const TargetPreset& p : TargetPresets()) {
    // Besides the refused descriptions, one accepted preset is kept: the largest row count, whose
    // rows are inspected after the step.
    if (!p.refused && p.name != "Rows256") continue;
    findings.Step(step++);
    // A named variable declared before the scope, so that the text behind c_str() outlives the
    // CallScope that was given it.
    const std::string label = "hostile songs: playing into " + p.name;
    CallScope scope(label.c_str());
    Bench bench(subject);
    Machine* target = bench.GetTargets().Add(bench.GetSong(), p);
    Machine* seq = bench.Add("Seq", OnBoth(p.name), 4);
    if (target == nullptr || seq == nullptr)
      return c.Add("could not set up the song for " + p.name);
    // The result is not judged. For a refused description the question is only whether the target
    // was harmed, which Harm answers below.
    bench.PlayStep(*seq, *target, 81);
    if (DialogAvailable(subject)) {
      // The second way in: the target was first named by saved data, now it is chosen in the
      // dialog. Both must cope with the same description.
      AssignThroughDialog(*seq, *subject.library, Bench::ChoiceFor(p.name));
      bench.PlayStep(*seq, *target, 82);
    }
    if (p.refused) {
      c.Harm(p.name, bench);
      continue;
    }
    // Every row reset to the no-value codes; row 0 holds the step.
    const std::uint8_t* tracks = target->Builtin()->TrackBlock();
    for (int row = 1; row < 256; ++row)
      if (tracks[target->Layout().TrackOffset(row, 0)] != 0 ||
          tracks[target->Layout().TrackOffset(row, 1)] != 255) {
        // The first bad row ends the scan; otherwise a block left wholly unset would use up the
        // three findings on neighbouring rows.
        c.Add(p.name + ": after a step, row " + std::to_string(row) +
              " does not hold the no-value codes");
        break;
      }
    c.Harm(p.name, bench);
  }
}

// ---- item: a second machine whose CurrentMachine fails
// -------------------------------------------

void FailedCurrent(const ValidateSubject& subject, Findings& findings) {
  Checker c(findings, kCurrentFails);
  const std::pair<CurrentAnswer, const char*> answers[] = {
      {CurrentAnswer::kNull, "null"},
      {CurrentAnswer::kForeignRecord, "a record without its pointer"}};
  for (const auto& [answer, what] : answers) {
    CallScope scope("hostile songs: a CurrentMachine that fails");
    Bench bench(subject);
    Machine* first = bench.GetTargets().Add(bench.GetSong(), {"T1", BuiltinSpec::Synth()});
    Machine* second = bench.GetTargets().Add(bench.GetSong(), {"T2", BuiltinSpec::Synth()});
    Machine* a = bench.Add("A", OnBoth("T1"), 4);
    if (first == nullptr || second == nullptr || a == nullptr)
      return c.Add("could not set up the song");
    // The first machine plays before the second exists, so a later failure can be laid to the
    // second one's arrival.
    bench.PlayStep(*a, *first, 60);
    // The second machine is added through the song itself, because its options must carry the
    // failing CurrentMachine answer.
    MachineOptions options;
    options.savedData = KitImplementation::Framed(OnBoth("T2"));
    options.tracks = 4;
    options.currentMachine = answer;
    Machine* b = bench.GetSong().AddMachine(subject.library, "B", options);
    if (b == nullptr) return c.Add("the second machine could not be made");
    // What the second machine manages to play is left open; only the first one is judged.
    bench.PlayStep(*b, *second, 61);
    // A note other than the earlier 60, so that a value left in T1 from the first step cannot pass
    // for a new one.
    const int ticks = bench.PlayStep(*a, *first, 62);
    if (ticks != 1 || Bench::NoteOf(*first) != 62)
      c.Add(std::string("once a second machine was told ") + what +
            " by CurrentMachine, the first played " + std::to_string(ticks) +
            " steps into its target");
    c.Boxes(what, bench);
    c.Harm(what, bench);
  }
}

// ---- item: targets that call back from inside a send
// ---------------------------------------------

struct ReentryCase {
  // The call into the target during which it calls back; the action is what it then asks of the
  // machine.
  CallKind trigger;
  Action action;
  // Copied unchanged into the Callback; how they are read depends on the action.
  std::int32_t a, b, c;
};

// The words are picked by enumerator value, so both arrays must keep the order of CallKind and
// Action. A new or moved enumerator needs the same change here, or the wrong name is printed or
// the index runs past the end.
std::string Describe(const ReentryCase& r) {
  static const char* const triggers[] = {"ProcessTick", "ApplyAttributes", "TextForValue"};
  static const char* const actions[] = {"work",          "tick",         "a MIDI note",
                                        "SetTrackCount", "StopPlayback", "save",
                                        "TextForValue",  "Assign",       "About..."};
  return std::string(triggers[static_cast<int>(r.trigger)]) + " calling " +
         actions[static_cast<int>(r.action)] + " (" + std::to_string(r.a) + ", " +
         std::to_string(r.b) + ", " + std::to_string(r.c) + ")";
}

// Sixteen actions for each of three triggers, 48 cases. Parts, Run and Reentrant each build the
// list anew and Run finds a case by its position, so the order must be the same every time: step
// 16 is the first ApplyAttributes case.
std::vector<ReentryCase> ReentryCases() {
  std::vector<ReentryCase> out;
  for (CallKind trigger :
       {CallKind::kProcessTick, CallKind::kApplyAttributes, CallKind::kTextForValue}) {
    // A length above the 4096 that CleanedUp works with, followed by zero and a negative one.
    out.push_back({trigger, Action::kWork, 5000, 0, 0});
    out.push_back({trigger, Action::kWork, 0, 0, 0});
    out.push_back({trigger, Action::kWork, -64, 0, 0});
    out.push_back({trigger, Action::kTick, 0, 0, 0});
    out.push_back({trigger, Action::kTick, 255, 0, 0});
    out.push_back({trigger, Action::kMidi, 0, 60, 100});
    // In MIDI a note-on of velocity 0 is a release, so this case lets go of the key that the one
    // before it presses.
    out.push_back({trigger, Action::kMidi, 0, 60, 0});
    // The machine starts with four tracks: this shrinks it while a send is under way, and the next
    // two ask for counts of zero and below.
    out.push_back({trigger, Action::kTracks, 1, 0, 0});
    out.push_back({trigger, Action::kTracks, 0, 0, 0});
    out.push_back({trigger, Action::kTracks, -1, 0, 0});
    out.push_back({trigger, Action::kStop, 0, 0, 0});
    out.push_back({trigger, Action::kSave, 0, 0, 0});
    // The same question the loop in Reentrant asks, so under the TextForValue trigger a text is
    // requested while that very text is being made.
    out.push_back({trigger, Action::kText, 9, 81, 0});
    out.push_back({trigger, Action::kText, 10, 200, 0});
    out.push_back({trigger, Action::kAssign, 1, 0, 0});
    out.push_back({trigger, Action::kAbout, 0, 0, 0});
  }
  return out;
}

void Reentrant(const ValidateSubject& subject, Findings& findings) {
  Checker c(findings, kReentry);
  int step = 0;
  for (const ReentryCase& r : ReentryCases()) {
    findings.Step(step++);
    const std::string what = Describe(r);
    const std::string label = "hostile songs: a target's " + what;
    CallScope scope(label.c_str());
    Bench bench(subject);
    // Declared after the Bench whose targets it uses, and therefore destroyed before it.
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
    // With MIDI channel 1 set, a key on channel 0 plays at once, which gives the MIDI cases
    // something to do inside a send. A machine without attributes goes without.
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
    // Both targets get the callback because the sends are split: the note ticks the first one, the
    // velocity goes to the second as an attribute.
    bench.GetTargets().SetCallback(other, cb);
    {
      Reentry::Scope caller(reentry, *seq);
      // The second note runs on whatever state the first round of callbacks left behind. Results
      // are ignored, since an action may have stopped playback or changed the assignment.
      for (int note : {40, 41}) {
        bench.PlayStep(*seq, *target, note);
        // Asked for so that the TextForValue trigger is reached too.
        seq->TextForValue(9, note);
        seq->TextForValue(10, 200);
      }
    }
    // Read once the scope above has closed, when no further callback can be credited to this
    // machine.
    const Reentry::Seen back = reentry.Take();
    if (back.tooDeep)
      c.Add(what + ": calls back nested deeper than " + std::to_string(Reentry::kMostDepth));
    for (const std::string& p : back.dialogProblems) c.Add(what + ": " + p);
    // An about or assign dialog box is excused only if a callback really opened one; in any other
    // case it counts as a finding.
    c.Boxes(what, bench, [&](const MessageBoxRecord& box) {
      return (back.about && tessary::IsAboutBox(box)) || (back.dialog && tessary::IsDialogBox(box));
    });
    c.Harm(what, bench);
    // Afterwards the machine plays as ever, into whatever it was left assigned to.
    bench.GetTargets().SetCallback(target, std::nullopt);
    bench.GetTargets().SetCallback(other, std::nullopt);
    // Without the dialog the machine cannot be brought to a known assignment, so the closing step
    // is left out.
    if (!DialogAvailable(subject)) continue;
    // The track cases may have left another count, so the four tracks are restored before playing.
    seq->SetTrackCount(4);
    AssignThroughDialog(*seq, *subject.library, Bench::ChoiceFor(ProbePreset().name));
    // 70 differs from the 40 and 41 played above, so an old note in Probe cannot satisfy this.
    if (bench.PlayStep(*seq, *probe, 70) != 1 || Bench::NoteOf(*probe) != 70)
      c.Add(what + ": afterwards, assigned to Probe, the machine did not play a step into it");
  }
}

// Binds each title to the function that carries it out. Titles and Run both build on this list, so
// a check added here appears in both.
std::vector<CheckPart> Parts() {
  return {
      {{kReplaced,
        "targets: a description replaced and freed between ticks is read afresh (the velocity's "
        "range, the value texts, the dialog's labels)"},
       Replaced},
      {{kCleanedUp,
        "targets: a target removed and cleaned up between ticks is never written again and is "
        "dropped at the next tick, in silence"},
       CleanedUp},
      {{kRefused,
        "targets: descriptions with trackMax beyond 256 or below 0, counts beyond 4096 or below 0, "
        "or short lists are refused; 256 rows are all reset"},
       Refused},
      {{kCurrentFails,
        "instances: a machine whose CurrentMachine fails (null, a record without its pointer) "
        "leaves the others playing"},
       FailedCurrent},
      {{kReentry, "reentry: " + std::to_string(ReentryCases().size()) +
                      " targets calling back from their tick, "
                      "attributes and texts leave the machine whole and playing"},
       Reentrant},
  };
}

std::vector<CheckTitle> Titles(const ValidateOptions&) { return TitlesOf(Parts()); }

void Run(const ValidateSubject& subject, const ValidateOptions&, Report& report) {
  const std::vector<ReentryCase> cases = ReentryCases();
  ReportParts(subject, report, Parts(), [&](const CheckPart& p, int step) {
    // The step is the index Reentrant reported, turned back into words. Refused counts steps too,
    // hence the test of the id, and the range test keeps an unset or stray step from indexing the
    // list.
    if (p.title.id == kReentry && step >= 0 && step < static_cast<int>(cases.size()))
      return "a target's " + Describe(cases[static_cast<std::size_t>(step)]);
    // Both returns must have the same type, as the lambda's return type is deduced.
    return p.title.title;
  });
}

}  // namespace

// Stands outside the unnamed namespace so that other files can name it. A const at namespace scope
// is visible to them only if an extern declaration comes before it.
const Group kHostileGroup{"hostile songs", Titles, Run};

}  // namespace khost::validate
