// The texts of the dialog's parameter lists: "[G] 2: Root" names global parameter 2 labelled Root.
// The letter gives the target kind and the number the index; the label is only shown. The same
// formatting makes the entries and the texts that look for them, so that a shortened entry still
// begins with the text made for its target.
#pragma once

#include <cstdint>

// Room for an entry, a machine name or the info text, with the NUL.
constexpr int kDialogTextSize = 128;

// Which parameters a list offers.
enum ListFilter : uint8_t {
  lfSwitch = 0x01,
  lfByte = 0x02,
  lfNote = 0x04,
  lfWord = 0x08,
  lfGlobals = 0x10,
  lfTracks = 0x20,
  lfAttributes = 0x40,
};
constexpr uint8_t kNoteListFilter = lfNote | lfGlobals | lfTracks;                          // 0x34
constexpr uint8_t kVelocityListFilter = lfSwitch | lfByte | lfWord | lfGlobals | lfTracks;  // 0x3B

// The flag of a parameter type code, or 0 for a code no list offers.
uint8_t TypeFilterFlag(int32_t paramType);

// "G" for a global parameter, "A" for an attribute, "T" for every other kind.
const char* KindLetter(int32_t kind);

// Formats "[letter] index: label" into text (kDialogTextSize bytes), shortened to fit; a null
// label counts as empty.
void FormatEntry(char* text, const char* letter, int32_t index, const char* label);

// The kind and index an entry stands for: the second character gives the kind ('A' 65, 'G' 1,
// anything else 2), the digits from the fifth character the index (none give 0; too many stop
// growing at INT32_MAX). Never reads past the text's NUL.
struct EntryTarget {
  int32_t kind;
  int32_t index;
};
EntryTarget ParseEntry(const char* text);
