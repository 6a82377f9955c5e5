// Hosts whose habits differ from ours, each told as a scripted check: an audio thread left in
// another rounding mode, machine names that differ only in letter case, a target whose description
// lies about its rows, a removed machine's empty name, and (a stage of its own, last: on Windows a
// load that runs away ends the battery) reads past the end of saved data that give zeros, 0xFF,
// 0xCD or leave the destination alone.
#include <iterator>

#include "khost/Library.h"
#include "play/AssignStep.h"
#include "validate/Rounding.h"
#include "validate/Watchdog.h"
#include "validate/checks/Checker.h"
#include "validate/checks/Checks.h"
#include "validate/world/Bench.h"
#include "validate/world/Dialog.h"

namespace khost::validate {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What a step of each velocity and Vel Mult gives its target, and the machine's Velocity text.
struct Heard {
  std::vector<std::int32_t> velocities;
  std::vector<std::string> texts;
};

constexpr std::int32_t kVelMults[] = {0, 1, 3, 64, 100, 127, 128, 129, 200, 254};

Heard Listen(Bench& bench, Machine& m, Machine& target, const tessary::StepParameters& step) {
  Heard heard;
  const int velocityText = static_cast<int>(m.Desc().globals.size()) + step.velocity;
  bench.GetSong().SetSamplesPerTick(Bench::kSamplesPerTick);
  m.Work(64);
  for (std::int32_t mult : kVelMults)
    for (std::int32_t v = 0; v <= 254; ++v) {
      m.Tick(m.Frame()
                 .Global(step.trigger, 0)
                 .Global(step.velMult, mult)
                 .Track(0, step.note, 81)
                 .Track(0, step.velocity, v));
      m.Work(64);
      heard.velocities.push_back(Bench::VelocityOf(target));
      const char* text = m.Calls().TextForValue(velocityText, v);
      heard.texts.push_back(text ? text : "(null)");
      m.StopPlayback();
    }
  return heard;
}

// What a host's reads past the end of saved data give.
struct PastEnd {
  EndOfData end;
  const char* what;
};
constexpr PastEnd kEnds[] = {{EndOfData::kZeroFill, "zeros"},
                             {EndOfData::kFillFF, "0xFF bytes"},
                             {EndOfData::kFillCD, "0xCD bytes"},
                             {EndOfData::kLeaveUntouched, "the destination left alone"}};

// Saved data cut at every length, names too, each length for every end a host's reads may have.
std::vector<std::pair<std::string, Bytes>> Endings() {
  std::vector<std::pair<std::string, Bytes>> out;
  const Bytes whole = Bench::DataFor("Synth");
  for (std::size_t cut = 0; cut < whole.size(); ++cut)
    out.push_back(
        {"cut after " + std::to_string(cut) + " of " + std::to_string(whole.size()) + " bytes",
         Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut))});
  for (std::size_t length : {1, 127, 128, 129, 5000}) {
    Bytes b{1, 0xFF};
    b.insert(b.end(), length, 'n');
    out.push_back({"ending inside a name of " + std::to_string(length) + " characters", b});
  }
  return out;
}

}  // namespace

// ---- every rounding mode on the audio thread ---------------------------------------------------

void Rounded(const ValidateSubject& subject, const ValidateOptions&, Findings& findings) {
  Checker c(findings, kHostsRounding);
  CallScope scope("hosts: every rounding mode on the audio thread");
  Bench bench(subject);
  Machine* plain = bench.GetTargets().Add(bench.GetSong(), {"Plain", BuiltinSpec::Synth()});
  Machine* odd = bench.GetTargets().Add(bench.GetSong(), {"Odd", BuiltinSpec::Synth()});
  const tessary::StepParameters step = tessary::FindStepParameters(subject.library->Description());
  if (plain == nullptr || odd == nullptr || !step.Complete() || step.velMult < 0)
    return c.Add("could not set up the song");
  // A velocity range of its own, so that the scaling divides unevenly.
  odd->Builtin()->ReplaceDescription(VariedDescription(odd->Builtin()->Desc(), 41));
  for (Machine* target : {plain, odd}) {
    Machine* m = bench.Add("Seq" + target->Name(), Bench::DataFor(target->Name()), 4);
    if (m == nullptr) return c.Add("could not set up the song");
    const Heard nearest = Listen(bench, *m, *target, step);
    for (Rounding mode : kRoundings) {
      if (mode == Rounding::kNearest) continue;
      Heard heard;
      {
        RoundingScope rounding(mode);
        heard = Listen(bench, *m, *target, step);
      }
      int differ = 0;
      std::string first;
      for (std::size_t i = 0; i < nearest.velocities.size(); ++i) {
        if (heard.velocities[i] == nearest.velocities[i] && heard.texts[i] == nearest.texts[i])
          continue;
        if (differ++ == 0)
          first = "velocity " + std::to_string(i % 255) + " at Vel Mult " +
                  std::to_string(kVelMults[i / 255]) + " gave " +
                  std::to_string(heard.velocities[i]) + " (text \"" + heard.texts[i] +
                  "\"), to nearest " + std::to_string(nearest.velocities[i]) + " (\"" +
                  nearest.texts[i] + "\")";
      }
      if (differ > 0)
        c.Add(std::string("rounding ") + RoundingName(mode) + ", into " + target->Name() + ": " +
              std::to_string(differ) + " of " + std::to_string(nearest.velocities.size()) +
              " steps differ from rounding to nearest; " + first);
    }
  }
}

// ---- saved data that ends anywhere, whatever reads past the end give ---------------------------

void EndsOfData(const ValidateSubject& subject, const ValidateOptions&, Findings& findings) {
  Checker c(findings, kHostsPastEnd);
  int step = 0;
  for (const PastEnd& end : kEnds)
    for (const auto& [what, data] : Endings()) {
      findings.Step(step++);
      const std::string at = "saved data " + what + ", reads past the end giving " + end.what;
      CallScope scope(at.c_str());
      Bench bench(subject);
      Machine* synth = bench.GetTargets().Add(bench.GetSong(), {"Synth", BuiltinSpec::Synth()});
      Machine* m = bench.Add("Seq", data, 4, end.end);
      if (m == nullptr || synth == nullptr) {
        c.Add(at + ": the machine could not be made");
        continue;
      }
      bench.PlayStep(*m, *synth, 81);
      tessary::SavedTarget note, velocity;
      const Bytes saved = m->SaveMachineData();
      if (!tessary::DecodeTargets(saved, note, velocity))
        c.Add(at + ": saves [" + tessary::SavedDataText(saved) + "], not two target blocks");
      bench.GetSong().TakeMessageBoxes();
    }
}

// ---- names that differ only in letter case ----------------------------------------------------

void CaseNames(const ValidateSubject& subject, const ValidateOptions&, Findings& findings) {
  Checker c(findings, kHostsCaseNames);
  struct Pair {
    const char* first;  // in the song before the other
    const char* other;  // the machine the targets are on
  };
  // ASCII and cp1252 letters ("é", "É"), each order.
  const Pair pairs[] = {{"synth", "SYNTH"},
                        {"SYNTH", "synth"},
                        {"\xE9t\xE9", "\xC9T\xC9"},
                        {"\xC9T\xC9", "\xE9t\xE9"}};
  int step = 0;
  for (const Pair& p : pairs) {
    findings.Step(step++);
    const std::string at = std::string("with \"") + p.first + "\" and \"" + p.other +
                           "\" in the song, targets on \"" + p.other + "\"";
    CallScope scope(at.c_str());
    Bench bench(subject);
    Machine* first = bench.GetTargets().Add(bench.GetSong(), {p.first, BuiltinSpec::Synth()});
    Machine* other = bench.GetTargets().Add(bench.GetSong(), {p.other, BuiltinSpec::Synth()});
    Machine* m = bench.Add("Seq", Bench::DataFor(p.other), 4);
    if (first == nullptr || other == nullptr || m == nullptr || !bench.CanPlay()) {
      c.Add(at + ": could not set up the song");
      continue;
    }
    const int before = bench.GetTargets().Ticks(first);
    if (bench.PlayStep(*m, *other, 81) != 1 || bench.GetTargets().Ticks(first) != before)
      c.Add(at + ": a step did not reach \"" + p.other + "\" alone");
    // The dialog reopened and OK pressed without a change: the exact name stands.
    AssignChoice unchanged;
    const AssignOutcome outcome = RunAssignStep(*m, *subject.library, unchanged);
    if (outcome.machine != p.other)
      c.Add(at + ": the dialog opened on \"" + outcome.machine + "\"");
    const Bytes saved = m->SaveMachineData();
    if (saved != Bench::DataFor(p.other))
      c.Add(at + ": after OK without a change it saves [" + tessary::SavedDataText(saved) + "]");
    const int firstBefore = bench.GetTargets().Ticks(first);
    if (bench.PlayStep(*m, *other, 81) != 1 || bench.GetTargets().Ticks(first) != firstBefore)
      c.Add(at + ": after OK without a change a step did not reach \"" + p.other + "\" alone");
  }
  // A target that the dialog's lists do not offer (an attribute's, loaded from a song) outlives
  // OK without a change.
  findings.Step(step++);
  Bench bench(subject);
  bench.GetTargets().Add(bench.GetSong(), {"Attrs", BuiltinSpec::WithAttributes()});
  const Bytes attribute =
      tessary::EncodeTargets(tessary::SavedTarget::To("Attrs", tessary::kAttributeTarget, 0),
                             tessary::SavedTarget::To("Attrs", tessary::kTrackTarget, 0));
  Machine* m = bench.Add("Seq", attribute, 4);
  if (m == nullptr) return c.Add("could not set up the song with an attribute target");
  bench.EmptyTick(*m);
  RunAssignStep(*m, *subject.library, AssignChoice{});
  const Bytes saved = m->SaveMachineData();
  if (saved != attribute)
    c.Add("a note target on an attribute, then OK without a change: saves [" +
          tessary::SavedDataText(saved) + "], not [" + tessary::SavedDataText(attribute) + "]");
}

// ---- a description that lies about its rows ----------------------------------------------------

void LyingRows(const ValidateSubject& subject, const ValidateOptions&, Findings& findings) {
  Checker c(findings, kHostsLyingRows);
  int step = 0;
  for (const char* name : {"Rows257", "RowsMax"}) {
    findings.Step(step++);
    const std::string at = std::string("targets on \"") + name + "\", whose trackMax lies";
    CallScope scope(at.c_str());
    Bench bench(subject);
    for (const TargetPreset& p : TargetPresets())
      if (p.name == name) bench.GetTargets().Add(bench.GetSong(), p);
    const Bytes data =
        tessary::EncodeTargets(tessary::SavedTarget::To(name, tessary::kGlobalTarget, 0),
                               tessary::SavedTarget::To(name, tessary::kTrackTarget, 1));
    Machine* m = bench.Add("Seq", data, 4);
    if (m == nullptr || bench.GetSong().Find(name) == nullptr) {
      c.Add(at + ": could not set up the song");
      continue;
    }
    m->Work(64);
    bench.Arm(*m, 81);
    m->Work(64);
    const Bytes saved = m->SaveMachineData();
    if (saved != data)
      c.Add(at + ": after a tick and a step it saves [" + tessary::SavedDataText(saved) +
            "], not what it loaded");
    if (DialogAvailable(subject)) {
      AssignChoice look;
      look.button = AssignChoice::Button::kCancel;
      const AssignOutcome outcome = RunAssignStep(*m, *subject.library, look);
      if (outcome.machine != name) c.Add(at + ": its dialog opened on \"" + outcome.machine + "\"");
    }
    bench.GetSong().TakeMessageBoxes();
  }
}

// ---- a target removed, saved before the next tick ----------------------------------------------

void RemovedThenSaved(const ValidateSubject& subject, const ValidateOptions&, Findings& findings) {
  Checker c(findings, kHostsRemovedName);
  CallScope scope("hosts: a target removed, and the machine saved before its next tick");
  Bench bench(subject);
  Machine* gone = bench.GetTargets().Add(bench.GetSong(), {"Gone", BuiltinSpec::Synth()});
  Machine* m = bench.Add("Seq", Bench::DataFor("Gone"), 4);
  if (gone == nullptr || m == nullptr || !bench.CanPlay())
    return c.Add("could not set up the song");
  bench.PlayStep(*m, *gone, 81);
  // As Buzz does: the removed machine's record stays valid for a while and answers no name.
  bench.GetSong().Remove("Gone");
  gone->AnswerNameAsEmpty(true);
  const Bytes none = tessary::EncodeTargets({}, {});
  const Bytes before = m->SaveMachineData();
  if (before != none)
    c.Add("saved right after its target was removed: [" + tessary::SavedDataText(before) +
          "], not unassigned");
  bench.EmptyTick(*m);
  const Bytes after = m->SaveMachineData();
  if (after != none)
    c.Add("saved after the next tick: [" + tessary::SavedDataText(after) + "], not unassigned");
  bench.GetSong().TakeMessageBoxes();
  if (Machine* again = bench.Add("Again", before, 4)) {
    bench.EmptyTick(*again);
    for (const MessageBoxRecord& box : bench.GetSong().TakeMessageBoxes())
      c.Add("what it saved loads with " + FormatMessageBox(box));
  }
}

std::string DuringEndsOfData(const ValidateOptions&, int step) {
  // A load that never ends is named by its case.
  const std::size_t endings = Endings().size();
  if (step < 0 || step >= static_cast<int>(endings * std::size(kEnds))) return {};
  const auto s = static_cast<std::size_t>(step);
  return "loading saved data " + Endings()[s % endings].first + ", reads past the end giving " +
         kEnds[s / endings].what;
}

}  // namespace khost::validate
