/*
 * Sets up a song around the machine under test and plays single steps in it, so that checks can
 * count what reaches a target. The constructor looks up Trigger, Note and Velocity by label; Arm
 * and PlayStep use these positions and do nothing when CanPlay() is false.
 */
#include "khost/ValidateBench.h"

#include "khost/Library.h"

namespace khost::validate {
namespace {

int IndexOf(const std::vector<ParamDesc>& params, const char* label) {
  for (std::size_t i = 0; i < params.size(); ++i)
    if (params[i].label == label) return static_cast<int>(i);
  return -1;
}

}  // namespace

Bench::Bench(const ValidateSubject& subject) : subject_(subject) {
  const MachineDesc& d = subject_.library->Description();
  trigger_ = IndexOf(d.globals, "Trigger");
  note_ = IndexOf(d.tracks, "Note");
  velocity_ = IndexOf(d.tracks, "Velocity");
}

Machine* Bench::Add(const std::string& name, const std::optional<std::vector<std::uint8_t>>& machineData,
                    int tracks, EndOfData end) {
  MachineOptions options;
  if (machineData) options.savedData = KitImplementation::Framed(*machineData);
  options.endOfData = end;
  options.tracks = tracks;
  Machine* m = song_.AddMachine(subject_.library, name, options);
  if (m != nullptr) {
    m->Host().SetRecording(false);
    m->Kit().SetRecording(false);
  }
  return m;
}

std::vector<std::uint8_t> Bench::DataFor(const std::string& target) {
  // The note goes to the target's global parameter 0, which NoteOf reads back, and the velocity to
  // its track parameter 1.
  return EncodeTargets(SavedTarget::To(target, kGlobalTarget, 0), SavedTarget::To(target, kTrackTarget, 1));
}

void Bench::EmptyTick(Machine& m) { m.Tick(m.Frame()); }

void Bench::Arm(Machine& m, int note) {
  if (CanPlay()) m.Tick(m.Frame().Global(trigger_, 0).Track(0, note_, note).Track(0, velocity_, 200));
}

int Bench::PlayStep(Machine& m, Machine& target, int note) {
  if (!CanPlay()) return 0;
  song_.SetSamplesPerTick(kSamplesPerTick);
  // StepFollower has the first Work call play nothing; spending it here leaves the block after Arm
  // free to play the step.
  m.Work(64);
  Arm(m, note);
  // Read after Arm, so the result covers the second block alone.
  const int before = targets_.Ticks(&target);
  m.Work(64);
  const int ticks = targets_.Ticks(&target) - before;
  m.StopPlayback();
  return ticks;
}

std::int32_t Bench::NoteOf(Machine& target) {
  return LoadValue(target.Builtin()->GlobalBlock(), target.Desc().globals.at(0).type);
}

}  // namespace khost::validate
