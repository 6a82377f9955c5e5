#include "ui/ValueText.h"

#include <cinttypes>
#include <cstdio>

#include "machine/Machine.h"
#include "machine/ModuleState.h"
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
        case 0:
          return "'off'";
        case 1:
          return "'...'";
        case 2:
          return "Skip";
        default:
          return "WTF?";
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
      // A target may be a machine of this kind, which borrows its text in turn. A chain that comes
      // back to this same text (each other's Note, or its own) is a loop, and then there is none; a
      // chain that passes this machine again for its other text goes on.
      const uint8_t bit = param == ppNote ? 1 : 2;
      if (describing.fetch_or(bit) & bit) return nullptr;
      // Asked from any thread and from inside a send: the records are read as the dialog and save
      // see them.
      CTargetParam note, vel;
      ReadTargets(note, vel);
      // Scaled even for a target that is not usable: it then changes nothing and the text is null.
      const char* text = param == ppNote ? TargetValueText(&note, value)
                                         : TargetValueText(&vel, ScaleVelocityFor(vel, value));
      describing.fetch_and(static_cast<uint8_t>(~bit));
      return text;
    }
    default:
      return nullptr;
  }
}
