// The binary interface between a Buzz host and a machine library, declared from the host's side.
//
// khost never uses a machine's own class declarations: every table is reached by position, with
// function pointers read from the object's table and called with the object as first argument.
// On 32-bit Windows those calls use thiscall (object in ECX, callee pops), which is what the
// host's compiler uses for member functions; natively `this` is simply the first argument.
//
// Every argument crossing the boundary is a 32-bit value on the real platform; booleans are one
// byte returned in AL. Position 0 of every table is an ordinary operation taking a flags word
// (bit 0: free the memory), never a C++ virtual destructor.
#pragma once

#include <cstdint>

#if defined(_WIN32) && defined(__i386__)
#define KH_THISCALL __attribute__((thiscall))
#else
#define KH_THISCALL
#endif

namespace khost {

// An argument the callee does not read. Pointer-sized so that natively it can stand for either an
// integer or a pointer in the callee's declaration.
using Word = std::intptr_t;
// A result the caller only compares: the low 32 bits are all the real platform carries.
using WordResult = std::uint32_t;

// Opaque host-side records and streams, as the machine sees them.
struct CHostMachine;
struct CHostCallbacks;
struct CMachineDataInput;
struct CMachineDataOutput;
struct CMachineInterfaceEx;
struct CKitImplementation;

enum ParamType : std::int32_t { kNote = 0, kSwitch = 1, kByte = 2, kWord = 3 };

struct CParameterInfo {
  std::int32_t paramType;
  const char* label;
  const char* description;
  std::int32_t lowest;
  std::int32_t highest;
  std::int32_t valueNone;
  std::int32_t paramFlags;
  std::int32_t valueDefault;
};

struct CAttributeInfo {
  const char* label;
  std::int32_t lowest;
  std::int32_t highest;
  std::int32_t valueDefault;
};

struct CMachineInfo {
  std::int32_t machineKind;
  std::int32_t interfaceVersion;
  std::int32_t infoFlags;
  std::int32_t trackMin;
  std::int32_t trackMax;
  std::int32_t globalParamCount;
  std::int32_t trackParamCount;
  const CParameterInfo* const* paramList;  // global, then track descriptors, then null
  std::int32_t attrCount;
  const CAttributeInfo* const* attrList;  // then null
  const char* fullName;
  const char* shortLabel;
  const char* authorText;
  const char* commandList;  // entries separated by '\n'
  const void* auxPointer;
};

// The machine reads only samplesPerTick (the fourth field); the rest is this host's own.
struct CTimingInfo {
  std::int32_t sampleRate;
  std::int32_t beatsPerMinute;
  std::int32_t ticksPerBeat;
  std::int32_t samplesPerTick;
  std::int32_t positionInTick;
  float ticksPerSecond;
  std::int32_t reserved[4];
};

// The fields every CMachineInterface object starts with. The host writes `timing` and `host`
// after creation and before Initialise; the block pointers belong to the machine.
struct MachineHeader {
  void* const* table;
  std::uint8_t* globalValues;
  std::uint8_t* trackValues;
  std::int32_t* attrValues;
  CTimingInfo* timing;
  CHostCallbacks* host;
};

// A kit machine (one built on the development kit) continues with these fields, in this order,
// up to and including its embedded extension object.
struct KitMachinePrefix {
  MachineHeader header;
  CKitImplementation* kitImpl;
  void* noteTarget;
  void* velTarget;
  std::int32_t numTracks;
  CHostMachine* thisMachine;
  // The extension object: its table, its kitImpl, its owner.
  void* const* extensionTable;
  CKitImplementation* extensionKitImpl;
  void* extensionOwner;
};

// The kit implementation object as the machine sees it: the machine stores its own pointer in
// the first field after the table.
struct KitObjectHeader {
  void* const* table;
  void* machine;
};

// Library entry points (cdecl, no arguments).
using GetInfoFn = const CMachineInfo* (*)();
using CreateMachineFn = void* (*)();

// Positions of CMachineInterface (0..18) and the kit hooks (19..24). After each: the arguments,
// who calls it and on which of the host's threads. khost itself makes every call on the thread
// that drives the song.
namespace mi {
enum Position : int {
  kDestroy = 0,          // (flags); host, main thread; frees the object with bit 0
  kInitialise = 1,       // (CMachineDataInput* or null); host, main thread, once
  kProcessTick = 2,      // (); host, audio thread, once a tick; other machines, from their work
  kWork = 3,             // (float* buffer, int count, int mode) -> bool; host, audio thread
  kWorkStereo = 4,       // (in, out, count, mode) -> bool; host, audio thread
  kStopPlayback = 5,     // (); host
  kSave = 6,             // (CMachineDataOutput*); host, main thread, saving a song
  kApplyAttributes = 7,  // (); host, after writing attributes; other machines
  kRunCommand = 8,       // (int index); host, UI thread; may block in a modal window
  kSetTrackCount = 9,    // (int count); host
  kPosition10 = 10,      // (word)
  kPosition11 = 11,      // (word) -> bool
  kMidiNoteIn = 12,      // (int channel, int note, int velocity); host, MIDI input
  kPosition13 = 13,      // (word)
  kTextForValue = 14,    // (int position, int value) -> const char*; host UI; other machines
  kPosition15 = 15,      // () -> pointer
  kPosition16 = 16,      // (word, word, word) -> bool
  kPosition17 = 17,      // ()
  kPosition18 = 18,      // (word) -> int
  kGetExtension = 19,    // () -> CMachineInterfaceEx*; the kit
  kHook20 = 20,          // (word); the kit
  kOnSamples = 21,       // (float* buffer, int count, int mode) -> bool; the kit, in a work call
  kHook22 = 22,          // (word, word, word) -> bool; the kit, in a stereo work call
  kOnInitialise = 23,    // (CMachineDataInput* or null); the kit, inside Initialise
  kOnSave = 24,          // (CMachineDataOutput*); the kit, inside Save
  kCount = 25,
};
}  // namespace mi

// Positions of the extension object's table.
namespace miex {
enum Position : int {
  kPosition0 = 0,  // (word) -> pointer
  kPosition1 = 1,  // (word) -> bool
  kPosition2 = 2,  // (word, word)
  kPosition3 = 3,  // (word, word) -> word, passed on to kit position 1
  kPosition4 = 4,  // (word) -> word, kit position 2
  kPosition5 = 5,  // (word, word) -> word, kit position 3
  kPosition6 = 6,  // (word, word, word) -> word, kit position 5
  kPosition7 = 7,  // (word, word, word)
  kPosition8 = 8,  // (word, word) -> word, kit position 4
  kPosition9 = 9,  // (word, word, word) -> bool
  kCount = 42,
};
}  // namespace miex

// Positions of CHostCallbacks that machines may call; the others abort with a report.
namespace host {
enum Position : int {
  kGetKitImplementation = 16,   // (int, int) -> CKitImplementation*
  kRegisterExtension = 29,      // (CMachineInterfaceEx*)
  kCurrentMachine = 34,         // () -> CHostMachine*
  kEnumerateMachineNames = 43,  // (CMachineDataOutput*)
  kFindMachine = 44,            // (const char*) -> CHostMachine* or null
  kQueryMachineInfo = 45,       // (CHostMachine*) -> const CMachineInfo*
  kQueryMachineName = 46,       // (CHostMachine*) -> const char*
  kCount = 47,
};
}  // namespace host

// Positions of the kit implementation object.
namespace kit {
enum Position : int {
  kDestroy = 0,      // (flags), called with 1 by the kit base destructor
  kExtension3 = 1,   // miex 3: (word, word) -> word
  kExtension4 = 2,   // miex 4: (word) -> word
  kExtension5 = 3,   // miex 5: (word, word) -> word
  kExtension8 = 4,   // miex 8: (word, word) -> word
  kExtension6 = 5,   // miex 6: (word, word, word) -> word
  kWork = 6,         // mi 3: (float*, int, int) -> bool
  kWorkStereo = 7,   // mi 4: (word, word, word, word) -> bool
  kInitialise = 8,   // (CMachineDataInput* or null)
  kSave = 9,         // mi 6: (CMachineDataOutput*)
  kPosition10 = 10,  // (word), called with 1 at the start of OnInitialise
  kCount = 16,
};
}  // namespace kit

// Streams: position 0 of each is the only operation machines use.
namespace stream {
enum Position : int { kTransfer = 0, kCount = 4 };
}

}  // namespace khost
