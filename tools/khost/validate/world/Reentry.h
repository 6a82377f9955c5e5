// Targets that call back (validate/world/Targets.h's Callback): what each call back does to the
// machine of the library whose call is in progress, that is the one playing into the target. The
// calls back run inside the target's call, which is the host's own work, so each is counted as the
// machine's again; what the host does for itself there (a save's stream, a dialog) is not, and what
// boxes they may raise is noted for the judge of boxes.
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "khost/HostWork.h"
#include "khost/Song.h"
#include "khost/Validate.h"
#include "validate/Allocations.h"
#include "validate/world/Targets.h"

namespace khost::validate {

class Reentry {
 public:
  // Nested deeper than this, a call back is not made and the depth is reported.
  static constexpr int kMostDepth = 8;

  Reentry(const ValidateSubject& subject, Targets& targets);
  Reentry(const Reentry&) = delete;
  Reentry& operator=(const Reentry&) = delete;

  // A host call into `m` in progress: what a target calls back into.
  class Scope {
   public:
    Scope(Reentry& r, Machine& m) : r_(r) { r_.callers_.push_back(&m); }
    ~Scope() { r_.callers_.pop_back(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Reentry& r_;
  };

  // Runs a machine call during which what the machine allocates is counted (the host's own work
  // inside it left out: its built-in targets, callbacks and streams, and what calls back do for
  // the host); returns the count.
  template <typename F>
  long Counted(F call) {
    const AllocationCounter* counter = CurrentAllocationCounter();
    if (counter != nullptr) counter->begin();
    call();
    return counter != nullptr ? counter->end() : 0;
  }

  // Runs `work` as the machine's (true: counted) or the host's own (false).
  template <typename F>
  static void Attributed(bool machines, F work) {
    const HostWorkHook hook = CurrentHostWorkHook();
    const bool was = hook != nullptr ? hook(machines) : true;
    work();
    if (hook != nullptr) hook(was);
  }

  // What calls back did since the last Take.
  struct Seen {
    bool about = false;     // RunCommand(1): the About box
    bool dialog = false;    // the Assign dialog
    bool notFound = false;  // a tick, work or MIDI call: the could-not-be-found box
    bool tooDeep = false;
    std::vector<std::string> dialogProblems;
  };
  Seen Take();

 private:
  void Hook(Machine& target, BuiltinMachine::CallKind kind, Callback& callback);
  void Perform(Machine& m, const Callback& callback);

  ValidateSubject subject_;
  const std::thread::id thread_ = std::this_thread::get_id();  // the one whose calls call back
  std::vector<Machine*> callers_;
  int depth_ = 0;
  int trigger_ = -1;
  ValueFrame frame_;
  std::vector<float> buffer_;
  Seen seen_;
};

}  // namespace khost::validate
