// A small in-process song for unit tests: a host, a kit implementation, other machines with value
// blocks fenced by guard bytes, and saved-data streams. It uses the machine's own declarations;
// the tests that prove the table positions drive the real library through tools/khost instead.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/Kit.h"
#include "machine/Machine.h"

namespace fake {

// A parameter of a test machine: type, label, range and no-value code.
struct Param {
  int32_t type;
  std::string label;
  int32_t lowest = 0;
  int32_t highest = 254;
  int32_t none = 255;
};

struct Attr {
  std::string label;
  int32_t lowest = 0;
  int32_t highest = 16;
  int32_t defaultValue = 0;
};

// Owns a CMachineInfo and everything it points to.
class Description {
 public:
  Description(std::vector<Param> globals, std::vector<Param> tracks, std::vector<Attr> attrs,
              int32_t trackMax);
  Description(const Description&) = delete;
  Description& operator=(const Description&) = delete;
  const CMachineInfo* info() const { return &info_; }
  // A host may hand out descriptors without labels: the label at that place of paramList (or of
  // attrList) becomes null.
  void NullLabel(size_t paramPosition) { params_.at(paramPosition).label = nullptr; }
  void NullAttrLabel(size_t attrPosition) { attrInfos_.at(attrPosition).label = nullptr; }
  // For tests of damaged descriptions: the record the host hands out, changed in place.
  CMachineInfo& Edit() { return info_; }
  int32_t GlobalBytes() const;
  int32_t RowBytes() const;

  std::vector<Param> globals, tracks;
  std::vector<Attr> attrs;

 private:
  std::vector<CParameterInfo> params_;
  std::vector<const CParameterInfo*> paramList_;
  std::vector<CAttributeInfo> attrInfos_;
  std::vector<const CAttributeInfo*> attrList_;
  CMachineInfo info_{};
};

// A block of bytes with guard bytes on both sides, to catch writes outside it.
class GuardedBlock {
 public:
  static constexpr uint8_t kGuard = 0xA5;
  static constexpr size_t kGuardSize = 64;
  explicit GuardedBlock(size_t size);
  uint8_t* data() { return bytes_.data() + kGuardSize; }
  const uint8_t* data() const { return bytes_.data() + kGuardSize; }
  size_t size() const { return size_; }
  bool GuardsIntact() const;
  std::vector<uint8_t> Snapshot() const { return {data(), data() + size_}; }

 private:
  size_t size_;
  std::vector<uint8_t> bytes_;
};

// What a test machine saw when it was called.
struct Call {
  enum Kind { kTick, kApplyAttributes } kind;
  std::vector<uint8_t> globals, tracks;
  std::vector<int32_t> attrs;
  // Place among all test machines' calls, to tell which machine was called first.
  uint64_t order = 0;
};

// Another machine of the song, with its own description and value blocks.
class TestMachine final : public CMachineInterface {
 public:
  explicit TestMachine(std::shared_ptr<Description> description);

  void Destroy(unsigned) override {}
  void Initialise(CMachineDataInput*) override {}
  void ProcessTick() override;
  bool Work(HostWord, HostWord, HostWord) override { return false; }
  bool WorkStereo(HostWord, HostWord, HostWord, HostWord) override { return false; }
  void StopPlayback() override {}
  void SaveData(HostWord) override {}
  void ApplyAttributes() override;
  void RunCommand(int32_t) override {}
  void SetTrackCount(int32_t) override {}
  void MuteTrack(HostWord) override {}
  bool IsTrackMuted(HostWord) override { return false; }
  void MidiNoteIn(int32_t, int32_t, int32_t) override {}
  void Event(HostWord) override {}
  const char* TextForValue(int32_t param, int32_t value) override;
  const void* SubMenu() override { return nullptr; }
  bool PlayWave(HostWord, HostWord, HostWord) override { return false; }
  void StopWave() override {}
  int32_t WavePlayPosition(HostWord) override { return -1; }

  bool GuardsIntact() const;
  // Puts a fixed pattern into every block, to see what a write left alone.
  void Fill(uint8_t pattern);
  int32_t Attr(int index) const;

  std::shared_ptr<Description> description;
  GuardedBlock globals, tracks, attrs;
  std::vector<Call> calls;
  // Off: calls are only counted, since a capture allocates (for tests that count allocations).
  bool capture = true;
  int callCount = 0;
  // Parameters asked for a text, in order: (param, value).
  std::vector<std::pair<int32_t, int32_t>> textRequests;
  // Run inside this machine's tick, attributes-changed and text calls: a target that calls back
  // into the machine playing into it.
  std::function<void()> onTick, onApplyAttributes, onText;
  // Set: answers every text request and nothing is recorded, so that threads may ask at once.
  std::function<const char*(int32_t param, int32_t value)> sharedText;

 private:
  Call Capture(Call::Kind kind) const;
  char text_[32] = {};
};

// A host record: pointer-sized words, the interface pointer at one of them.
struct Record {
  static constexpr int kWords = 64;
  void* words[kWords] = {};
  // The host's own entry for the machine, so that its answers need no search.
  void* entry = nullptr;
};

class Host;

class Kit final : public CKitImplementation {
 public:
  void Destroy(unsigned flags) override;
  HostWord ExtOp3(HostWord, HostWord) override { return 0; }
  HostWord ExtOp4(HostWord) override { return 0; }
  HostWord ExtOp5(HostWord, HostWord) override { return 0; }
  HostWord ExtOp8(HostWord, HostWord) override { return 0; }
  HostWord ExtOp6(HostWord, HostWord, HostWord) override { return 0; }
  bool Work(HostWord buffer, HostWord numSamples, HostWord mode) override;
  bool WorkStereo(HostWord, HostWord, HostWord, HostWord) override { return false; }
  void Initialise(CMachineDataInput* input) override;
  void SaveData(HostWord output) override;
  void SetMode(int32_t mode) override { lastMode = mode; }

  int32_t lastMode = 0;
  int* destroyed = nullptr;
};

// Saved data read back; what a read past the end delivers is the host's choice: zeros, nothing
// (the destination as it was), or a filler such as 0xFF or a debug heap's 0xCD.
class Input final : public CMachineDataInput {
 public:
  enum class PastEnd { kZeroFill, kUntouched, kFillFF, kFillCD };
  explicit Input(std::vector<uint8_t> bytes, PastEnd pastEnd = PastEnd::kZeroFill)
      : bytes_(std::move(bytes)), pastEnd_(pastEnd) {}
  void ReadBytes(void* destination, int32_t count) override;
  size_t consumed() const { return pos_; }
  size_t readPastEnd() const { return pastEndBytes_; }
  // A filler host gives up after this many bytes and delivers zeros, so that a reader that would
  // read for ever ends (and fails its test) instead of hanging it.
  static constexpr size_t kMostFiller = size_t{1} << 24;

 private:
  std::vector<uint8_t> bytes_;
  PastEnd pastEnd_;
  size_t pos_ = 0;
  size_t pastEndBytes_ = 0;
};

class Output final : public CMachineDataOutput {
 public:
  void WriteBytes(const void* source, int32_t count) override;
  std::vector<uint8_t> bytes;
};

// The song: machines by name, each with a record; answers the machine's host callbacks.
class Host final : public CHostCallbacks {
 public:
  static constexpr int kDefaultSlot = 5;
  explicit Host(int slot = kDefaultSlot) : slot_(slot) {}
  ~Host();

  // Adds another machine to the song.
  TestMachine& Add(const std::string& name, std::shared_ptr<Description> description);
  // Adds the machine under test and initialises it from saved data (none for a new machine).
  mi& AddSequencer(const std::string& name, const std::vector<uint8_t>* saved = nullptr,
                   Input::PastEnd pastEnd = Input::PastEnd::kZeroFill);
  void Rename(const std::string& from, const std::string& to);
  // The record stays alive (the host still answers for it), but the name finds nothing.
  void Remove(const std::string& name);
  // Removed and cleaned up: the record's interface word cleared, and neither description nor name
  // given for it any more.
  void RemoveAndClean(const std::string& name);
  // The machine gets another description (same layout, so its blocks still fit; other ranges and
  // labels), and the old one is freed at once.
  void Replace(const std::string& name, std::shared_ptr<Description> description);
  CHostMachine* RecordOf(const std::string& name);
  std::vector<uint8_t> Save(mi& machine);

  CTimingInfo timing{{0, 0, 0}, 1000};
  bool nullNames = false;  // answer QueryMachineName with null
  // What CurrentMachine answers for the sequencers added from now on.
  enum class Current { kOwnRecord, kNull, kRecordWithoutPointer } current = Current::kOwnRecord;
  // Atomic: a dialog on another thread asks the host too.
  std::atomic<int> nameQueries{0}, findQueries{0}, infoQueries{0};
  int kitsDestroyed = 0;

  // Host callbacks.
  void Op0() override {}
  void Op1() override {}
  void Op2() override {}
  void Op3() override {}
  void Op4() override {}
  void Op5() override {}
  void Op6() override {}
  void Op7() override {}
  void Op8() override {}
  void Op9() override {}
  void Op10() override {}
  void Op11() override {}
  void Op12() override {}
  void Op13() override {}
  void Op14() override {}
  void Op15() override {}
  CKitImplementation* GetKitImplementation(int32_t, int32_t) override;
  void Op17() override {}
  void Op18() override {}
  void Op19() override {}
  void Op20() override {}
  void Op21() override {}
  void Op22() override {}
  void Op23() override {}
  void Op24() override {}
  void Op25() override {}
  void Op26() override {}
  void Op27() override {}
  void Op28() override {}
  void RegisterExtension(CMachineInterfaceEx*) override {}
  void Op30() override {}
  void Op31() override {}
  void Op32() override {}
  void Op33() override {}
  CHostMachine* CurrentMachine() override;
  void Op35() override {}
  void Op36() override {}
  void Op37() override {}
  void Op38() override {}
  void Op39() override {}
  void Op40() override {}
  void Op41() override {}
  void Op42() override {}
  int32_t EnumerateMachineNames(CMachineDataOutput* output) override;
  CHostMachine* FindMachine(const char* name) override;
  const CMachineInfo* QueryMachineInfo(CHostMachine* machine) override;
  const char* QueryMachineName(CHostMachine* machine) override;

 private:
  struct Entry {
    std::string name;
    bool removed = false;
    std::unique_ptr<Record> record;
    std::vector<void*> strangeRecord;  // what a failing CurrentMachine hands out
    bool cleaned = false;
    CMachineInterface* iface = nullptr;
    const CMachineInfo* info = nullptr;
    std::unique_ptr<TestMachine> owned;
    mi* sequencer = nullptr;
  };
  Entry* EntryOf(CHostMachine* machine);

  int slot_;
  std::vector<std::unique_ptr<Entry>> entries_;
  CHostMachine* current_ = nullptr;
};

// The "Synth" of the examples: a global note, track note and velocity.
std::shared_ptr<Description> SynthDescription(int32_t trackMax = 16);

// A description's lists, to build the one a host replaces it with.
struct Lists {
  std::vector<Param> globals, tracks;
  std::vector<Attr> attrs;
};
using Change = std::function<void(Lists&)>;
// Another description: the lists of `from` with `change` applied, for as many rows.
std::shared_ptr<Description> Changed(const Description& from, const Change& change);

// The descriptor a record stands for in its machine's description as the host gives it now (the
// attribute stand-in built in `attribute`), or null; pending records included.
const CParameterInfo* DescriptorNow(const CTargetParam& target, CParameterInfo& attribute);

}  // namespace fake
