// A song: machines by name, each with its host record, its host callbacks, its kit implementation
// and its value blocks, driven the way the Buzz host drives them.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "khost/Abi.h"
#include "khost/Builtin.h"
#include "khost/Calls.h"
#include "khost/Description.h"
#include "khost/Kit.h"
#include "khost/Library.h"
#include "khost/MessageBoxes.h"
#include "khost/Record.h"
#include "khost/Streams.h"

namespace khost {

class Song;
class Machine;

// The CHostCallbacks object of one machine: it answers for that machine (CurrentMachine) and looks
// up the others in the song.
class HostCallbacks {
 public:
  HostCallbacks(Song& song, Machine& machine);
  HostCallbacks(const HostCallbacks&) = delete;
  HostCallbacks& operator=(const HostCallbacks&) = delete;

  CHostCallbacks* Raw() { return reinterpret_cast<CHostCallbacks*>(&object_); }

  int CallCount(int position) const;
  int TotalCalls() const { return static_cast<int>(order_.size()); }
  // Positions called, in order.
  const std::vector<int>& CallOrder() const { return order_; }
  void ResetCounts() { order_.clear(); }
  // Off: calls are not kept (keeping them allocates, inside the machine's call).
  void SetRecording(bool on) { recording_ = on; }
  // Calls of a position over the machine's life, counted while not recording too and from any
  // number of threads at once.
  int Tally(int position) const { return tally_[position].load(); }
  // Arguments of the last GetKitImplementation call.
  std::pair<int, int> KitArguments() const { return kitArguments_; }
  CMachineInterfaceEx* RegisteredExtension() const { return extension_; }

 private:
  struct Object {
    void* const* table;
    HostCallbacks* owner;
  };
  static void* const* Table();
  static HostCallbacks& Of(void* self, int position) {
    return static_cast<Object*>(self)->owner->Count(position);
  }

  // Called by the machine on the thread of whatever host call it is in.
  static CKitImplementation* KH_THISCALL GetKitImplementation(void* self, int a, int b);
  static void KH_THISCALL RegisterExtension(void* self, CMachineInterfaceEx* ex);
  static CHostMachine* KH_THISCALL CurrentMachine(void* self);
  static void KH_THISCALL EnumerateMachineNames(void* self, CMachineDataOutput* out);
  static CHostMachine* KH_THISCALL FindMachine(void* self, const char* name);
  static const CMachineInfo* KH_THISCALL QueryMachineInfo(void* self, CHostMachine* record);
  static const char* KH_THISCALL QueryMachineName(void* self, CHostMachine* record);

  HostCallbacks& Count(int position) {
    tally_[position].fetch_add(1, std::memory_order_relaxed);
    if (recording_) order_.push_back(position);
    return *this;
  }

  Object object_;
  Song& song_;
  Machine& machine_;
  std::vector<int> order_;
  std::array<std::atomic<int>, host::kCount> tally_{};
  bool recording_ = true;
  std::pair<int, int> kitArguments_{0, 0};
  CMachineInterfaceEx* extension_ = nullptr;
};

// The values the host writes before one tick: every value at its no-value code until set.
class ValueFrame {
 public:
  explicit ValueFrame(const MachineDesc& desc);

  ValueFrame& Global(int index, std::int32_t value);
  ValueFrame& Track(int track, int index, std::int32_t value);

  const std::vector<std::uint8_t>& GlobalBytes() const { return globals_; }
  const std::vector<std::uint8_t>& TrackBytes() const { return tracks_; }

 private:
  BlockLayout layout_;
  std::vector<std::int32_t> globalTypes_, trackTypes_;
  std::vector<std::uint8_t> globals_, tracks_;
};

// What CurrentMachine answers for a machine: its own record, or (a host that fails to know it) a
// null record, or a record the host knows by the machine's name that holds no interface pointer.
enum class CurrentAnswer { kOwnRecord, kNull, kForeignRecord };

struct MachineOptions {
  // Saved data as the kit writes it (its version byte, then the machine's own); none for a new
  // machine.
  std::optional<std::vector<std::uint8_t>> savedData;
  EndOfData endOfData = EndOfData::kZeroFill;
  // False: created, host and timing set, but not initialised (see Machine::Initialise).
  bool initialise = true;
  // Above 0: SetTrackCount with it right after Initialise.
  int tracks = 0;
  CurrentAnswer currentMachine = CurrentAnswer::kOwnRecord;
};

class Machine {
 public:
  static constexpr int kWorkMode = 2;
  // Fills a work buffer before the call: a machine that renders nothing leaves every sample so.
  static constexpr float kWorkMarker = 0.375f;

  Machine(Song& song, std::string name);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const std::string& Name() const { return name_; }
  bool IsBuiltin() const { return builtin_ != nullptr; }
  bool IsRemoved() const { return removed_; }
  // Removed, and the host has cleaned up after it (see Song::Remove).
  bool IsCleanedUp() const { return cleanedUp_; }
  const MachineDesc& Desc() const { return *desc_; }
  // The description the host hands out now (a built-in machine's may be replaced); null once the
  // machine is removed and cleaned up.
  const CMachineInfo* Info() const;
  const BlockLayout& Layout() const { return *layout_; }

  void* Interface() const { return interface_; }
  MachineCalls Calls() const { return MachineCalls(interface_); }
  MachineRecord& Record() { return record_; }
  HostCallbacks& Host() { return host_; }
  KitImplementation& Kit() { return kit_; }
  BuiltinMachine* Builtin() const { return builtin_.get(); }
  // The stream the machine was initialised from, kept for inspection; null for a new machine.
  InputStream* LoadStream() const { return loadStream_.get(); }

  // Initialise with saved data as the kit writes it, or none for a new machine.
  void Initialise(const std::optional<std::vector<std::uint8_t>>& savedData = std::nullopt,
                  EndOfData endOfData = EndOfData::kZeroFill);
  void SetTrackCount(int count);
  int TrackCount() const { return trackCount_; }

  ValueFrame Frame() const { return ValueFrame(*desc_); }
  // Writes the whole global block and every track row, then ProcessTick.
  void Tick(const ValueFrame& values);
  void Tick() { Tick(Frame()); }
  // One work call for a block of `samples`; the buffer is filled with a marker value first.
  bool Work(int samples, int mode = kWorkMode);
  const std::vector<float>& WorkBuffer() const { return workBuffer_; }
  bool WorkBufferUntouched() const;
  void MidiNote(int channel, int note, int velocity);
  void RunCommand(int index);
  const char* TextForValue(int position, int value);
  // Writes one attribute value, then ApplyAttributes.
  void SetAttribute(int index, std::int32_t value);
  void StopPlayback();

  // Saves through the kit: the kit's byte, then the machine's data.
  std::vector<std::uint8_t> Save();
  // The machine's own data only (the kit's byte checked and cut off).
  std::vector<std::uint8_t> SaveMachineData();

  // QueryMachineName answers null for this machine while set.
  void AnswerNameAsNull(bool on) { nameIsNull_ = on; }
  // The host answers an empty name for the machine, as Buzz does for one it has removed.
  void AnswerNameAsEmpty(bool on) { nameIsEmpty_ = on; }
  bool AnswersNameAsNull() const { return nameIsNull_; }

 private:
  friend class Song;
  friend class HostCallbacks;

  void AttachLibrary(std::shared_ptr<Library> library);
  void AttachBuiltin(const BuiltinSpec& spec);
  void Bind(void* object);
  void Destroy();

  Song& song_;
  std::string name_;
  std::shared_ptr<Library> library_;
  std::unique_ptr<BuiltinMachine> builtin_;
  const CMachineInfo* info_ = nullptr;
  const MachineDesc* desc_ = nullptr;
  std::unique_ptr<BlockLayout> layout_;
  void* interface_ = nullptr;
  MachineRecord record_;
  HostCallbacks host_;
  KitImplementation kit_;
  std::unique_ptr<InputStream> loadStream_;
  std::vector<float> workBuffer_;
  int trackCount_ = -1;
  bool removed_ = false;
  bool cleanedUp_ = false;
  bool nameIsNull_ = false;
  bool nameIsEmpty_ = false;
  CurrentAnswer currentAnswer_ = CurrentAnswer::kOwnRecord;
  // What kForeignRecord answers: odd words only, as many as the machine's search for its own
  // pointer may read (65,536), so that the search ends without finding it.
  std::vector<std::uintptr_t> foreignRecord_;
  CHostMachine* ForeignRecord() { return reinterpret_cast<CHostMachine*>(foreignRecord_.data()); }
};

class Song {
 public:
  static constexpr int kDefaultSamplesPerTick = 5250;  // 44100 Hz, 126 BPM, 4 ticks a beat

  // `interfaceWord`: the word of every machine's record that holds its interface pointer.
  explicit Song(int samplesPerTick = kDefaultSamplesPerTick,
                int interfaceWord = MachineRecord::kInterfaceWord);
  ~Song();
  Song(const Song&) = delete;
  Song& operator=(const Song&) = delete;

  // A machine of a library. Returns null (with the reason in `error`) when CreateMachine gives
  // none or the name is taken.
  Machine* AddMachine(std::shared_ptr<Library> library, const std::string& name,
                      const MachineOptions& options = {});
  Machine* AddBuiltin(const BuiltinSpec& spec, const std::string& name);

  Machine* Find(std::string_view name) const;
  // The machine whose record this is (its own or the foreign one CurrentMachine may answer),
  // removed ones included; null for a pointer not of this song.
  Machine* ByRecord(const CHostMachine* record) const;
  std::vector<Machine*> Machines() const;  // in the order they were added

  // False when the new name is taken, unless `shareName`: a host that lets two machines share a
  // name, which then finds the one added first.
  bool Rename(std::string_view name, const std::string& newName, bool shareName = false);
  // Takes the machine out of the song. Its record stays alive (and readable); a library machine
  // is destroyed (flags 1), a built-in one is kept so that stray writes show. Without clean-up
  // the record keeps answering its last name; with it, as a host that has cleaned up between two
  // ticks, the record's interface word is cleared and QueryMachineInfo and QueryMachineName give
  // null for it.
  bool Remove(std::string_view name, bool cleanUp = false);

  CTimingInfo& Timing() { return timing_; }
  void SetSamplesPerTick(int samples) { timing_.samplesPerTick = samples; }

  // Off: the song's calls leave message boxes to a watcher of the program's own (MessageBoxes.h).
  void SetCaptureMessageBoxes(bool on) { captureBoxes_ = on; }
  // Message boxes raised during any machine call of this song, in order.
  const std::vector<MessageBoxRecord>& MessageBoxes() const { return messageBoxes_; }
  std::vector<MessageBoxRecord> TakeMessageBoxes();

  // Calls made into built-in machines, in order, over all of them.
  struct Event {
    std::string machine;
    BuiltinMachine::CallKind kind;
  };
  const std::vector<Event>& Events() const { return events_; }
  void ClearEvents() { events_.clear(); }

  // Faults of machines seen by the host: unknown records passed in, kit problems.
  std::vector<std::string> Problems() const;

 private:
  friend class Machine;
  friend class HostCallbacks;

  void Note(std::string problem) { problems_.push_back(std::move(problem)); }

  CTimingInfo timing_{};
  int interfaceWord_;
  bool captureBoxes_ = true;
  std::deque<std::unique_ptr<Machine>> machines_;  // live and removed, in order of adding
  std::map<const CHostMachine*, Machine*> byRecord_;
  std::vector<MessageBoxRecord> messageBoxes_;
  std::vector<Event> events_;
  std::vector<std::string> problems_;
};

}  // namespace khost
