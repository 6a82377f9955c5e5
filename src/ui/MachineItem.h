// A machine's item in the dialog's machine box, and the machine an item stands for. An item holds
// at most 127 characters, so a name that fits is its own item; a longer one is cut and marked with
// a digest of the whole name ("Very long ... #1A2B3C4D"): machines whose names differ only beyond
// what an item shows are offered as items of their own, and the one picked is the one assigned.
// The host finds machines by whole names only, so an item of a cut name is turned back into its
// name by asking the host for the song's names again.
#pragma once

#include <cstdint>

#include "host/HostCallbacks.h"

// The item of the machine of that name (null counts as empty), into item (kDialogTextSize bytes).
void MakeMachineItem(char* item, const char* name);

// The whole name of the one machine the item stands for: the item itself when it is not the item
// of a cut name, else the name the host enumerates whose item it is. None (null) when no machine,
// or more than one, has it: a cut name finds no twin. On the dialog's thread; the name is a copy,
// kept only while this lives.
class MachineOfItem {
 public:
  MachineOfItem(CHostCallbacks& host, const char* item);
  ~MachineOfItem();
  MachineOfItem(const MachineOfItem&) = delete;
  MachineOfItem& operator=(const MachineOfItem&) = delete;

  const char* Name() const { return name_; }

 private:
  const char* name_;
  char* copy_;  // the whole name, allocated when the item was a cut name's
};
