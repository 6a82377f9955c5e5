// A song for the scripted checks: built-in targets, and machines of the library assigned by saved
// data or by their dialog. It plays steps through the parameters the machine takes them from
// (tessary/Tessary.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "khost/Validate.h"
#include "play/AssignStep.h"
#include "tessary/SavedTargets.h"
#include "tessary/Tessary.h"
#include "validate/world/Targets.h"

namespace khost::validate {

class Bench {
 public:
  static constexpr int kSamplesPerTick = 1000;

  explicit Bench(const ValidateSubject& subject);
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  Song& GetSong() { return song_; }
  Targets& GetTargets() { return targets_; }
  bool CanPlay() const { return step_.Complete(); }

  // A machine of the library, host and kit recording off; null when the name is taken.
  Machine* Add(const std::string& name, const std::optional<std::vector<std::uint8_t>>& machineData,
               int tracks, EndOfData end = EndOfData::kZeroFill);

  // Saved data that points the note at `target`'s global 0 and the velocity at its track
  // parameter 1 (a Synth's Note and Velocity).
  static std::vector<std::uint8_t> DataFor(const std::string& target);
  // The same choice in the machine's dialog, then OK (or Cancel).
  static AssignChoice ChoiceFor(const std::string& target, bool ok = true);

  // Arms step 0 of `m` with `note` in it and plays it: a work call (the first one only marks that
  // work has begun, later ones may play what was armed before), a tick with Trigger 0 (which also
  // resolves loaded targets), a work call in which step 0 falls due, and StopPlayback. Returns how
  // many ticks `target` received in that last work call.
  int PlayStep(Machine& m, Machine& target, int note);

  // A tick with Trigger 0 and `note` at step 0 (velocity 200): playback armed, nothing played.
  void Arm(Machine& m, int note);

  // Ticks every value at its no-value code.
  void EmptyTick(Machine& m);

  // What a target's Note (global 0) holds now.
  static std::int32_t NoteOf(Machine& target);
  // What a target's Velocity (track parameter 1, row 0) holds now.
  static std::int32_t VelocityOf(Machine& target);

 private:
  ValidateSubject subject_;
  Song song_{kSamplesPerTick};
  Targets targets_;
  tessary::StepParameters step_;
};

}  // namespace khost::validate
