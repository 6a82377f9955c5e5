// One target of the machine: which parameter of which other machine a step writes into, how it is
// chosen by name, checked at every tick and saved with the song.
#pragma once

#include <cstdint>

#include "host/HostCallbacks.h"
#include "host/MachineInterface.h"

class mi;

// Target kind codes, as saved and as parsed from the dialog's entries.
enum TargetKind : int32_t { tkGlobal = 1, tkTrack = 2, tkAttribute = 65 };

class CTargetParam {
 public:
  // OnInitialise, host thread. Also learns interfaceSlot from the owner's own host record.
  CTargetParam(mi* owner, CHostMachine* ownRecord);

  // Points the record at parameter index of the given kind on the machine already in `machine`.
  void Bind(int32_t kind, int32_t index);
  // Dialog thread, at OK: chooses the target by machine name.
  void Assign(const char* name, int32_t kind, int32_t index);
  // Tick thread, every tick after the first work call: true when the record is usable.
  bool Validate();
  // Saved data, inside OnInitialise and OnSave.
  void Load(CMachineDataInput* input);
  void Save(CMachineDataOutput* output) const;

  bool Usable() const { return assigned && !pending; }

  // Another machine's interface object through its host record, or null.
  static CMachineInterface* TargetInterface(CHostMachine* machine);

  CHostCallbacks* host;
  CHostMachine* ownMachine;
  bool assigned;
  bool pending;
  char savedName[128];
  CHostMachine* machine;
  int32_t paramIndex;
  int32_t kind;
  const CParameterInfo* param;
  CParameterInfo attrParam;
};
