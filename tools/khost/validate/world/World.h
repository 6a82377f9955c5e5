// A song for the sequence checks: the library's machines (added by the operations), the built-in
// targets of validate/world/Targets.h and "Probe". Every operation runs inside the watchdog's bound
// and a message box capture, and is followed by the checks of every invariant; each invariant
// reports only the first operation that broke it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "khost/Validate.h"
#include "validate/Isolation.h"
#include "validate/Report.h"
#include "validate/Rounding.h"
#include "validate/world/Dialog.h"
#include "validate/world/Ops.h"
#include "validate/world/Reentry.h"
#include "validate/world/Targets.h"

namespace khost::validate {

// The invariants, by the Finding's check and the battery's line, in the order it prints them.
const std::vector<CheckTitle>& SequenceInvariants();

class World {
 public:
  explicit World(const ValidateSubject& subject);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  void Apply(const Op& op, int index, Findings& findings);
  // A new machine whose saved data names Probe's note and velocity plays a step into it.
  void CheckPlayable(int index, Findings& findings);

  Song& GetSong() { return song_; }

 private:
  struct Effects;  // what one operation did
  struct Run;      // runs each kind of operation
  struct Judge;    // checks each invariant after an operation
  Machine* Sequencer(const std::string& name) const;
  // Runs a call that must not allocate, counting what it does.
  template <typename F>
  void Counted(Machine& m, Effects& effects, F call);
  void AnswerBox(const std::string& machine, const AssignChoice& choice,
                 const MessageBoxRecord& box, Effects& effects);
  void FillFrame(ValueFrame& frame, const std::vector<std::int32_t>& values) const;
  bool Work(Machine& m, int samples, Effects& effects);
  void Found(Findings& findings, const char* check, int index, const std::string& detail);

  class Askers;

  ValidateSubject subject_;
  bool dialog_;
  Rounding rounding_ = Rounding::kNearest;
  std::unique_ptr<Askers> askers_;         // while op::Askers is on
  std::optional<AssignChoice> boxChoice_;  // while op::BoxAssign is on
  Song song_;
  Targets targets_;
  Reentry reentry_;
  int triggerIndex_ = -1;  // the library's global parameter labelled Trigger
  std::vector<float> buffer_;
  std::vector<std::string> seen_;  // invariants broken already
  std::string label_;
};

// A whole sequence in this process: every operation, then the check that the song still plays.
void RunSequence(const ValidateSubject& subject, const std::vector<Op>& ops, Findings& findings);

}  // namespace khost::validate
