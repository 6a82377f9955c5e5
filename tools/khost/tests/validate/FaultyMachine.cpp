/*
 * Puts one chosen fault at a time between the host and machines of the real library. FaultySubject
 * opens that library once, sets gFault and returns a library made of GetInfo and CreateMachine.
 * CreateMachine lets the real library build a machine, then points the object at gTable, a copy of
 * its function table with eight entries replaced. Each replacement looks at gFault, acts before,
 * after or instead of the machine's own function, and reaches that one through gOriginal. The
 * state is global, so a machine follows the fault set last, not the one it was created under.
 */
#include "FaultyMachine.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "khost/Calls.h"
#include "khost/Library.h"
#include "khost/Record.h"
#include "khost/Streams.h"
#include "tessary/SavedTargets.h"
#include "tessary/Tessary.h"
#include "validate/Rounding.h"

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
// The machine's own table, taken from the first machine created; null until then, so Original must
// not be used before CreateMachine has succeeded once.
void* const* gOriginal = nullptr;
std::array<void*, khost::mi::kCount> gTable;
// The description handed out. It is a copy, but its lists are still those of the real library.
khost::CMachineInfo gInfo;

// Nothing checks the type: Fn must match the signature of the function at that position, calling
// convention included.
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

// Null when the machine has no note target; the callers test for it.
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
  // Shared by the machines of the whole process. Once its 64 entries are taken, a further record
  // matches nothing and is neither kept nor read.
  static std::array<std::pair<khost::CHostMachine*, const khost::CMachineInfo*>, 64> kept{};
  const TargetView* t = NoteTarget(self);
  if (t == nullptr || !t->assigned || t->pending || t->machine == nullptr) return;
  for (auto& [record, info] : kept) {
    if (record == t->machine) {
      if (info != nullptr && info->globalParamCount > 0 && info->paramList[0] != nullptr) {
        // Volatile, so that the compiler keeps a read whose value nobody uses.
        volatile std::int32_t lowest = info->paramList[0]->lowest;
        (void)lowest;
      }
      return;
    }
    // Entries fill from the front, so the first empty one means the record is new. This call only
    // keeps the description; reading starts with the next.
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
  // Moves through the target's track values, row after row, by the size of each parameter.
  std::uint8_t* at = MachineCalls(target).Header()->trackValues;
  if (at == nullptr) return;
  // The claim alone bounds the loop, not the size of the block: with a word and a byte per row, a
  // claim of 1000 rows writes 3000 bytes.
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
// Marks a machine as busy for the scope of a call. A nested call on the same machine takes a slot
// of its own, so its end leaves the outer mark standing. When the sixteen slots are taken, slot_
// stays null and the call goes unmarked.
struct Busy {
  explicit Busy(void* self) {
    for (auto& slot : gBusy) {
      // Set anew for each slot: a failed exchange writes the slot's value into it.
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
// True for a call on any thread, the asking one included: a command given from inside the
// machine's own tick finds it busy.
bool IsBusy(void* self) {
  for (auto& slot : gBusy)
    if (slot.load() == self) return true;
  return false;
}

// What the faults of other threads and habits keep for each machine, by object.
struct Kept {
  // Null marks a free slot. KeptOf claims it and Destroy gives it back.
  std::atomic<void*> self{nullptr};
  std::atomic<bool> stale{false};  // kStaleShown: answering from before the last change
  // kTextGuardPerMachine: a text call of this machine is in progress.
  std::atomic<bool> texting{false};
  // Guards the bytes below, which a tick writes and a save on another thread may read.
  std::mutex mutex;
  std::vector<std::uint8_t> before;  // kStaleShown: the saved data from before the change
};
std::array<Kept, 128> gKept;
// Finds the machine's slot or claims a free one. The whole array is searched first, since a slot
// freed ahead of the machine's own would otherwise be claimed as a second. Null when the 128 slots
// are taken.
Kept* KeptOf(void* self) {
  for (Kept& k : gKept)
    if (k.self.load() == self) return &k;
  for (Kept& k : gKept) {
    void* none = nullptr;
    if (k.self.compare_exchange_strong(none, self)) return &k;
  }
  return nullptr;
}

using Save = void(KH_THISCALL*)(void*, khost::CMachineDataOutput*);

// Calls the machine's own save, not the replaced OnSave, so no fault shows in the bytes.
std::vector<std::uint8_t> SavedNow(void* self) {
  khost::OutputStream out;
  Original<Save>(khost::mi::kOnSave)(self, out.Raw());
  return out.Bytes();
}

// Remembers what the machine saves now, to show it until the next tick.
void KeepBefore(void* self, Kept& kept) {
  // Saved before the lock is taken, so that the machine's code does not run while it is held.
  std::vector<std::uint8_t> bytes = SavedNow(self);
  std::lock_guard<std::mutex> lock(kept.mutex);
  kept.before = std::move(bytes);
}

void ShowBox(const char* caption, const char* text) {
#ifdef _WIN32
  MessageBoxA(nullptr, text, caption, MB_OK);
#else
  // As the machine's stand-in shows a box.
  std::fprintf(stderr, "message box \"%s\": %s\n", caption, text);
  std::fflush(stderr);
#endif
}

// The machine's own Velocity values one lower, as a scaling that follows the rounding mode gives.
void LowerVelocities(void* self) {
  const khost::MachineDesc& desc = gReal->Description();
  const int velocity = khost::tessary::FindStepParameters(desc).velocity;
  std::uint8_t* block = MachineCalls(self).Header()->trackValues;
  if (velocity < 0 || block == nullptr) return;
  const khost::BlockLayout layout(desc);
  for (int row = 0; row < layout.trackRows; ++row) {
    std::uint8_t* at = block + layout.TrackOffset(row, velocity);
    const std::int32_t v = khost::LoadValue(at, khost::kByte);
    // 100 becomes 99; 0 and 255 stay as they are.
    if (v > 0 && v != 255) khost::StoreValue(at, khost::kByte, v - 1);
  }
}

// The host as a machine that compares names letter case aside (cp1252's letters too) sees it: its
// FindMachine answers the first machine of such a name. A copy of the host object's leading words
// with a table of its own, whose other positions are the host's.
struct CaseBlindHost {
  // Must come first: a call on the host object finds its table through the first word.
  void* const* table;
  // The host's own functions at the other positions are called with this copy as their object, and
  // find the host's second word here.
  void* owner;
  khost::CHostCallbacks* real;
};
std::array<void*, khost::host::kCount> gHostTable;
std::array<CaseBlindHost, 128> gCaseBlind;
// Only counts up: entries are not given back, as machines keep pointers to them. Past 128 a
// machine keeps the real host.
std::atomic<int> gCaseBlindUsed{0};

// Moves a capital by 0x20: 0x41 becomes 0x61, 0xC4 becomes 0xE4. 0xD7 lies among the capitals but
// is the multiplication sign.
unsigned char Folded(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  return c;
}

// Lists the host's names, finds the first that matches with case folded, and asks the host again
// with the spelling it uses itself. A null name, or one without a match, goes to the host
// unchanged.
khost::CHostMachine* KH_THISCALL CaseBlindFind(void* self, const char* name) {
  khost::CHostCallbacks* real = static_cast<CaseBlindHost*>(self)->real;
  if (name != nullptr) {
    khost::OutputStream out;
    CallPosition<void>(real, khost::host::kEnumerateMachineNames, out.Raw());
    const std::vector<std::uint8_t>& names = out.Bytes();
    const std::size_t length = std::strlen(name);
    for (std::size_t at = 0; at < names.size();) {
      const std::size_t end =
          std::find(names.begin() + static_cast<std::ptrdiff_t>(at), names.end(), 0) -
          names.begin();
      // Lengths are compared first, which keeps the index below inside this name.
      bool same = end - at == length;
      for (std::size_t i = 0; same && i < length; ++i)
        same = Folded(names[at + i]) == Folded(static_cast<unsigned char>(name[i]));
      if (same) {
        const std::string found(names.begin() + static_cast<std::ptrdiff_t>(at),
                                names.begin() + static_cast<std::ptrdiff_t>(end));
        return CallPosition<khost::CHostMachine*>(real, khost::host::kFindMachine, found.c_str());
      }
      // Steps over the NUL: in "Synth\0Bass\0" the first name ends at 5 and the next starts at 6.
      at = end + 1;
    }
  }
  return CallPosition<khost::CHostMachine*>(real, khost::host::kFindMachine, name);
}

void UseCaseBlindHost(void* self) {
  khost::MachineHeader* header = MachineCalls(self).Header();
  const int n = gCaseBlindUsed.fetch_add(1);
  if (header->host == nullptr || n >= static_cast<int>(gCaseBlind.size())) return;
  void* const* hostTable = *reinterpret_cast<void* const* const*>(header->host);
  for (int i = 0; i < khost::host::kCount; ++i)
    gHostTable[static_cast<std::size_t>(i)] = hostTable[i];
  gHostTable[khost::host::kFindMachine] = reinterpret_cast<void*>(&CaseBlindFind);
  CaseBlindHost& proxy = gCaseBlind[static_cast<std::size_t>(n)];
  proxy = {gHostTable.data(), reinterpret_cast<void* const*>(header->host)[1], header->host};
  // From here on HostOf gives the copy too, so the faults' own host calls go through it.
  header->host = reinterpret_cast<khost::CHostCallbacks*>(&proxy);
}

// A Load that reads each name to its NUL without a bound, before the machine reads the bytes.
void KH_THISCALL EndlessNames(void* self, khost::CMachineDataInput* in,
                              void(KH_THISCALL* initialise)(void*, khost::CMachineDataInput*)) {
  std::vector<std::uint8_t> bytes;
  std::uint8_t c = 0;
  auto read = [&] {
    CallPosition<void>(in, khost::stream::kTransfer, &c, 1);
    bytes.push_back(c);
  };
  read();  // the kit's version
  for (int target = 0; target < 2; ++target) {
    read();
    read();
    // The second byte decides: after 0xFF come a name up to its NUL and eight more bytes,
    // otherwise the target ends here.
    if (c != 0xFF) continue;
    // Only a zero byte ends this loop; data that never gives one keeps it reading and the vector
    // growing.
    do read();
    while (c != 0);
    for (int i = 0; i < 8; ++i) read();
  }
  // The input has been read up, so the machine loads from a copy of the bytes.
  khost::InputStream again(bytes, khost::EndOfData::kZeroFill);
  initialise(self, again.Raw());
}

// Holds on for a moment (a busy wait: a sleep this short rounds to none on Windows), so that
// another thread's call meets what a fault leaves open meanwhile.
void Linger() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
  while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
}

// Set by OnInitialise and cleared only by FaultySubject: one failed lookup stops the work calls of
// every machine under kStopsAfterFailure.
bool gCurrentFailed = false;
void* gFirstDialog = nullptr;
// Above 0 while a machine's own work call runs on this thread, whichever machine it is.
thread_local int tWorkDepth = 0;
// Flips bits just in front of the global values of the machine named "Synth". The exclusive or
// undoes itself: 0x00 becomes 0x5A, and the next call brings 0x00 back.
void StrayWrite(void* self) {
  auto* host = MachineCalls(self).Header()->host;
  auto* record = CallPosition<khost::CHostMachine*>(host, khost::host::kFindMachine, "Synth");
  if (record == nullptr) return;
  void* synth = reinterpret_cast<void* const*>(record)[khost::MachineRecord::kInterfaceWord];
  if (synth != nullptr) MachineCalls(synth).Header()->globalValues[-1] ^= 0x5A;
}

bool KH_THISCALL OnSamples(void* self, float* buffer, int count, int mode) {
  if (gFault == Fault::kCrashOnLongBlock && count > 8000) std::abort();
  if (gFault == Fault::kStaleShown)
    if (Kept* kept = KeptOf(self)) kept->stale = false;
  if (gFault == Fault::kStopsAfterFailure && gCurrentFailed) return false;
  if (gFault == Fault::kRecursiveWork && tWorkDepth > 0) {
    // The depth is still above 0 in the inner call, so it calls itself again until the stack runs
    // out. Reading the volatile array after the call keeps the compiler from turning the recursion
    // into a loop.
    volatile char frame[256] = {};
    (void)frame;
    return OnSamples(self, buffer, count, mode) && frame[0] == 0;
  }
  Busy busy(self);
  ++tWorkDepth;
  const bool result = Original<Work>(khost::mi::kOnSamples)(self, buffer, count, mode);
  --tWorkDepth;
  if (gFault == Fault::kStrayWrite) StrayWrite(self);
  // Written after the machine's own work, which could otherwise overwrite it.
  if (gFault == Fault::kWritesBuffer && buffer != nullptr && count > 0) buffer[0] = 1.0f;
  if (gFault == Fault::kKeepsDescription) ReadsKeptDescription(self);
  if (gFault == Fault::kResetsClaimedRows) ResetsClaimedRows(self);
  return result;
}

// Per thread: RunCommand sets it on the thread that gives the OK, so a tick shows the box only for
// an OK given inside it, not for one from another thread.
thread_local bool tOkInside = false;

void KH_THISCALL ProcessTick(void* self) {
  Busy busy(self);
  // Called as a function, so that no compiler may leave the allocation out.
  if (gFault == Fault::kAllocatesInTick) ::operator delete(::operator new(16));
  if (gFault == Fault::kRoundingVelocity &&
      khost::validate::CurrentRounding() != khost::validate::Rounding::kNearest)
    LowerVelocities(self);
  Kept* kept = gFault == Fault::kStaleShown ? KeptOf(self) : nullptr;
  const TargetView* note = NoteTarget(self);
  // Read before the machine's own tick: pending before and not after means that this tick resolved
  // the target. Then the state saved beforehand is shown until the next tick or work call clears
  // the mark.
  const bool pending = note != nullptr && note->pending;
  if (kept != nullptr) {
    kept->stale = false;
    if (pending) KeepBefore(self, *kept);
  }
  Original<void(KH_THISCALL*)(void*)>(khost::mi::kProcessTick)(self);
  if (kept != nullptr && pending && !note->pending) kept->stale = true;
  if (gFault == Fault::kBoxAfterOk && tOkInside) {
    tOkInside = false;
    ShowBox("Error", "Machine named 'Lost' could not be found.");
  }
}

void KH_THISCALL RunCommand(void* self, int index) {
  // Inside a call of the same machine on this thread the wait never ends, as the mark goes only
  // when that outer call returns. From another thread it lasts until the machine is idle.
  if (index == 0 && gFault == Fault::kSpinningOk)
    while (IsBusy(self)) std::this_thread::yield();
  if (index == 0 && gFault == Fault::kBoxAfterOk && IsBusy(self)) tOkInside = true;
  if (index == 0 && gFault == Fault::kDialogMachineShared) {
    static std::atomic<void*> dialogMachine{nullptr};
    dialogMachine = self;
    // Time for a second dialog to store its machine: if A stores, then B within the 20 ms, A's OK
    // is carried out on B.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    self = dialogMachine;
  }

  if (index == 0 && gFault == Fault::kFirstDialogOnly) {
    if (gFirstDialog == nullptr) gFirstDialog = self;
    self = gFirstDialog;
  }
  Original<void(KH_THISCALL*)(void*, int)>(khost::mi::kRunCommand)(self, index);
}

// The fault keeps the first machine only while it lives: a fault of the dialog, not a crash.
void KH_THISCALL Destroy(void* self, unsigned flags) {
  if (self == gFirstDialog) gFirstDialog = nullptr;
  for (Kept& k : gKept)
    if (k.self.load() == self) {
      // Cleared before self, which frees the slot: a machine that claims it next must not find old
      // marks.
      k.stale = false;
      k.texting = false;
      k.self = nullptr;
    }
  Original<void(KH_THISCALL*)(void*, unsigned)>(khost::mi::kDestroy)(self, flags);
}

void KH_THISCALL OnInitialise(void* self, khost::CMachineDataInput* in) {
  auto* record = CallPosition<khost::CHostMachine*>(HostOf(self), khost::host::kCurrentMachine);
  // The host must name a current machine while this one initialises, and its record must already
  // lead to this object.
  if (record == nullptr || InterfaceOf(record) != self) gCurrentFailed = true;
  // Before the machine's own initialise, so that it meets the copied host from its first lookup
  // on.
  if (gFault == Fault::kCaseBlindName) UseCaseBlindHost(self);
  using Initialise = void(KH_THISCALL*)(void*, khost::CMachineDataInput*);
  if (gFault == Fault::kEndlessName && in != nullptr)
    return EndlessNames(self, in, Original<Initialise>(khost::mi::kOnInitialise));
  Original<Initialise>(khost::mi::kOnInitialise)(self, in);
}

const char* KH_THISCALL TextForValue(void* self, int position, int value) {
  using Text = const char*(KH_THISCALL*)(void*, int, int);
  // The two positions after the globals: with 3 globals, 3 and 4.
  const int note = static_cast<int>(gReal->Description().globals.size());
  if (gFault == Fault::kStaleShown && (position == note || position == note + 1)) {
    Kept* kept = KeptOf(self);
    if (kept != nullptr && kept->stale) return nullptr;  // as before the targets were resolved
  }
  if (gFault == Fault::kTextGuardPerMachine) {
    Kept* kept = KeptOf(self);
    // The exchange returns the earlier value: the first caller gets false and goes on, one that
    // overlaps it on the same machine gets no text.
    if (kept != nullptr && kept->texting.exchange(true)) return nullptr;
    const char* text = Original<Text>(khost::mi::kTextForValue)(self, position, value);
    Linger();
    if (kept != nullptr) kept->texting = false;
    return text;
  }
  const char* text = Original<Text>(khost::mi::kTextForValue)(self, position, value);
  if (gFault != Fault::kSharedTextBuffer || text == nullptr) return text;
  static char shared[256];
  std::snprintf(shared, sizeof shared, "%s", text);
  // The wait falls between filling the buffer and returning it, so another thread's text can
  // replace this one before the caller reads it.
  Linger();
  return shared;
}

// The machine whose name its note target was saved under, when that one's description claims
// more rows than a machine may have.
bool NoteOnLyingRows(void* self) {
  const TargetView* t = NoteTarget(self);
  if (t == nullptr || !t->assigned) return false;
  // Looked up by the saved name, not taken from the record's machine field, so it does not depend
  // on the target being resolved.
  auto* record =
      CallPosition<khost::CHostMachine*>(HostOf(self), khost::host::kFindMachine, t->savedName);
  const khost::CMachineInfo* info = record != nullptr ? InfoOf(self, record) : nullptr;
  // 256 rows still pass; 257 or -1 count as lying.
  return info != nullptr && (info->trackMax > 256 || info->trackMax < 0);
}

void KH_THISCALL MidiNoteIn(void* self, int channel, int note, int velocity) {
  Busy busy(self);
  if (gFault != Fault::kOwnBox) {
    Original<void(KH_THISCALL*)(void*, int, int, int)>(khost::mi::kMidiNoteIn)(self, channel, note,
                                                                               velocity);
    return;
  }
  ShowBox("Oops", "a box of its own");
  Original<void(KH_THISCALL*)(void*, int, int, int)>(khost::mi::kMidiNoteIn)(self, channel, note,
                                                                             velocity);
}

// The note target's machine, which the host answers no name for now (removed).
bool NoteOnNameless(void* self) {
  const TargetView* t = NoteTarget(self);
  if (t == nullptr || !t->assigned || t->machine == nullptr) return false;
  const char* name =
      CallPosition<const char*>(HostOf(self), khost::host::kQueryMachineName, t->machine);
  // Only an empty name counts as removed; a null answer does not.
  return name != nullptr && *name == 0;
}

// Three of the faults write bytes of their own and return without the machine's save; kSavesExtra
// lets it run and adds a byte at the end.
void KH_THISCALL OnSave(void* self, khost::CMachineDataOutput* out) {
  if (gFault == Fault::kSavesEmptyName && NoteOnNameless(self)) {
    const std::vector<std::uint8_t> nameless = khost::tessary::EncodeTargets(
        khost::tessary::SavedTarget::To("", khost::tessary::kGlobalTarget, 0),
        khost::tessary::SavedTarget::To("", khost::tessary::kTrackTarget, 1));
    khost::WriteBytesTo(out, nameless.data(), static_cast<int>(nameless.size()));
    return;
  }
  if (gFault == Fault::kStaleShown) {
    Kept* kept = KeptOf(self);
    if (kept != nullptr && kept->stale) {
      std::lock_guard<std::mutex> lock(kept->mutex);
      khost::WriteBytesTo(out, kept->before.data(), static_cast<int>(kept->before.size()));
      return;
    }
  }
  if (gFault == Fault::kDropsLyingTarget && NoteOnLyingRows(self)) {
    const std::vector<std::uint8_t> none = khost::tessary::EncodeTargets({}, {});
    khost::WriteBytesTo(out, none.data(), static_cast<int>(none.size()));
    return;
  }
  Original<Save>(khost::mi::kOnSave)(self, out);
  if (gFault != Fault::kSavesExtra) return;
  // Goes up with each save, so two saves of the same state differ in their last byte.
  static unsigned char count = 0;
  ++count;
  khost::WriteBytesTo(out, &count, 1);
}

void* CreateMachine() {
  void* m = gReal->CreateMachine();
  if (m == nullptr) return nullptr;
  // Must be read before the object's table pointer is replaced below; afterwards it would give
  // gTable, and Original would lead back into the replacements.
  if (gOriginal == nullptr) gOriginal = MachineCalls(m).Table();
  for (int i = 0; i < khost::mi::kCount; ++i) gTable[static_cast<std::size_t>(i)] = gOriginal[i];
  gTable[khost::mi::kOnSamples] = reinterpret_cast<void*>(&OnSamples);
  gTable[khost::mi::kProcessTick] = reinterpret_cast<void*>(&ProcessTick);
  gTable[khost::mi::kMidiNoteIn] = reinterpret_cast<void*>(&MidiNoteIn);
  gTable[khost::mi::kRunCommand] = reinterpret_cast<void*>(&RunCommand);
  gTable[khost::mi::kDestroy] = reinterpret_cast<void*>(&Destroy);
  gTable[khost::mi::kOnInitialise] = reinterpret_cast<void*>(&OnInitialise);
  gTable[khost::mi::kOnSave] = reinterpret_cast<void*>(&OnSave);
  gTable[khost::mi::kTextForValue] = reinterpret_cast<void*>(&TextForValue);
  *static_cast<void* const**>(m) = gTable.data();
  return m;
}

const khost::CMachineInfo* GetInfo() {
  // Copied afresh at each call, so the count is one short each time and does not sink further.
  gInfo = *gReal->GetInfo();
  if (gFault == Fault::kCountsShort) --gInfo.globalParamCount;
  if (gFault == Fault::kNullAttributeList) gInfo.attrList = nullptr;
  return &gInfo;
}

}  // namespace

khost::ValidateSubject FaultySubject(Fault fault, std::string& error) {
  const std::string path = khost::BesideExecutable(khost::tessary::LibraryFile());
  // Stays open for later subjects: gOriginal and the machines' functions point into it.
  if (!gReal) gReal = khost::Library::Open(path, error);
  // The caller sees the failure by the null library; the path is given all the same.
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
