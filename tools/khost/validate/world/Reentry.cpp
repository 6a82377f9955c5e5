/*
 * Lets a built-in target call back into the machine that is playing into it. The constructor
 * installs a hook that the targets run inside their calls; the hook picks the innermost caller
 * pushed by a Scope and performs the target's callback on it. Flags gathered on the way stay in
 * one record until Take hands them over and clears it.
 */
#include "validate/world/Reentry.h"

#include <algorithm>
#include <thread>

#include "khost/Library.h"
#include "tessary/Tessary.h"
#include "validate/world/Dialog.h"

namespace khost::validate {
namespace {
constexpr int kMostBlock = 8192;
}  // namespace

Reentry::Reentry(const ValidateSubject& subject, Targets& targets)
    : subject_(subject), frame_(subject.library->Description()), buffer_(kMostBlock, 0.0f) {
  trigger_ = tessary::FindStepParameters(subject_.library->Description()).trigger;
  // A call back pushes its caller again: room for every level, so that none allocates.
  callers_.reserve(4 * kMostDepth + 16);
  targets.SetHook([this](Machine& target, BuiltinMachine::CallKind kind, Callback& callback) {
    Hook(target, kind, callback);
  });
}

Reentry::Seen Reentry::Take() {
  // Moving empties only the list of problems; the flags would keep their values without the reset.
  Seen out = std::move(seen_);
  seen_ = Seen{};
  return out;
}

void Reentry::Hook(Machine&, BuiltinMachine::CallKind kind, Callback& callback) {
  // Texts asked on other threads meet the targets too; only the sequence's own calls call back.
  if (std::this_thread::get_id() != thread_) return;
  if (kind != callback.trigger || callback.fires <= 0 || callers_.empty()) return;
  if (depth_ >= kMostDepth) {
    seen_.tooDeep = true;
    return;
  }
  // Spent before the call is made, so a nested call of the same target sees the lower count: with
  // fires at 1 it cannot call back again.
  --callback.fires;
  Machine& m = *callers_.back();
  ++depth_;
  {
    Scope scope(*this, m);
    Attributed(true, [&] { Perform(m, callback); });
  }
  --depth_;
}

void Reentry::Perform(Machine& m, const Callback& cb) {
  using A = Callback::Action;
  switch (cb.action) {
    case A::kWork:
      seen_.notFound = true;
      // Only the upper end is clamped, to the buffer's length: 10000 becomes 8192, while zero or a
      // negative count goes through unchanged.
      m.Calls().Work(buffer_.data(), std::min(cb.a, kMostBlock), Machine::kWorkMode);
      return;
    case A::kTick: {
      seen_.notFound = true;
      const MachineDesc& desc = subject_.library->Description();
      if (trigger_ >= 0) frame_.Global(trigger_, cb.a);
      m.Tick(frame_);
      // The frame is shared by later ticks, so the trigger goes back to its no-value.
      if (trigger_ >= 0)
        frame_.Global(trigger_, desc.globals[static_cast<std::size_t>(trigger_)].valueNone);
      return;
    }
    case A::kMidi:
      seen_.notFound = true;
      m.MidiNote(cb.a, cb.b, cb.c);
      return;
    case A::kTracks:
      m.SetTrackCount(cb.a);
      return;
    case A::kStop:
      m.StopPlayback();
      return;
    case A::kSave:
      Attributed(false, [&] { m.Save(); });
      return;
    case A::kText:
      m.TextForValue(cb.a, cb.b);
      return;
    case A::kAbout:
      seen_.about = true;
      m.RunCommand(tessary::kAboutCommand);
      return;
    case A::kAssign:
      if (!DialogAvailable(subject_)) return;
      seen_.dialog = true;
      Attributed(false, [&] {
        const AssignChoice choice =
            AssignChoice::Pressing(cb.machine, cb.note, cb.velocity, cb.a != 0);
        for (std::string& p : AssignThroughDialog(m, *subject_.library, choice))
          seen_.dialogProblems.push_back(p);
      });
      return;
  }
}

}  // namespace khost::validate
