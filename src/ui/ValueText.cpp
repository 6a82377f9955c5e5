#include "ui/ValueText.h"

#include <cinttypes>
#include <cstdio>

#include "machine/Machine.h"
#include "machine/ModuleState.h"
#include "target/TargetParam.h"

const char* TargetValueText(const CTargetParam* target, int32_t value) {
  if (target == nullptr || !target->Usable()) return nullptr;
  CMachineInterface* other = CTargetParam::TargetInterface(target->machine);
  if (other == nullptr) return nullptr;
  if (target->kind == tkGlobal) return other->TextForValue(target->paramIndex, value);
  if (target->kind == tkTrack) {
    const CMachineInfo* info = target->host->QueryMachineInfo(target->machine);
    if (info == nullptr) return nullptr;
    return other->TextForValue(info->globalParamCount + target->paramIndex, value);
  }
  return nullptr;
}

void FormatVelMult(char* text, int size, int32_t value) {
  // value × 0.0078125 × 100 is value × 10000 / 128 hundredths, exactly; a remainder of half the
  // divisor is the half that rounds away from zero.
  const int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
  const int64_t hundredths = (magnitude * 10000 + 64) / 128;
  std::snprintf(text, static_cast<size_t>(size), "%s%" PRId64 ".%02" PRId64 "%%",
                value < 0 ? "-" : "", hundredths / 100, hundredths % 100);
}

const char* mi::TextForValue(int32_t param, int32_t value) {
  char* const text = describeBuffer;
  const size_t size = sizeof describeBuffer;
  switch (param) {
    case ppStepLength:
      std::snprintf(text, size, "%d divs", static_cast<int>(value));
      return text;
    case ppStepLenDiv:
      std::snprintf(text, size, "1/%d ticks", static_cast<int>(value));
      return text;
    case ppNumSteps:
      if (value >= numTracks)
        std::snprintf(text, size, "All (%d)", static_cast<int>(numTracks));
      else
        std::snprintf(text, size, "%d", static_cast<int>(value));
      return text;
    case ppLoop:
      return value != 0 ? "On" : "Off";
    case ppOffMode:
      switch (value) {
        case 0: return "'off'";
        case 1: return "'...'";
        case 2: return "Skip";
        default: return "WTF?";
      }
    case ppDotsAreOff:
      return value != 0 ? "Yes" : "No";
    case ppTargetTrack:
      return nullptr;
    case ppVelMult:
      FormatVelMult(text, static_cast<int>(size), value);
      return text;
    case ppTrigger:
      if (value < numTracks) {
        std::snprintf(text, size, "%d", static_cast<int>(value));
        return text;
      }
      return "Off";
    case ppNote:
    case ppVelocity: {
      // A target may be a machine of this kind, which borrows its text in turn: a loop of them
      // (each other's Note, or its own) comes back here while the text is being made, and then
      // there is none.
      if (describing) return nullptr;
      // The dialog may be changing the records on its own thread; then there is no text this time.
      TargetGateEntry entry{targetGate};
      if (!entry) return nullptr;
      describing = true;
      // Scaled even for a target that is not usable: it then changes nothing and the text is null.
      const char* text = param == ppNote ? TargetValueText(noteTarget, value)
                                         : TargetValueText(velTarget, ScaleVelocity(value));
      describing = false;
      return text;
    }
    default:
      return nullptr;
  }
}
