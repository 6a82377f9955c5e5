// Test machines that live inside the host: real CMachineInterface-compatible objects with a table
// of 25 positions built here, a description built from a parameter table, and value blocks that
// other machines write into.
//
// They remember every ProcessTick and ApplyAttributes with a copy of their blocks as they were at
// that moment, and every TextForValue request. Each value block is surrounded by guard bytes, so a
// write that lands just outside a block is found by CheckGuards.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "khost/Abi.h"
#include "khost/Description.h"
#include "khost/RawDescription.h"

namespace khost {

struct BuiltinSpec {
  std::string fullName;
  std::string shortLabel;
  std::int32_t trackMin = 1;
  std::int32_t trackMax = 16;
  std::vector<ParamDesc> globals;
  std::vector<ParamDesc> tracks;
  std::vector<AttrDesc> attributes;
  std::string commands;  // commandList, entries separated by '\n'

  // A parameter whose label is also its description, with the flags of a state parameter.
  static ParamDesc Param(std::int32_t type, std::string label, std::int32_t lowest,
                         std::int32_t highest, std::int32_t none, std::int32_t deflt);

  // Global Note (note); track Note (note) and Velocity (byte 0..254).
  static BuiltinSpec Synth();
  // Global Mode (byte), Cutoff (word at the odd offset 1), Mute (switch); track Note (note), Pan
  // (word at the odd row offset 1), Velocity (byte); 8 tracks.
  static BuiltinSpec OddWord();
  // Global Note (note); track Velocity (byte); attributes Channel (0..16) and Depth (0..65535).
  static BuiltinSpec WithAttributes();
};

// The blocks at one call, copied.
struct BlockSnapshot {
  std::vector<std::uint8_t> globals;
  std::vector<std::uint8_t> tracks;
  std::vector<std::int32_t> attributes;
};

struct GuardDamage {
  std::string block;  // "global", "track" or "attribute"
  bool after;         // in the guard after the block (else before it)
  int offset;         // from the start of that guard
};

class BuiltinMachine {
 public:
  static constexpr int kGuardBytes = 16;

  enum class CallKind { kProcessTick, kApplyAttributes, kTextForValue };
  using Listener = std::function<void(BuiltinMachine&, CallKind)>;
  // Gives the text of a TextForValue request in place of TextFor.
  using TextSource = std::function<const char*(int position, int value)>;

  explicit BuiltinMachine(const BuiltinSpec& spec);
  ~BuiltinMachine();
  BuiltinMachine(const BuiltinMachine&) = delete;
  BuiltinMachine& operator=(const BuiltinMachine&) = delete;

  // The CMachineInterface object.
  void* Interface() { return &object_; }
  // The description machines read now (see ReplaceDescription and HandOut).
  const CMachineInfo* Info() const { return handedOut_ != nullptr ? handedOut_ : raw_->Info(); }
  const MachineDesc& Desc() const { return desc_; }
  const BlockLayout& Layout() const { return layout_; }

  std::uint8_t* GlobalBlock() { return object_.header.globalValues; }
  std::uint8_t* TrackBlock() { return object_.header.trackValues; }
  std::int32_t* AttributeBlock() { return object_.header.attrValues; }
  BlockSnapshot Blocks() const;

  const std::vector<BlockSnapshot>& Ticks() const { return ticks_; }
  const std::vector<BlockSnapshot>& AttributeApplies() const { return applies_; }
  const std::vector<std::pair<int, int>>& TextRequests() const { return textRequests_; }
  int TrackCount() const { return trackCount_; }
  void ClearLog();

  // A value of a snapshot, read at its parameter's offset and width.
  std::int32_t Global(const BlockSnapshot& s, int index) const;
  std::int32_t Track(const BlockSnapshot& s, int track, int index) const;

  // The text its TextForValue gives: "<label> <value>" for a parameter position, else null.
  static std::string TextFor(const ParamDesc& param, int value);

  std::vector<GuardDamage> CheckGuards() const;

  void SetListener(Listener listener) { listener_ = std::move(listener); }
  // Answers TextForValue with `source`, on the asking thread and after the listener, for any
  // position; an empty function gives TextFor's texts again.
  void SetTextSource(TextSource source) { textSource_ = std::move(source); }

  // Off: calls reach only the listener and nothing is copied (a copy allocates, and a host must not
  // allocate while a machine is ticking or working).
  void SetRecording(bool on) { recording_ = on; }
  // The raw description that machines read, to hand out one whose counts promise more than its
  // lists hold. The blocks keep the true description's sizes.
  CMachineInfo& EditInfo() { return *raw_->Info(); }

  // The host hands out a new description of the same machine (same types and counts, so the same
  // blocks; other ranges and labels), keeping the counts and trackMax the old one claimed, and
  // frees the old one: any later read of it fails (RawDescription.h). Texts follow the new labels.
  // False, changing nothing, when `next` lays the blocks out otherwise.
  bool ReplaceDescription(const MachineDesc& next);
  int Replacements() const { return static_cast<int>(freed_.size()); }

  // The host hands out `info` instead of the machine's own description: a record its caller owns,
  // edits as it likes and keeps alive for as long as machines may read it (its layout must be the
  // blocks' own). Null hands out the machine's own again.
  void HandOut(const CMachineInfo* info) { handedOut_ = info; }

 private:
  struct Object {
    MachineHeader header;
    BuiltinMachine* owner;
  };
  struct GuardedBlock {
    std::vector<std::uint8_t> storage;
    std::uint8_t* Data() { return storage.data() + kGuardBytes; }
    void Allocate(std::size_t size);
  };
  static void* const* Table();
  static BuiltinMachine& Of(void* self) { return *static_cast<Object*>(self)->owner; }

  // Positions 0 to 24. Called by the host and by other machines (ProcessTick, ApplyAttributes and
  // TextForValue from inside their work, MIDI or host calls).
  static void KH_THISCALL Destroy(void*, unsigned);
  static void KH_THISCALL Initialise(void*, CMachineDataInput*);
  static void KH_THISCALL ProcessTick(void* self);
  static bool KH_THISCALL Work(void*, float*, int, int);
  static bool KH_THISCALL WorkStereo(void*, Word, Word, Word, Word);
  static void KH_THISCALL NoArguments(void*);
  static void KH_THISCALL OneWord(void*, Word);
  static bool KH_THISCALL OneWordFalse(void*, Word);
  static bool KH_THISCALL ThreeWordsFalse(void*, Word, Word, Word);
  static void KH_THISCALL ApplyAttributes(void* self);
  static void KH_THISCALL SetTrackCount(void* self, int count);
  static void KH_THISCALL MidiNoteIn(void*, int, int, int);
  static const char* KH_THISCALL TextForValue(void* self, int position, int value);
  static void* KH_THISCALL NullPointer(void*);
  static std::int32_t KH_THISCALL MinusOne(void*, Word);

  void Notify(CallKind kind);

  Object object_;
  MachineDesc desc_;
  BlockLayout layout_;
  std::string commands_;
  std::unique_ptr<RawDescription> raw_;
  std::vector<std::unique_ptr<RawDescription>> freed_;  // kept, unreadable, until the machine goes
  const CMachineInfo* handedOut_ = nullptr;

  GuardedBlock globals_, tracks_, attributes_;
  std::vector<BlockSnapshot> ticks_, applies_;
  std::vector<std::pair<int, int>> textRequests_;
  int trackCount_ = 0;
  Listener listener_;
  TextSource textSource_;
  bool recording_ = true;
};

}  // namespace khost
