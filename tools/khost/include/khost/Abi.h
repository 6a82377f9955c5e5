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

// Positions of CMachineInterface (0..18) and the kit hooks (19..24), each with its arguments. Who
// calls each and on which threads is tagged once, at the interface's declaration
// (src/host/MachineInterface.h, src/host/Kit.h). khost makes every call on the thread that drives
// the song, but for the validator's checks that ask texts, saves and dialogs from threads of their
// own.
namespace mi {
enum Position : int {
  kDestroy = 0,          // (flags); frees the object with bit 0
  kInitialise = 1,       // (CMachineDataInput* or null); once
  kProcessTick = 2,      // (); once a tick, and from other machines' work
  kWork = 3,             // (float* buffer, int count, int mode) -> bool
  kWorkStereo = 4,       // (in, out, count, mode) -> bool
  kStopPlayback = 5,     // ()
  kSave = 6,             // (CMachineDataOutput*); saving a song
  kApplyAttributes = 7,  // (); after the attributes changed
  kRunCommand = 8,       // (int index): an entry of the command menu
  kSetTrackCount = 9,    // (int count)
  kPosition10 = 10,      // (word)
  kPosition11 = 11,      // (word) -> bool
  kMidiNoteIn = 12,      // (int channel, int note, int velocity)
  kPosition13 = 13,      // (word)
  kTextForValue = 14,    // (int position, int value) -> const char*
  kPosition15 = 15,      // () -> pointer
  kPosition16 = 16,      // (word, word, word) -> bool
  kPosition17 = 17,      // ()
  kPosition18 = 18,      // (word) -> int
  kGetExtension = 19,    // () -> CMachineInterfaceEx*
  kHook20 = 20,          // (word)
  kOnSamples = 21,       // (float* buffer, int count, int mode) -> bool; in a work call
  kHook22 = 22,          // (word, word, word) -> bool; in a stereo work call
  kOnInitialise = 23,    // (CMachineDataInput* or null); inside Initialise
  kOnSave = 24,          // (CMachineDataOutput*); inside Save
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
