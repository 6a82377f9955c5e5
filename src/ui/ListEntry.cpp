/*
 * Turns a target's kind and index into list text and back. FormatEntry writes both ahead of the
 * label, and ParseEntry reads only those leading places, so neither a shortened label nor brackets
 * inside one change the parsed target.
 */
#include "ui/ListEntry.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "host/MachineInterface.h"
#include "target/TargetParam.h"

uint8_t TypeFilterFlag(int32_t paramType) {
  switch (paramType) {
    case ptSwitch:
      return lfSwitch;
    case ptByte:
      return lfByte;
    case ptNote:
      return lfNote;
    case ptWord:
      return lfWord;
    default:
      return 0;
  }
}

const char* KindLetter(int32_t kind) {
  if (kind == tkGlobal) return "G";
  if (kind == tkAttribute) return "A";
  return "T";
}

void FormatEntry(char* text, const char* letter, int32_t index, const char* label) {
  std::snprintf(text, kDialogTextSize, "[%s] %d: %s", letter, static_cast<int>(index),
                label != nullptr ? label : "");
}

EntryTarget ParseEntry(const char* text) {
  EntryTarget target{tkTrack, 0};
  const size_t length = std::strlen(text);
  if (length >= 2) {
    if (text[1] == 'A') target.kind = tkAttribute;
    if (text[1] == 'G') target.kind = tkGlobal;
  }
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  for (size_t i = 4; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int32_t digit = text[i] - '0';
    // The limit is tested before multiplying, so nothing overflows: at 214748364 a digit 7 still
    // gives 2147483647, while an 8 gives kMax, which further digits leave unchanged.
    target.index = target.index > (kMax - digit) / 10 ? kMax : target.index * 10 + digit;
  }
  return target;
}
