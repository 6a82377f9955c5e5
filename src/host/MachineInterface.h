// The host's machine description records and the machine interface table, declared from the
// positions the host fixes. Nothing here may change layout or position order: the host was built
// with another compiler and reaches every operation by its table position alone.
#pragma once

#include <cstdint>

class CHostCallbacks;
class CMachineDataInput;
class CMachineDataOutput;
struct CTimingInfo;

// A 32-bit argument or result that this machine passes on or ignores without reading it.
// (Pointer-sized, so that the native build can carry pointers through it too.)
using HostWord = std::intptr_t;

// Parameter type codes, as they stand in CParameterInfo::paramType.
enum ParamType : int32_t { ptNote = 0, ptSwitch = 1, ptByte = 2, ptWord = 3 };

struct CParameterInfo {
  int32_t paramType;
  const char* label;
  const char* description;
  int32_t lowest;
  int32_t highest;
  int32_t valueNone;
  int32_t paramFlags;
  int32_t valueDefault;
};

struct CAttributeInfo {
  const char* label;
  int32_t lowest;
  int32_t highest;
  int32_t valueDefault;
};

// Fifteen fields, the same layout for this machine's description and every other machine's.
struct CMachineInfo {
  int32_t machineKind;
  int32_t interfaceVersion;
  int32_t infoFlags;
  int32_t trackMin;
  int32_t trackMax;
  int32_t globalParamCount;
  int32_t trackParamCount;
  const CParameterInfo* const* paramList;
  int32_t attrCount;
  const CAttributeInfo* const* attrList;
  const char* fullName;
  const char* shortLabel;
  const char* authorText;
  const char* commandList;
  const void* auxPointer;
};

// The host's machine interface. Position order is declaration order; no overloads, and position 0
// is the host compiler's single deleting destructor, so it is an ordinary operation taking flags.
// None may throw. Each position is tagged: who calls it, on which thread, whether it may block and
// whether it may allocate. "Other machines" call this machine as their target, from inside their
// own tick or work, so ProcessTick, ApplyAttributes and TextForValue may come from inside any call
// of the machine that is sending.
class CMachineInterface {
 public:
  // 0. Host, UI thread, on removal; bit 0 of flags frees the memory. Frees; never blocks.
  virtual void Destroy(unsigned flags) = 0;
  // 1. Host, UI thread, once after host and timing are set; null stream for a new machine. May
  //    block (the "Incompatible data" box); allocates the target records.
  virtual void Initialise(CMachineDataInput* input) = 0;
  // 2. Host, tick thread, once per tick after writing the value blocks; other machines, from their
  //    sends. May block: the could-not-be-found box of the target check, until the user closes
  //    it. Allocates nothing.
  virtual void ProcessTick() = 0;
  // 3. Host, audio thread, per block (the kit turns it into OnSamples). Never blocks or allocates.
  virtual bool Work(HostWord buffer, HostWord numSamples, HostWord mode) = 0;
  // 4. Host, audio thread, per block of stereo output. Never blocks or allocates.
  virtual bool WorkStereo(HostWord in, HostWord out, HostWord numSamples, HostWord mode) = 0;
  // 5. Host, tick or UI thread, when the song stops. Never blocks or allocates.
  virtual void StopPlayback() = 0;
  // 6. Host, any thread, when the song is saved (the kit turns it into OnSave). Takes no lock (it
  //    reads the targets' copy again when a change lands meanwhile); allocates nothing.
  virtual void SaveData(HostWord output) = 0;
  // 7. Host or other machines, any thread, after the attribute block changed. Never blocks or
  //    allocates.
  virtual void ApplyAttributes() = 0;
  // 8. Host, UI thread (one or several at once), for an entry of the command menu. Blocks on the
  //    modal dialog or box until it is closed; the dialog allocates.
  virtual void RunCommand(int32_t index) = 0;
  // 9. Host, tick thread, whenever the track count changes. Never blocks or allocates.
  virtual void SetTrackCount(int32_t count) = 0;
  // 10. Host, UI thread. Unused.
  virtual void MuteTrack(HostWord track) = 0;
  // 11. Host, UI thread. Unused.
  virtual bool IsTrackMuted(HostWord track) = 0;
  // 12. Host, MIDI or audio thread, for each note on or off (velocity 0). Never blocks or
  //     allocates.
  virtual void MidiNoteIn(int32_t channel, int32_t note, int32_t velocity) = 0;
  // 13. Host. Unused.
  virtual void Event(HostWord data) = 0;
  // 14. Host or other machines, any thread: the text for a value of a parameter, or null; the text
  //     stays valid until the next call on the same thread. Takes no lock (it reads the targets'
  //     copy again when a change lands meanwhile); allocates nothing.
  virtual const char* TextForValue(int32_t param, int32_t value) = 0;
  // 15. Host, UI thread. Unused.
  virtual const void* SubMenu() = 0;
  // 16. Host. Unused.
  virtual bool PlayWave(HostWord wave, HostWord note, HostWord volume) = 0;
  // 17. Host. Unused.
  virtual void StopWave() = 0;
  // 18. Host. Unused.
  virtual int32_t WavePlayPosition(HostWord env) = 0;

  // The value blocks the host writes before each tick, and what it hands the machine.
  void* globalValues = nullptr;
  void* trackValues = nullptr;
  void* attrValues = nullptr;
  CTimingInfo* timing = nullptr;
  CHostCallbacks* host = nullptr;

 protected:
  // Never destroyed through this type: position 0 is the only way out.
  ~CMachineInterface() = default;
};

// The host's extension interface: no fields, 42 positions. Position 0 is not a destructor here.
// Host, UI or audio thread; the machine answers the unused ones at once, and the kit's pass-ons
// (3, 4, 5, 6, 8) block or allocate only as the kit implementation does.
class CMachineInterfaceEx {
 public:
  virtual const void* ExtOp0(HostWord) = 0;
  virtual bool ExtOp1(HostWord) = 0;
  virtual void ExtOp2(HostWord, HostWord) = 0;
  virtual HostWord ExtOp3(HostWord, HostWord) = 0;
  virtual HostWord ExtOp4(HostWord) = 0;
  virtual HostWord ExtOp5(HostWord, HostWord) = 0;
  virtual HostWord ExtOp6(HostWord, HostWord, HostWord) = 0;
  virtual void ExtOp7(HostWord, HostWord, HostWord) = 0;
  virtual HostWord ExtOp8(HostWord, HostWord) = 0;
  virtual bool ExtOp9(HostWord, HostWord, HostWord) = 0;
  // 10 to 41: taken by the host's later versions; this machine does nothing there.
  virtual void ExtOp10() = 0;
  virtual void ExtOp11() = 0;
  virtual void ExtOp12() = 0;
  virtual void ExtOp13() = 0;
  virtual void ExtOp14() = 0;
  virtual void ExtOp15() = 0;
  virtual void ExtOp16() = 0;
  virtual void ExtOp17() = 0;
  virtual void ExtOp18() = 0;
  virtual void ExtOp19() = 0;
  virtual void ExtOp20() = 0;
  virtual void ExtOp21() = 0;
  virtual void ExtOp22() = 0;
  virtual void ExtOp23() = 0;
  virtual void ExtOp24() = 0;
  virtual void ExtOp25() = 0;
  virtual void ExtOp26() = 0;
  virtual void ExtOp27() = 0;
  virtual void ExtOp28() = 0;
  virtual void ExtOp29() = 0;
  virtual void ExtOp30() = 0;
  virtual void ExtOp31() = 0;
  virtual void ExtOp32() = 0;
  virtual void ExtOp33() = 0;
  virtual void ExtOp34() = 0;
  virtual void ExtOp35() = 0;
  virtual void ExtOp36() = 0;
  virtual void ExtOp37() = 0;
  virtual void ExtOp38() = 0;
  virtual void ExtOp39() = 0;
  virtual void ExtOp40() = 0;
  virtual void ExtOp41() = 0;

 protected:
  ~CMachineInterfaceEx() = default;
};
