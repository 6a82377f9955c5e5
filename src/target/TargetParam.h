// One target of the machine: which parameter of which other machine a step writes into, how it is
// chosen by name, checked at every tick and saved with the song.
//
// The record holds the machine, the kind and the index, never anything of the target's
// description: descriptions are the host's and are borrowed for one call, so every reader asks the
// host afresh (CurrentDescription) and finds the descriptor in what it gets now (Descriptor).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/HostCallbacks.h"
#include "host/MachineInterface.h"
#include "target/InterfaceSlot.h"

// Target kind codes, as saved and as parsed from the dialog's entries.
enum TargetKind : int32_t { tkGlobal = 1, tkTrack = 2, tkAttribute = 65 };

// An attribute as a parameter: a word-sized stand-in with the attribute's label and range, so
// that the step player scales onto it like onto any parameter and the dialog shows its label.
inline CParameterInfo AttributeStandIn(const CAttributeInfo& a) {
  return CParameterInfo{ptWord, a.label, a.label, a.lowest, a.highest, 0, 0, a.valueDefault};
}

class CTargetParam {
 public:
  // What a record calls when it changes itself (a load, an assignment, a check that lets it go):
  // the owner's function and its argument, so that the owner can show the change at once. The
  // owner keeps it for as long as its records live; a record holds only its address, so that a
  // record's copies between threads stay as short as they are.
  struct ChangeCall {
    void (*call)(void* context);
    void* context;
  };

  // OnInitialise, host thread: a record of the machine whose host record is ownRecord; changed
  // may be null (no one is told).
  CTargetParam(CHostCallbacks* host, CHostMachine* ownRecord, const ChangeCall* changed);
  // An empty record that belongs to no machine: the dialog's working copies and the handover's.
  CTargetParam();

  // Points the record at parameter index of the given kind on the machine already in `machine`;
  // unassigns it when that machine's description has no such parameter.
  void Bind(int32_t kind, int32_t index);
  // Dialog, at OK (on its working copy): chooses the target by machine name.
  void Assign(const char* name, int32_t kind, int32_t index);
  // Tick thread, every tick after the first work call: true when the record is usable.
  bool Validate();
  // Saved data, inside OnInitialise and OnSave.
  void Load(CMachineDataInput* input);
  void Save(CMachineDataOutput* output) const;

  // Assigned and not pending, in one compare of the two flags (every step asks it twice).
  bool Usable() const { return assigned > pending; }

  // The target machine's description as the host gives it at this moment, or null when the
  // record is not usable or the description is not one that can be walked safely. Valid only for
  // the call that asked.
  const CMachineInfo* CurrentDescription() const;
  // The target parameter's descriptor within info (the record's machine's, asked for just now), or
  // null when info has no such parameter. An attribute has no descriptor of its own: a word-sized
  // stand-in is built in `attribute` and returned.
  const CParameterInfo* Descriptor(const CMachineInfo& info, CParameterInfo& attribute) const;
  // Both at once: the descriptor in the description the host gives now, or null when there is
  // none (info, when given, receives that description, or null).
  const CParameterInfo* CurrentDescriptor(CParameterInfo& attribute,
                                          const CMachineInfo** info = nullptr) const;

  // The assignment alone (what a copy carries between the dialog, the handover and the machine).
  void TakeAssignment(const CTargetParam& from);
  // A copy that belongs to no machine: changing it tells no one.
  CTargetParam Detached() const;

  // Another machine's interface object through its host record (at the word target/InterfaceSlot.h
  // found), or null. Inline: every send asks.
  __attribute__((always_inline)) static CMachineInterface* TargetInterface(CHostMachine* machine) {
    if (!interfaceSlotFound || machine == nullptr) return nullptr;
    return static_cast<CMachineInterface*>(reinterpret_cast<void* const*>(machine)[interfaceSlot]);
  }

  CHostCallbacks* host;
  CHostMachine* ownMachine;
  bool assigned;
  bool pending;
  // A saved name's characters and its terminating NUL.
  static constexpr size_t kSavedNameSize = 128;
  char savedName[kSavedNameSize];
  // The saved name did not fit savedName and holds only its first kSavedNameSize - 1 bytes: a
  // machine whose whole name is that prefix is another machine, so such a name finds none. Known in
  // memory only; the saved form is the name as held.
  bool nameCut;
  CHostMachine* machine;
  int32_t paramIndex;
  int32_t kind;

 private:
  // Tells the owning machine that its records changed, so that the dialog and the texts see it.
  void Changed();
  const ChangeCall* changed_;
};
