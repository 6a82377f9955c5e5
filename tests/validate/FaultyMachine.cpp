/*
 * Wraps the real machine library so that it shows one chosen fault, for testing the validator.
 * FaultySubject opens the real library, sets the fault and returns a library built from GetInfo
 * and CreateMachine. CreateMachine makes a real machine and points it at a changed copy of its
 * function table, whose replacements call the original through gOriginal. Fault and tables are
 * shared, so the latest FaultySubject call decides for all machines.
 */
#include "FaultyMachine.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "khost/Calls.h"
#include "khost/Library.h"
#include "khost/Record.h"
#include "khost/Streams.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace validatetest {
namespace {

using khost::CallPosition;
using khost::MachineCalls;

// The library's entry points are plain functions: the fault in force and the tables are shared.
std::shared_ptr<khost::Library> gReal;
Fault gFault = Fault::kNone;
// Taken from the first machine made and kept from then on; Original() reads it, so it must be set
// before a replacement runs.
void* const* gOriginal = nullptr;
std::array<void*, khost::mi::kCount> gTable;
khost::CMachineInfo gInfo;

// Fn must match the original entry exactly, calling convention and leading self included, since
// the cast checks nothing.
template <typename Fn>
Fn Original(int position) {
  return reinterpret_cast<Fn>(gOriginal[position]);
}

// Flips bits just before the global values of the machine "Synth". XOR with 0x5A always changes
// the value, but a second call restores it. A song without that machine is left alone.
void StrayWrite(void* self) {
  auto* host = MachineCalls(self).Header()->host;
  auto* record = CallPosition<khost::CHostMachine*>(host, khost::host::kFindMachine, "Synth");
  if (record == nullptr) return;
  void* synth = reinterpret_cast<void* const*>(record)[khost::MachineRecord::kInterfaceWord];
  if (synth != nullptr) MachineCalls(synth).Header()->globalValues[-1] ^= 0x5A;
}

bool KH_THISCALL OnSamples(void* self, float* buffer, int count, int mode) {
  // 8000 samples still pass; 8001 abort before the original is called.
  if (gFault == Fault::kCrashOnLongBlock && count > 8000) std::abort();
  const bool result = Original<bool(KH_THISCALL*)(void*, float*, int, int)>(khost::mi::kOnSamples)(
      self, buffer, count, mode);
  if (gFault == Fault::kStrayWrite) StrayWrite(self);
  // Written after the original has run, so that its output cannot cover the change; the result is
  // returned as it was.
  if (gFault == Fault::kWritesBuffer && buffer != nullptr && count > 0) buffer[0] = 1.0f;
  return result;
}

void KH_THISCALL ProcessTick(void* self) {
  // Called as a function, so that no compiler may leave the allocation out.
  ::operator delete(::operator new(16));
  Original<void(KH_THISCALL*)(void*)>(khost::mi::kProcessTick)(self);
}

void KH_THISCALL MidiNoteIn(void* self, int channel, int note, int velocity) {
#ifdef _WIN32
  MessageBoxA(nullptr, "a box of its own", "Oops", MB_OK);
#else
  // As the machine's stand-in shows a box.
  std::fprintf(stderr, "message box \"Oops\": a box of its own\n");
  std::fflush(stderr);
#endif
  Original<void(KH_THISCALL*)(void*, int, int, int)>(khost::mi::kMidiNoteIn)(self, channel, note, velocity);
}

void KH_THISCALL OnSave(void* self, khost::CMachineDataOutput* out) {
  Original<void(KH_THISCALL*)(void*, khost::CMachineDataOutput*)>(khost::mi::kOnSave)(self, out);
  // Shared by all machines and kept between calls, so two saves of the same state end in different
  // bytes, such as 1 and 2.
  static unsigned char count = 0;
  ++count;
  khost::WriteBytesTo(out, &count, 1);
}

void* CreateMachine() {
  void* m = gReal->CreateMachine();
  if (m == nullptr) return nullptr;
  if (gOriginal == nullptr) gOriginal = MachineCalls(m).Table();
  for (int i = 0; i < khost::mi::kCount; ++i) gTable[static_cast<std::size_t>(i)] = gOriginal[i];
  // Replaced under every fault, because three of them act in it; under the others it only passes
  // the call on.
  gTable[khost::mi::kOnSamples] = reinterpret_cast<void*>(&OnSamples);
  if (gFault == Fault::kAllocatesInTick) gTable[khost::mi::kProcessTick] = reinterpret_cast<void*>(&ProcessTick);
  if (gFault == Fault::kOwnBox) gTable[khost::mi::kMidiNoteIn] = reinterpret_cast<void*>(&MidiNoteIn);
  if (gFault == Fault::kSavesExtra) gTable[khost::mi::kOnSave] = reinterpret_cast<void*>(&OnSave);
  *static_cast<void* const**>(m) = gTable.data();
  return m;
}

const khost::CMachineInfo* GetInfo() {
  // Copied afresh on each call, so the count is lowered by one from the real value and never sinks
  // further.
  gInfo = *gReal->GetInfo();
  if (gFault == Fault::kCountsShort) --gInfo.globalParamCount;
  return &gInfo;
}

}  // namespace

khost::ValidateSubject FaultySubject(Fault fault, std::string& error) {
  const std::string path = khost::BesideExecutable(std::string("Korvex Tessary") + khost::LibrarySuffix());
  // The real library is opened once and reused; a failed opening leaves gReal null, so the next
  // call tries again.
  if (!gReal) gReal = khost::Library::Open(path, error);
  if (!gReal) return {nullptr, path};
  gFault = fault;
  // Named by the real file: the dialog is reached through it.
  return {khost::Library::FromFunctions(GetInfo, CreateMachine, path), path};
}

}  // namespace validatetest
