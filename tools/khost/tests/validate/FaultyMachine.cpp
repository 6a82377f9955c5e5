#include "FaultyMachine.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>

#include "khost/Calls.h"
#include "khost/Library.h"
#include "khost/Record.h"
#include "khost/Streams.h"
#include "tessary/Tessary.h"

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
void* const* gOriginal = nullptr;
std::array<void*, khost::mi::kCount> gTable;
khost::CMachineInfo gInfo;

template <typename Fn>
Fn Original(int position) {
  return reinterpret_cast<Fn>(gOriginal[position]);
}

using Work = bool(KH_THISCALL*)(void*, float*, int, int);

// The leading fields of a target record, in the order the machine keeps them.
struct TargetView {
  void* host;
  void* ownMachine;
  bool assigned;
  bool pending;
  char savedName[128];
  khost::CHostMachine* machine;
};

const TargetView* NoteTarget(void* self) {
  return static_cast<const TargetView*>(static_cast<khost::KitMachinePrefix*>(self)->noteTarget);
}

khost::CHostCallbacks* HostOf(void* self) { return MachineCalls(self).Header()->host; }

const khost::CMachineInfo* InfoOf(void* self, khost::CHostMachine* record) {
  return CallPosition<const khost::CMachineInfo*>(HostOf(self), khost::host::kQueryMachineInfo,
                                                  record);
}

void* InterfaceOf(khost::CHostMachine* record) {
  return reinterpret_cast<void* const*>(record)[khost::MachineRecord::kInterfaceWord];
}

// The first description seen for a target, read again later: freed memory once it is replaced.
void ReadsKeptDescription(void* self) {
  static std::array<std::pair<khost::CHostMachine*, const khost::CMachineInfo*>, 64> kept{};
  const TargetView* t = NoteTarget(self);
  if (t == nullptr || !t->assigned || t->pending || t->machine == nullptr) return;
  for (auto& [record, info] : kept) {
    if (record == t->machine) {
      if (info != nullptr && info->globalParamCount > 0 && info->paramList[0] != nullptr) {
        volatile std::int32_t lowest = info->paramList[0]->lowest;
        (void)lowest;
      }
      return;
    }
    if (record == nullptr) {
      record = t->machine;
      info = InfoOf(self, t->machine);
      return;
    }
  }
}

// The reset of every row the description claims, however many that is.
void ResetsClaimedRows(void* self) {
  const TargetView* t = NoteTarget(self);
  if (t == nullptr || t->machine == nullptr) return;
  const khost::CMachineInfo* info = InfoOf(self, t->machine);
  void* target = InterfaceOf(t->machine);
  if (info == nullptr || target == nullptr || info->trackParamCount <= 0 ||
      info->globalParamCount < 0)
    return;
  std::uint8_t* at = MachineCalls(target).Header()->trackValues;
  if (at == nullptr) return;
  for (std::int32_t row = 0; row < info->trackMax; ++row)
    for (std::int32_t q = 0; q < info->trackParamCount; ++q) {
      const khost::CParameterInfo* p = info->paramList[info->globalParamCount + q];
      if (p == nullptr) return;
      khost::StoreValue(at, p->paramType, p->valueNone);
      at += p->paramType == khost::kWord ? 2 : 1;
    }
}

// Machines with a tick, work or MIDI call in progress, by object.
std::array<std::atomic<void*>, 16> gBusy{};
struct Busy {
  explicit Busy(void* self) {
    for (auto& slot : gBusy) {
      void* none = nullptr;
      if (slot.compare_exchange_strong(none, self)) {
        slot_ = &slot;
        return;
      }
    }
  }
  ~Busy() {
    if (slot_ != nullptr) slot_->store(nullptr);
  }
  std::atomic<void*>* slot_ = nullptr;
};
bool IsBusy(void* self) {
  for (auto& slot : gBusy)
    if (slot.load() == self) return true;
  return false;
}

bool gCurrentFailed = false;
void* gFirstDialog = nullptr;
thread_local int tWorkDepth = 0;
void StrayWrite(void* self) {
  auto* host = MachineCalls(self).Header()->host;
  auto* record = CallPosition<khost::CHostMachine*>(host, khost::host::kFindMachine, "Synth");
  if (record == nullptr) return;
  void* synth = reinterpret_cast<void* const*>(record)[khost::MachineRecord::kInterfaceWord];
  if (synth != nullptr) MachineCalls(synth).Header()->globalValues[-1] ^= 0x5A;
}

bool KH_THISCALL OnSamples(void* self, float* buffer, int count, int mode) {
  if (gFault == Fault::kCrashOnLongBlock && count > 8000) std::abort();
  if (gFault == Fault::kStopsAfterFailure && gCurrentFailed) return false;
  if (gFault == Fault::kRecursiveWork && tWorkDepth > 0) {
    volatile char frame[256] = {};
    (void)frame;
    return OnSamples(self, buffer, count, mode) && frame[0] == 0;
  }
  Busy busy(self);
  ++tWorkDepth;
  const bool result = Original<Work>(khost::mi::kOnSamples)(self, buffer, count, mode);
  --tWorkDepth;
  if (gFault == Fault::kStrayWrite) StrayWrite(self);
  if (gFault == Fault::kWritesBuffer && buffer != nullptr && count > 0) buffer[0] = 1.0f;
  if (gFault == Fault::kKeepsDescription) ReadsKeptDescription(self);
  if (gFault == Fault::kResetsClaimedRows) ResetsClaimedRows(self);
  return result;
}

void KH_THISCALL ProcessTick(void* self) {
  Busy busy(self);
  // Called as a function, so that no compiler may leave the allocation out.
  if (gFault == Fault::kAllocatesInTick) ::operator delete(::operator new(16));
  Original<void(KH_THISCALL*)(void*)>(khost::mi::kProcessTick)(self);
}

void KH_THISCALL RunCommand(void* self, int index) {
  if (index == 0 && gFault == Fault::kSpinningOk)
    while (IsBusy(self)) std::this_thread::yield();
  if (index == 0 && gFault == Fault::kFirstDialogOnly) {
    if (gFirstDialog == nullptr) gFirstDialog = self;
    self = gFirstDialog;
  }
  Original<void(KH_THISCALL*)(void*, int)>(khost::mi::kRunCommand)(self, index);
}

// The fault keeps the first machine only while it lives: a fault of the dialog, not a crash.
void KH_THISCALL Destroy(void* self, unsigned flags) {
  if (self == gFirstDialog) gFirstDialog = nullptr;
  Original<void(KH_THISCALL*)(void*, unsigned)>(khost::mi::kDestroy)(self, flags);
}

void KH_THISCALL OnInitialise(void* self, khost::CMachineDataInput* in) {
  auto* record = CallPosition<khost::CHostMachine*>(HostOf(self), khost::host::kCurrentMachine);
  if (record == nullptr || InterfaceOf(record) != self) gCurrentFailed = true;
  Original<void(KH_THISCALL*)(void*, khost::CMachineDataInput*)>(khost::mi::kOnInitialise)(self,
                                                                                           in);
}

void KH_THISCALL MidiNoteIn(void* self, int channel, int note, int velocity) {
  Busy busy(self);
  if (gFault != Fault::kOwnBox) {
    Original<void(KH_THISCALL*)(void*, int, int, int)>(khost::mi::kMidiNoteIn)(self, channel, note,
                                                                               velocity);
    return;
  }
#ifdef _WIN32
  MessageBoxA(nullptr, "a box of its own", "Oops", MB_OK);
#else
  // As the machine's stand-in shows a box.
  std::fprintf(stderr, "message box \"Oops\": a box of its own\n");
  std::fflush(stderr);
#endif
  Original<void(KH_THISCALL*)(void*, int, int, int)>(khost::mi::kMidiNoteIn)(self, channel, note,
                                                                             velocity);
}

void KH_THISCALL OnSave(void* self, khost::CMachineDataOutput* out) {
  Original<void(KH_THISCALL*)(void*, khost::CMachineDataOutput*)>(khost::mi::kOnSave)(self, out);
  static unsigned char count = 0;
  ++count;
  khost::WriteBytesTo(out, &count, 1);
}

void* CreateMachine() {
  void* m = gReal->CreateMachine();
  if (m == nullptr) return nullptr;
  if (gOriginal == nullptr) gOriginal = MachineCalls(m).Table();
  for (int i = 0; i < khost::mi::kCount; ++i) gTable[static_cast<std::size_t>(i)] = gOriginal[i];
  gTable[khost::mi::kOnSamples] = reinterpret_cast<void*>(&OnSamples);
  gTable[khost::mi::kProcessTick] = reinterpret_cast<void*>(&ProcessTick);
  gTable[khost::mi::kMidiNoteIn] = reinterpret_cast<void*>(&MidiNoteIn);
  gTable[khost::mi::kRunCommand] = reinterpret_cast<void*>(&RunCommand);
  gTable[khost::mi::kDestroy] = reinterpret_cast<void*>(&Destroy);
  gTable[khost::mi::kOnInitialise] = reinterpret_cast<void*>(&OnInitialise);
  if (gFault == Fault::kSavesExtra) gTable[khost::mi::kOnSave] = reinterpret_cast<void*>(&OnSave);
  *static_cast<void* const**>(m) = gTable.data();
  return m;
}

const khost::CMachineInfo* GetInfo() {
  gInfo = *gReal->GetInfo();
  if (gFault == Fault::kCountsShort) --gInfo.globalParamCount;
  return &gInfo;
}

}  // namespace

khost::ValidateSubject FaultySubject(Fault fault, std::string& error) {
  const std::string path = khost::BesideExecutable(khost::tessary::LibraryFile());
  if (!gReal) gReal = khost::Library::Open(path, error);
  if (!gReal) return {nullptr, path};
  gFault = fault;
  gCurrentFailed = false;
  gFirstDialog = nullptr;
  // The dialog is reached through the real library's driver.
  const std::string setter = khost::tessary::kSetDialogDriver;
  return {khost::Library::FromFunctions(GetInfo, CreateMachine, path,
                                        {{setter, gReal->Symbol(setter)}}),
          path};
}

}  // namespace validatetest
