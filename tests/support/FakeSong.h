// A song for unit tests, on khost's host (tools/khost/include/khost/Song.h): the machine under test
// is linked in and created through its own entry points (khost::Library::FromFunctions), with
// khost's host callbacks, kit implementation and records; the other machines are khost's built-in
// machines, whose value blocks are fenced by khost's guard bytes. What this file adds is the view
// the tests take: the machine under test as the `mi` it is, the others' calls as copies of their
// blocks, descriptions the tests build and damage, and saved-data streams.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/Kit.h"
#include "khost/Song.h"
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

// A description as the host hands it out: khost's record of it (khost/RawDescription.h), which a
// test may damage in place. Every machine given it reads this very record.
class Description {
 public:
  Description(std::vector<Param> globals, std::vector<Param> tracks, std::vector<Attr> attrs,
              int32_t trackMax);
  Description(const Description&) = delete;
  Description& operator=(const Description&) = delete;
  const CMachineInfo* info() const;
  // A host may hand out descriptors without labels: the label at that place of paramList (or of
  // attrList) becomes null.
  void NullLabel(size_t paramPosition);
  void NullAttrLabel(size_t attrPosition);
  // For tests of damaged descriptions: the record the host hands out, changed in place.
  CMachineInfo& Edit();
  int32_t GlobalBytes() const { return globalBytes_; }
  int32_t RowBytes() const { return rowBytes_; }
  // The same description in khost's terms, for the built-in machine that stands for a test machine.
  const khost::BuiltinSpec& Spec() const { return spec_; }

  std::vector<Param> globals, tracks;
  std::vector<Attr> attrs;

 private:
  khost::BuiltinSpec spec_;
  std::unique_ptr<khost::RawDescription> raw_;
  int32_t globalBytes_ = 0, rowBytes_ = 0;
};

// One value block of a test machine: the built-in machine's, with khost's guard bytes around it.
class Block {
 public:
  Block(const khost::BuiltinMachine& owner, const char* name, uint8_t* data, size_t size)
      : owner_(&owner), name_(name), data_(data), size_(size) {}
  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool GuardsIntact() const;
  std::vector<uint8_t> Snapshot() const { return {data_, data_ + size_}; }

 private:
  const khost::BuiltinMachine* owner_;
  std::string name_;  // as khost's guard damage names it
  uint8_t* data_;
  size_t size_;
};

// What a test machine saw when it was called.
struct Call {
  enum Kind { kTick, kApplyAttributes } kind;
  std::vector<uint8_t> globals, tracks;
  std::vector<int32_t> attrs;
  // Place among all test machines' calls, to tell which machine was called first.
  uint64_t order = 0;
};

class Host;

// Another machine of the song: a khost built-in machine, with its own description and value
// blocks, whose tick, attributes-changed and text calls this records.
class TestMachine {
 public:
  friend class Host;
  TestMachine(khost::BuiltinMachine& builtin, std::shared_ptr<Description> description);
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  // The machine as other machines call it.
  CMachineInterface* Interface() { return static_cast<CMachineInterface*>(builtin_.Interface()); }
  bool GuardsIntact() const;
  // Puts a fixed pattern into every block, to see what a write left alone.
  void Fill(uint8_t pattern);
  int32_t Attr(int index) const;

  std::shared_ptr<Description> description;
  Block globals, tracks, attrs;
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
  void Called(khost::BuiltinMachine::CallKind kind);
  const char* Text(int32_t param, int32_t value);

  khost::BuiltinMachine& builtin_;
  char text_[32] = {};
};

// Saved data read back through khost's stream; what a read past the end delivers is the host's
// choice: zeros, nothing (the destination as it was), or a filler such as 0xFF or a debug heap's
// 0xCD.
class Input final : public CMachineDataInput {
 public:
  enum class PastEnd { kZeroFill, kUntouched, kFillFF, kFillCD };
  explicit Input(std::vector<uint8_t> bytes, PastEnd pastEnd = PastEnd::kZeroFill);
  void ReadBytes(void* destination, int32_t count) override;
  size_t consumed() const { return stream_.Position(); }
  size_t readPastEnd() const { return stream_.BytesPastEnd(); }
  // A filler host gives up after this many bytes and delivers zeros, so that a reader that would
  // read for ever ends (and fails its test) instead of hanging it.
  static constexpr size_t kMostFiller = size_t{1} << 24;

 private:
  khost::InputStream stream_;
  PastEnd pastEnd_;
};

// Saved data written, into khost's stream.
class Output final : public CMachineDataOutput {
 public:
  void WriteBytes(const void* source, int32_t count) override { stream_.Append(source, count); }
  const std::vector<uint8_t>& Bytes() const { return stream_.Bytes(); }

 private:
  khost::OutputStream stream_;
};

// The song: khost's, with the machine under test added as often as a test likes and test machines
// beside it.
class Host {
 public:
  static constexpr int kDefaultSlot = 5;
  // `slot`: the word of every record that holds the machine's interface pointer.
  explicit Host(int slot = kDefaultSlot);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Adds another machine to the song.
  TestMachine& Add(const std::string& name, std::shared_ptr<Description> description);
  // Adds the machine under test and initialises it from saved data (none for a new machine), the
  // machine's own bytes: the kit's byte goes before them.
  mi& AddSequencer(const std::string& name, const std::vector<uint8_t>* saved = nullptr,
                   Input::PastEnd pastEnd = Input::PastEnd::kZeroFill);
  // Even to a name another machine has, which then finds the one added first.
  void Rename(const std::string& from, const std::string& to);
  // The record stays alive (the host still answers for it), but the name finds nothing.
  void Remove(const std::string& name);
  // Removed and cleaned up: the record's interface word cleared, and neither description nor name
  // given for it any more.
  void RemoveAndClean(const std::string& name);
  // The machine gets another description (same layout, so its blocks still fit; other ranges and
  // labels), and the old one is freed at once unless a test still holds it.
  void Replace(const std::string& name, std::shared_ptr<Description> description);
  CHostMachine* RecordOf(const std::string& name);
  // The test machine whose interface this is (as a record's interface word gives it), or null.
  TestMachine* ByInterface(const void* machineInterface);
  // The machine's own saved data, saved through its kit.
  std::vector<uint8_t> Save(mi& machine);

  // The host callbacks, as the machine first added to the song has them (a song of khost gives each
  // machine its own; they answer alike); there must be one.
  operator CHostCallbacks&();
  // The host's answers, as a machine of the song gets them (and counted as its queries).
  const CMachineInfo* QueryMachineInfo(CHostMachine* machine);
  const char* QueryMachineName(CHostMachine* machine);

 private:
  khost::Song song_;
  std::shared_ptr<khost::Library> library_;
  std::vector<khost::Machine*> machines_;  // all this host added, removed ones too
  std::vector<std::unique_ptr<TestMachine>> testMachines_;
  bool nullNames_ = false;

  void* Callbacks();
  void NamesNull(bool on);

 public:
  khost::CTimingInfo& timing;
  // Set (assigned true): QueryMachineName answers null for every machine, those added later too.
  class NullNames {
   public:
    explicit NullNames(Host& host) : host_(host) {}
    NullNames& operator=(bool on) {
      host_.NamesNull(on);
      return *this;
    }
    operator bool() const { return host_.nullNames_; }

   private:
    Host& host_;
  } nullNames{*this};
  // What CurrentMachine answers for the sequencers added from now on.
  enum class Current { kOwnRecord, kNull, kRecordWithoutPointer } current = Current::kOwnRecord;
  // The host's answers to one query, over every machine and thread so far.
  class Queries {
   public:
    Queries(const Host& host, int position) : host_(host), position_(position) {}
    operator int() const;

   private:
    const Host& host_;
    int position_;
  };
  const Queries nameQueries{*this, khost::host::kQueryMachineName},
      findQueries{*this, khost::host::kFindMachine},
      infoQueries{*this, khost::host::kQueryMachineInfo};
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
