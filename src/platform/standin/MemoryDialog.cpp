#include "platform/standin/MemoryDialog.h"

#include <cstdio>

namespace {

// A letter of code page 1252 in lower case, as the controls compare them: A to Z; Š, Œ, Ž
// (0x8A, 0x8C, 0x8E) and Ÿ (0x9F); À to Þ (0xC0 to 0xDE) but for the sign × (0xD7).
unsigned char Lower(char character) {
  const auto c = static_cast<unsigned char>(character);
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c - 'A' + 'a');
  if (c == 0x8A || c == 0x8C || c == 0x8E) return static_cast<unsigned char>(c + 0x10);
  if (c == 0x9F) return 0xFF;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 0x20);
  return c;
}

// Negative, zero or positive as a sorts before, with or after b, letter case ignored.
int CompareIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const unsigned char x = Lower(*a);
    const unsigned char y = Lower(*b);
    if (x != y || x == '\0') return x - y;
  }
}

bool BeginsWithIgnoringCase(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix)
    if (Lower(*text) != Lower(*prefix)) return false;
  return true;
}

void CopyOut(char* buffer, int size, const std::string& text) {
  if (size > 0) std::snprintf(buffer, static_cast<size_t>(size), "%s", text.c_str());
}

}  // namespace

void MemoryDialog::SetInfoText(const char* text) { info_ = text; }

void MemoryDialog::ResetMachines() {
  machines_.clear();
  machineSelection_ = -1;
}

void MemoryDialog::AddMachine(const char* name) {
  // After the names that sort equal, as a sorted combo box inserts.
  auto at = machines_.begin();
  while (at != machines_.end() && CompareIgnoringCase(at->c_str(), name) <= 0) ++at;
  const int index = static_cast<int>(at - machines_.begin());
  machines_.insert(at, name);
  if (machineSelection_ >= index) ++machineSelection_;
}

int MemoryDialog::FindMachineExact(const char* name) {
  for (size_t i = 0; i < machines_.size(); ++i)
    if (CompareIgnoringCase(machines_[i].c_str(), name) == 0) return static_cast<int>(i);
  return -1;
}

bool MemoryDialog::GetMachineItem(int index, char* buffer, int size) {
  CopyOut(buffer, size, std::string());
  if (index < 0 || index >= MachineCount()) return false;
  const std::string& text = machines_[index];
  if (static_cast<int>(text.size()) >= size) return false;
  CopyOut(buffer, size, text);
  return true;
}

void MemoryDialog::SelectMachine(int index) {
  machineSelection_ = index >= 0 && index < static_cast<int>(machines_.size()) ? index : -1;
}

void MemoryDialog::GetMachineText(char* buffer, int size) {
  CopyOut(buffer, size, machineSelection_ >= 0 ? machines_[machineSelection_] : std::string());
}

void MemoryDialog::ResetList(ParamListId list) { Of(list) = List{}; }

void MemoryDialog::AddEntry(ParamListId list, const char* text) {
  Of(list).entries.push_back(text);
}

void MemoryDialog::SelectEntryByPrefix(ParamListId list, const char* prefix) {
  List& l = Of(list);
  for (size_t i = 0; i < l.entries.size(); ++i)
    if (BeginsWithIgnoringCase(l.entries[i].c_str(), prefix)) {
      l.selection = static_cast<int>(i);
      return;
    }
}

bool MemoryDialog::GetSelectedEntry(ParamListId list, char* buffer, int size) {
  const List& l = Of(list);
  CopyOut(buffer, size, std::string());
  if (l.selection < 0) return false;
  const std::string& text = l.entries[l.selection];
  if (static_cast<int>(text.size()) >= size) return false;
  CopyOut(buffer, size, text);
  return true;
}

void MemoryDialog::SelectEntry(ParamListId list, int index) {
  List& l = Of(list);
  l.selection = index >= 0 && index < static_cast<int>(l.entries.size()) ? index : -1;
}
