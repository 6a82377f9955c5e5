#include "validate/world/Bench.h"

#include "khost/Library.h"

namespace khost::validate {

// The lookup reads the subject_ member, so subject_ must stay declared before step_.
Bench::Bench(const ValidateSubject& subject)
    : subject_(subject), step_(tessary::FindStepParameters(subject_.library->Description())) {}

Machine* Bench::Add(const std::string& name,
                    const std::optional<std::vector<std::uint8_t>>& machineData, int tracks,
                    EndOfData end) {
  MachineOptions options;
  // Absent data leaves the option at its default, while an empty vector is still framed and passed
  // on.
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
  return tessary::EncodeTargets(tessary::SavedTarget::To(target, tessary::kGlobalTarget, 0),
                                tessary::SavedTarget::To(target, tessary::kTrackTarget, 1));
}

AssignChoice Bench::ChoiceFor(const std::string& target, bool ok) {
  return AssignChoice::Pressing(target, tessary::EntryStart('G', 0), tessary::EntryStart('T', 1),
                                ok);
}

void Bench::EmptyTick(Machine& m) { m.Tick(m.Frame()); }

void Bench::Arm(Machine& m, int note) {
  if (CanPlay())
    m.Tick(m.Frame()
               .Global(step_.trigger, 0)
               .Track(0, step_.note, note)
               .Track(0, step_.velocity, 200));
}

int Bench::PlayStep(Machine& m, Machine& target, int note) {
  if (!CanPlay()) return 0;
  song_.SetSamplesPerTick(kSamplesPerTick);
  m.Work(64);
  Arm(m, note);
  // Counted after arming, so ticks the target got earlier, even during the first work call, stay
  // out: 3 before and 4 after returns 1.
  const int before = targets_.Ticks(&target);
  m.Work(64);
  const int ticks = targets_.Ticks(&target) - before;
  m.StopPlayback();
  return ticks;
}

std::int32_t Bench::NoteOf(Machine& target) {
  return LoadValue(target.Builtin()->GlobalBlock(), target.Desc().globals.at(0).type);
}

std::int32_t Bench::VelocityOf(Machine& target) {
  return LoadValue(target.Builtin()->TrackBlock() + target.Layout().TrackOffset(0, 1),
                   target.Desc().tracks.at(1).type);
}

}  // namespace khost::validate
