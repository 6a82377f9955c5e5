// The host's side as far as the machine calls it: the callback table, its opaque machine records,
// the timing record and the saved-data streams.
#pragma once

#include <cstdint>

#include "host/MachineInterface.h"

class CKitImplementation;

// Opaque: one of its pointer-sized words holds that machine's CMachineInterface pointer, at the
// same word in every machine's record (found by the target records).
struct CHostMachine;

// Only samplesPerTick, the fourth field, is read; it is read afresh at every tick.
struct CTimingInfo {
  int32_t reserved[3];
  int32_t samplesPerTick;
};

// Position 0 of the streams is their one operation (not a destructor).
class CMachineDataInput {
 public:
  // Our own code, inside OnInitialise: the next count bytes of saved data. What a read past the end
  // delivers is the host's business, so callers must not depend on it.
  virtual void ReadBytes(void* destination, int32_t count) = 0;

 protected:
  ~CMachineDataInput() = default;
};

class CMachineDataOutput {
 public:
  // Our own code, inside OnSave; the host, inside EnumerateMachineNames (with a name as source).
  virtual void WriteBytes(const void* source, int32_t count) = 0;

 protected:
  ~CMachineDataOutput() = default;
};

// The host's callbacks. Only the named positions are called; the rest keep their place. Each named
// one is tagged with where the machine calls it; the host answers without calling back, except
// EnumerateMachineNames, which calls the collector it is given.
class CHostCallbacks {
 public:
  virtual void Op0() = 0;
  virtual void Op1() = 0;
  virtual void Op2() = 0;
  virtual void Op3() = 0;
  virtual void Op4() = 0;
  virtual void Op5() = 0;
  virtual void Op6() = 0;
  virtual void Op7() = 0;
  virtual void Op8() = 0;
  virtual void Op9() = 0;
  virtual void Op10() = 0;
  virtual void Op11() = 0;
  virtual void Op12() = 0;
  virtual void Op13() = 0;
  virtual void Op14() = 0;
  virtual void Op15() = 0;
  // 16. Kit base, in Initialise (UI thread): the kit implementation for the calling machine
  //     (-1, -1).
  virtual CKitImplementation* GetKitImplementation(int32_t a, int32_t b) = 0;
  virtual void Op17() = 0;
  virtual void Op18() = 0;
  virtual void Op19() = 0;
  virtual void Op20() = 0;
  virtual void Op21() = 0;
  virtual void Op22() = 0;
  virtual void Op23() = 0;
  virtual void Op24() = 0;
  virtual void Op25() = 0;
  virtual void Op26() = 0;
  virtual void Op27() = 0;
  virtual void Op28() = 0;
  // 29. Kit base, in Initialise (UI thread).
  virtual void RegisterExtension(CMachineInterfaceEx* extension) = 0;
  virtual void Op30() = 0;
  virtual void Op31() = 0;
  virtual void Op32() = 0;
  virtual void Op33() = 0;
  // 34. OnInitialise (UI thread): the calling machine's own record; a bad host gives null or a
  //     record that does not hold the machine.
  virtual CHostMachine* CurrentMachine() = 0;
  virtual void Op35() = 0;
  virtual void Op36() = 0;
  virtual void Op37() = 0;
  virtual void Op38() = 0;
  virtual void Op39() = 0;
  virtual void Op40() = 0;
  virtual void Op41() = 0;
  virtual void Op42() = 0;
  // 43. Dialog (UI thread): WriteBytes once per machine of the song, with its NUL-terminated name
  //     as source.
  virtual int32_t EnumerateMachineNames(CMachineDataOutput* output) = 0;
  // 44. Tick and dialog: the machine of that name, or null.
  virtual CHostMachine* FindMachine(const char* name) = 0;
  // 45. Tick, work, MIDI, dialog, texts: the machine's description, borrowed for this call only
  //     (the host may replace or free it afterwards); null for a removed machine.
  virtual const CMachineInfo* QueryMachineInfo(CHostMachine* machine) = 0;
  // 46. Tick, dialog, saving: the machine's name, borrowed for this call only; a host may answer
  //     null for one it does not know.
  virtual const char* QueryMachineName(CHostMachine* machine) = 0;

 protected:
  ~CHostCallbacks() = default;
};
