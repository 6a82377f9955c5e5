// The host's machine description records and the machine interface table, declared from the
// positions the host fixes. Nothing here may change layout or position order: the host was built
// with another compiler and reaches every operation by its table position alone.
//
// Every position of the host's tables (here, in host/HostCallbacks.h and in host/Kit.h) is tagged
// from one vocabulary, so that `grep -n '\[audio\]\|\[any\]' src/host/*.h` lists all that the
// audio thread may reach; scripts/check-comments.py (run by scripts/format.sh --check) rejects a
// position without its tags, and a tag of none of them in any comment of src/.
//   Who calls it:  [host]        the host
//                  [kit]         the kit implementation, inside the host call it serves
//                  [machines]    another machine, as its target, inside that machine's own call
//                  [ours]        this machine's own code (the host's and the kit's positions)
//   On which       [ui]          a thread that shows windows: creation, removal, the command menu;
//   thread:                      several may each run a dialog at once
//                  [tick]        the thread that ticks the machine (a host may tick on its audio
//                                thread)
//                  [audio]       the thread that renders the machine's blocks
//                  [midi]        the thread that delivers MIDI input
//                  [any]         any thread, also while any other call of the machine runs, this
//                                one included
//   Waiting:       [may block]   may wait for the user, in a modal dialog or message box
//                  [no block]    takes no lock, shows no window
//   Memory:        [may alloc]   may take or free heap memory
//                  [no alloc]    takes and frees none
//   [never called]               a position of the host's that this machine never calls
//   [thread-safe]                a function of our own, outside these tables: any thread, also
//                                beside any other call of the machine
// The host never runs one machine's [tick], [audio] and [midi] calls at the same time, whatever
// threads they come on; [ui] calls may run beside them (creation and removal aside). A [machines]
// call comes on the thread of the sending machine's call, which is inside one of its own [tick],
// [audio] or [midi] calls or, for a text, on [any]. Waiting and memory are said where someone
// else calls into our code, and speak for our code alone: what it calls in turn (the host, the
// kit, another machine) blocks and allocates as that one does.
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
// None may throw. Other machines call ProcessTick, ApplyAttributes and TextForValue of the machine
// they play into, so those may come from inside any call of a machine that sends.
class CMachineInterface {
 public:
  // 0. On removal; bit 0 of flags frees the memory. [host] [ui] [no block] [may alloc]
  virtual void Destroy(unsigned flags) = 0;
  // 1. Once, after host and timing are set; null stream for a new machine. The "Incompatible data"
  //    box waits for the user; the target records are allocated. [host] [ui] [may block]
  //    [may alloc]
  virtual void Initialise(CMachineDataInput* input) = 0;
  // 2. Once per tick, after the host wrote the value blocks; other machines, from their sends. The
  //    could-not-be-found box of the target check holds the tick until the user closes it.
  //    [host] [machines] [tick] [audio] [midi] [may block] [no alloc]
  virtual void ProcessTick() = 0;
  // 3. Per block (the kit turns it into OnSamples). [host] [audio] [no block] [no alloc]
  virtual bool Work(HostWord buffer, HostWord numSamples, HostWord mode) = 0;
  // 4. Per block of stereo output. [host] [audio] [no block] [no alloc]
  virtual bool WorkStereo(HostWord in, HostWord out, HostWord numSamples, HostWord mode) = 0;
  // 5. When the song stops. From the UI thread it may overlap a block, which may then lose the
  //    stop. [host] [tick] [ui] [no block] [no alloc]
  virtual void StopPlayback() = 0;
  // 6. When the song is saved (the kit turns it into OnSave). It reads the targets' copy again
  //    when a change lands meanwhile. [host] [any] [no block] [no alloc]
  virtual void SaveData(HostWord output) = 0;
  // 7. After the attribute block changed. [host] [machines] [any] [no block] [no alloc]
  virtual void ApplyAttributes() = 0;
  // 8. For an entry of the command menu; returns once the modal dialog or box is closed, and the
  //    dialog allocates. [host] [ui] [may block] [may alloc]
  virtual void RunCommand(int32_t index) = 0;
  // 9. Whenever the track count changes. [host] [tick] [no block] [no alloc]
  virtual void SetTrackCount(int32_t count) = 0;
  // 10. Unused. [host] [any] [no block] [no alloc]
  virtual void MuteTrack(HostWord track) = 0;
  // 11. Unused. [host] [any] [no block] [no alloc]
  virtual bool IsTrackMuted(HostWord track) = 0;
  // 12. For each note on or off (velocity 0). [host] [midi] [no block] [no alloc]
  virtual void MidiNoteIn(int32_t channel, int32_t note, int32_t velocity) = 0;
  // 13. Unused. [host] [any] [no block] [no alloc]
  virtual void Event(HostWord data) = 0;
  // 14. The text for a value of a parameter, or null; the text stays valid until the next call on
  //     the same thread. It reads the targets' copy again when a change lands meanwhile.
  //     [host] [machines] [any] [no block] [no alloc]
  virtual const char* TextForValue(int32_t param, int32_t value) = 0;
  // 15. Unused. [host] [any] [no block] [no alloc]
  virtual const void* SubMenu() = 0;
  // 16. Unused. [host] [any] [no block] [no alloc]
  virtual bool PlayWave(HostWord wave, HostWord note, HostWord volume) = 0;
  // 17. Unused. [host] [any] [no block] [no alloc]
  virtual void StopWave() = 0;
  // 18. Unused. [host] [any] [no block] [no alloc]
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
// The machine answers the unused ones at once; its kit base passes 3, 4, 5, 6 and 8 on to the kit
// implementation (host/Kit.h), which blocks and allocates there as it does.
class CMachineInterfaceEx {
 public:
  // 0 to 9. [host] [any] [no block] [no alloc]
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
  //     [host] [any] [no block] [no alloc]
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
