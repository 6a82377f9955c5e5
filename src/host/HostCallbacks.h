// The host's side as far as the machine calls it: the callback table, its opaque machine records,
// the timing record and the saved-data streams. The positions' tags are those of
// host/MachineInterface.h.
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
  // Inside OnInitialise: the next count bytes of saved data. What a read past the end delivers is
  // the host's business, so callers must not depend on it. [ours] [ui]
  virtual void ReadBytes(void* destination, int32_t count) = 0;

 protected:
  ~CMachineDataInput() = default;
};

class CMachineDataOutput {
 public:
  // Inside OnSave. The host calls the dialog's collector, inside EnumerateMachineNames, once per
  // name, which the dialog's list takes in. [ours] [any] [host] [ui] [no block] [may alloc]
  virtual void WriteBytes(const void* source, int32_t count) = 0;

 protected:
  ~CMachineDataOutput() = default;
};

// The host's callbacks. Only the named positions are called; the rest keep their place. The host
// answers without calling back, except EnumerateMachineNames, which calls the collector it is
// given.
class CHostCallbacks {
 public:
  // 0 to 15. [never called]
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
  // 16. In Initialise (the kit base): the kit implementation for the calling machine (-1, -1).
  //     [ours] [ui]
  virtual CKitImplementation* GetKitImplementation(int32_t a, int32_t b) = 0;
  // 17 to 28. [never called]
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
  // 29. In Initialise (the kit base). [ours] [ui]
  virtual void RegisterExtension(CMachineInterfaceEx* extension) = 0;
  // 30 to 33. [never called]
  virtual void Op30() = 0;
  virtual void Op31() = 0;
  virtual void Op32() = 0;
  virtual void Op33() = 0;
  // 34. In OnInitialise: the calling machine's own record; a bad host gives null or a record that
  //     does not hold the machine. [ours] [ui]
  virtual CHostMachine* CurrentMachine() = 0;
  // 35 to 42. [never called]
  virtual void Op35() = 0;
  virtual void Op36() = 0;
  virtual void Op37() = 0;
  virtual void Op38() = 0;
  virtual void Op39() = 0;
  virtual void Op40() = 0;
  virtual void Op41() = 0;
  virtual void Op42() = 0;
  // 43. The dialog: WriteBytes once per machine of the song, with its NUL-terminated name as
  //     source, on this thread. [ours] [ui]
  virtual int32_t EnumerateMachineNames(CMachineDataOutput* output) = 0;
  // 44. The tick's target check, on the thread of any tick, and the dialog: the machine of that
  //     name, or null. [ours] [tick] [audio] [midi] [ui]
  virtual CHostMachine* FindMachine(const char* name) = 0;
  // 45. Tick, work, MIDI, dialog, texts: the machine's description, borrowed for this call only
  //     (the host may replace or free it afterwards); null for a removed machine. [ours] [any]
  virtual const CMachineInfo* QueryMachineInfo(CHostMachine* machine) = 0;
  // 46. Tick, dialog, saving: the machine's name, borrowed for this call only; a host may answer
  //     null for one it does not know. [ours] [any]
  virtual const char* QueryMachineName(CHostMachine* machine) = 0;

 protected:
  ~CHostCallbacks() = default;
};
