#include "ui/ValueText.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "machine/Machine.h"
#include "machine/ModuleState.h"
#include "platform/Platform.h"
#include "target/TargetParam.h"

const char* TargetValueText(const CTargetParam* target, int32_t value) {
  if (target == nullptr) return nullptr;
  // The description is asked for afresh and checked: the machine may have been given another one,
  // or been removed (no description, no interface) since the target was chosen.
  const CMachineInfo* info = nullptr;
  CParameterInfo attribute;
  if (target->kind == tkAttribute || target->CurrentDescriptor(attribute, &info) == nullptr)
    return nullptr;
  CMachineInterface* other = CTargetParam::TargetInterface(target->machine);
  if (other == nullptr) return nullptr;
  // A sound description's counts are small, so the position cannot overflow.
  const int32_t position =
      target->kind == tkGlobal ? target->paramIndex : info->globalParamCount + target->paramIndex;
  return other->TextForValue(position, value);
}

void FormatVelMult(char* text, int size, int32_t value) {
  // value ÷ 128 × 100 is value × 10000 / 128 hundredths, exactly; a remainder of half the divisor
  // is the half that rounds away from zero.
  const int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
  const int64_t hundredths = (magnitude * 10000 + kVelMultWhole / 2) / kVelMultWhole;
  std::snprintf(text, static_cast<size_t>(size), "%s%" PRId64 ".%02" PRId64 "%%",
                value < 0 ? "-" : "", hundredths / 100, hundredths % 100);
}

bool TextBorrowers::Enter(uintptr_t thread) {
  // Only this thread ever puts its own number in, so a look for it cannot race with itself.
  for (const std::atomic<uintptr_t>& t : threads_)
    if (t.load(std::memory_order_relaxed) == thread) return false;
  for (std::atomic<uintptr_t>& t : threads_) {
    uintptr_t free = 0;
    if (t.compare_exchange_strong(free, thread, std::memory_order_relaxed)) return true;
  }
  return false;
}

void TextBorrowers::Leave(uintptr_t thread) {
  for (std::atomic<uintptr_t>& t : threads_)
    if (t.load(std::memory_order_relaxed) == thread) {
      t.store(0, std::memory_order_relaxed);
      return;
    }
}

// The Note and Velocity texts, borrowed from the targets. Out of line: its copy of the record
// would otherwise be set up by every text.
__attribute__((noinline)) static const char* BorrowedText(mi& machine, int32_t param,
                                                          int32_t value) {
  // A target may be a machine of this kind, which borrows its text in turn. A chain that comes back
  // on its own thread to this same text (each other's Note, or its own) is a loop, and then there
  // is none; a chain that passes this machine again for its other text goes on, and so does
  // another thread asking for the same text at the same time.
  TextBorrowers& borrowers = machine.Borrowers(param);
  const uintptr_t thread = platform::CurrentThread();
  if (!borrowers.Enter(thread)) return nullptr;
  // Asked from any thread and from inside a send: the record is read as the dialog and save see
  // it, only what a text needs of it.
  CTargetParam target;
  machine.ReadTextTarget(param, target);
  // Scaled even for a target that is not usable: it then changes nothing and the text is null.
  const char* borrowed = param == ppNote
                             ? TargetValueText(&target, value)
                             : TargetValueText(&target, machine.ScaleVelocityFor(target, value));
  borrowers.Leave(thread);
  return borrowed;
}

// A number's text in the calling thread's buffer, taken only for the texts that need it; null when
// the thread can have none.
__attribute__((format(printf, 1, 2))) static const char* Formatted(const char* format, ...) {
  char* text = DescribeBuffer();
  if (text == nullptr) return nullptr;
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, kDescribeSize, format, args);
  va_end(args);
  return text;
}

const char* mi::TextForValue(int32_t param, int32_t value) {
  switch (param) {
    case ppStepLength:
      return Formatted("%d divs", static_cast<int>(value));
    case ppStepLenDiv:
      return Formatted("1/%d ticks", static_cast<int>(value));
    case ppNumSteps: {
      // Read once: SetTrackCount may change it on another thread meanwhile.
      const int32_t tracks = TrackCount();
      if (value >= tracks) return Formatted("All (%d)", static_cast<int>(tracks));
      return Formatted("%d", static_cast<int>(value));
    }
    case ppLoop:
      return value != 0 ? "On" : "Off";
    case ppOffMode:
      switch (value) {
        case kOffModeNoteOff:
          return "'off'";
        case kOffModeNothing:
          return "'...'";
        case kOffModeSkip:
          return "Skip";
        default:
          return "WTF?";
      }
    case ppDotsAreOff:
      return value != 0 ? "Yes" : "No";
    case ppTargetTrack:
      return nullptr;
    case ppVelMult: {
      char* text = DescribeBuffer();
      if (text != nullptr) FormatVelMult(text, kDescribeSize, value);
      return text;
    }
    case ppTrigger:
      if (value < TrackCount()) return Formatted("%d", static_cast<int>(value));
      return "Off";
    case ppNote:
    case ppVelocity:
      return BorrowedText(*this, param, value);
    default:
      return nullptr;
  }
}
