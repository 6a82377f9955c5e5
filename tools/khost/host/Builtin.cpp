/*
 * Implements machines that live inside the host yet are called through a function table like a
 * loaded one. A BuiltinSpec describes the parameters; the constructor turns it into a description,
 * a block layout and three guarded memory blocks, and points the object's header at them. The host
 * writes values into those blocks and calls table entries, which find their machine again with
 * Of(self). ProcessTick and ApplyAttributes log a copy of the blocks while recording is on, then
 * tell the listener. Global and Track read single values back out of such a copy, and CheckGuards
 * shows writes that missed a block.
 */
#include "khost/Builtin.h"

#include <cstdio>
#include <cstring>

#include "Tables.h"

namespace khost {
namespace {

struct BuiltinTag {
  static constexpr const char* kName = "a built-in machine's CMachineInterface";
};

// The "no value" mark 0 lies below the lowest note 1, so an empty cell cannot be taken for a note.
ParamDesc NoteParam(std::string label) {
  return BuiltinSpec::Param(kNote, std::move(label), 1, 156, 0, 0);
}

// Guard byte i of every guard: a pattern, so that a stray write of any one value shows.
std::uint8_t GuardByte(int i) { return static_cast<std::uint8_t>(0xA5 ^ (i * 0x1D)); }

}  // namespace

// `label` serves twice, so it is copied into the description before it is moved from.
ParamDesc BuiltinSpec::Param(std::int32_t type, std::string label, std::int32_t lowest,
                             std::int32_t highest, std::int32_t none, std::int32_t deflt) {
  ParamDesc p;
  p.type = type;
  p.description = label;
  p.label = std::move(label);
  p.lowest = lowest;
  p.highest = highest;
  p.valueNone = none;
  p.flags = 2;
  p.valueDefault = deflt;
  return p;
}

BuiltinSpec BuiltinSpec::Synth() {
  BuiltinSpec s;
  s.fullName = "khost Synth";
  s.shortLabel = "Synth";
  s.globals = {NoteParam("Note")};
  s.tracks = {NoteParam("Note"), Param(kByte, "Velocity", 0, 254, 255, 128)};
  return s;
}

// In both lists a word comes second, behind a parameter whose values fit in one byte; packed
// without padding, it starts at the odd offset 1.
BuiltinSpec BuiltinSpec::OddWord() {
  BuiltinSpec s;
  s.fullName = "khost Odd Word";
  s.shortLabel = "OddWord";
  s.trackMax = 8;
  s.globals = {Param(kByte, "Mode", 0, 2, 255, 0), Param(kWord, "Cutoff", 0, 65534, 0xFFFF, 1000),
               Param(kSwitch, "Mute", -1, -1, 255, 0)};
  s.tracks = {NoteParam("Note"), Param(kWord, "Pan", 0, 0x8000, 0xFFFF, 0x4000),
              Param(kByte, "Velocity", 0, 254, 255, 128)};
  return s;
}

// The constructor copies attribute defaults into the attribute block, so this machine starts with
// 0 and 100 there.
BuiltinSpec BuiltinSpec::WithAttributes() {
  BuiltinSpec s;
  s.fullName = "khost Attributes";
  s.shortLabel = "Attrs";
  s.globals = {NoteParam("Note")};
  s.tracks = {Param(kByte, "Velocity", 0, 254, 255, 128)};
  s.attributes = {{"Channel", 0, 16, 0}, {"Depth", 0, 65535, 100}};
  return s;
}

// Lays out front guard, `size` zeroed bytes, back guard. A block of size 0 still gets both guards,
// back to back. Calling it again may move the storage, which would leave the object's header
// pointing at the old place.
void BuiltinMachine::GuardedBlock::Allocate(std::size_t size) {
  storage.assign(size + 2 * kGuardBytes, 0);
  for (int i = 0; i < kGuardBytes; ++i) {
    storage[i] = GuardByte(i);
    storage[kGuardBytes + size + i] = GuardByte(i);
  }
}

// Built once and shared by all built-in machines; being static, it outlives them. One function may
// fill several positions only where the argument lists agree, because under thiscall on 32-bit x86
// the callee takes its arguments off the stack.
void* const* BuiltinMachine::Table() {
  static const auto table = detail::MakeTable<BuiltinTag, mi::kCount>({
      {mi::kDestroy, detail::OwnEntry<&Destroy>()},
      {mi::kInitialise, detail::OwnEntry<&Initialise>()},
      {mi::kProcessTick, detail::OwnEntry<&ProcessTick>()},
      {mi::kWork, detail::OwnEntry<&Work>()},
      {mi::kWorkStereo, detail::OwnEntry<&WorkStereo>()},
      {mi::kStopPlayback, detail::OwnEntry<&NoArguments>()},
      {mi::kSave, detail::OwnEntry<&OneWord>()},
      {mi::kApplyAttributes, detail::OwnEntry<&ApplyAttributes>()},
      {mi::kRunCommand, detail::OwnEntry<&OneWord>()},
      {mi::kSetTrackCount, detail::OwnEntry<&SetTrackCount>()},
      {mi::kPosition10, detail::OwnEntry<&OneWord>()},
      {mi::kPosition11, detail::OwnEntry<&OneWordFalse>()},
      {mi::kMidiNoteIn, detail::OwnEntry<&MidiNoteIn>()},
      {mi::kPosition13, detail::OwnEntry<&OneWord>()},
      {mi::kTextForValue, detail::OwnEntry<&TextForValue>()},
      {mi::kPosition15, detail::OwnEntry<&NullPointer>()},
      {mi::kPosition16, detail::OwnEntry<&ThreeWordsFalse>()},
      {mi::kPosition17, detail::OwnEntry<&NoArguments>()},
      {mi::kPosition18, detail::OwnEntry<&MinusOne>()},
      {mi::kGetExtension, detail::OwnEntry<&NullPointer>()},
      {mi::kHook20, detail::OwnEntry<&OneWord>()},
      {mi::kOnSamples, detail::OwnEntry<&Work>()},
      {mi::kHook22, detail::OwnEntry<&ThreeWordsFalse>()},
      {mi::kOnInitialise, detail::OwnEntry<&Initialise>()},
      {mi::kOnSave, detail::OwnEntry<&OneWord>()},
  });
  return table.data();
}

// `layout_` starts from an empty description as a placeholder, since the real one can be computed
// only once `desc_` is filled.
BuiltinMachine::BuiltinMachine(const BuiltinSpec& spec) : layout_(MachineDesc{}) {
  desc_.machineKind = 1;
  desc_.interfaceVersion = 15;
  desc_.trackMin = spec.trackMin;
  desc_.trackMax = spec.trackMax;
  desc_.globals = spec.globals;
  desc_.tracks = spec.tracks;
  desc_.attributes = spec.attributes;
  desc_.fullName = spec.fullName;
  desc_.shortLabel = spec.shortLabel;
  desc_.authorText = "khost";
  desc_.commands = SplitCommands(spec.commands.c_str());
  desc_.hasCommandList = true;
  desc_.paramListTerminated = desc_.attrListTerminated = true;
  layout_ = BlockLayout(desc_);

  commands_ = spec.commands;
  raw_ = std::make_unique<RawDescription>(desc_, commands_.c_str());

  globals_.Allocate(layout_.globalSize);
  tracks_.Allocate(layout_.TrackBlockSize());
  attributes_.Allocate(sizeof(std::int32_t) * layout_.attrCount);

  // The header holds raw pointers into the blocks and back to this machine, so the blocks must be
  // allocated first and neither they nor the machine may move afterwards.
  object_.header.table = Table();
  object_.header.globalValues = globals_.Data();
  object_.header.trackValues = tracks_.Data();
  object_.header.attrValues = reinterpret_cast<std::int32_t*>(attributes_.Data());
  object_.header.timing = nullptr;
  object_.header.host = nullptr;
  object_.owner = this;
  // Only attributes start at their defaults; the global and track blocks keep the zeros from
  // Allocate.
  for (int i = 0; i < layout_.attrCount; ++i)
    AttributeBlock()[i] = desc_.attributes[i].valueDefault;
}

BuiltinMachine::~BuiltinMachine() = default;

// Swaps in new texts and ranges while the host goes on using the same blocks. Different offsets,
// track rows or attribute count give false with nothing changed. The values in the blocks are left
// as they are, even when attribute defaults differ.
bool BuiltinMachine::ReplaceDescription(const MachineDesc& next) {
  const BlockLayout layout(next);
  if (layout.globalOffsets != layout_.globalOffsets ||
      layout.trackOffsets != layout_.trackOffsets || layout.trackRows != layout_.trackRows ||
      layout.attrCount != layout_.attrCount)
    return false;
  auto fresh = std::make_unique<RawDescription>(next, commands_.c_str());
  // `was` refers into the old description, so its counts are carried over before that is freed.
  const CMachineInfo& was = *raw_->Info();
  CMachineInfo& now = *fresh->Info();
  now.trackMax = was.trackMax;
  now.globalParamCount = was.globalParamCount;
  now.trackParamCount = was.trackParamCount;
  now.attrCount = was.attrCount;
  raw_->Free();
  // The old object is kept, not destroyed, after its Free.
  freed_.push_back(std::move(raw_));
  raw_ = std::move(fresh);
  desc_.globals = next.globals;
  desc_.tracks = next.tracks;
  desc_.attributes = next.attributes;
  return true;
}

// The cast is there only to reach the block accessors; nothing is written. The result is a copy
// that later ticks do not change.
BlockSnapshot BuiltinMachine::Blocks() const {
  auto& self = const_cast<BuiltinMachine&>(*this);
  BlockSnapshot s;
  s.globals.assign(self.GlobalBlock(), self.GlobalBlock() + layout_.globalSize);
  s.tracks.assign(self.TrackBlock(), self.TrackBlock() + layout_.TrackBlockSize());
  s.attributes.assign(self.AttributeBlock(), self.AttributeBlock() + layout_.attrCount);
  return s;
}

void BuiltinMachine::ClearLog() {
  ticks_.clear();
  applies_.clear();
  textRequests_.clear();
}

// An index out of range throws from at(). The snapshot must come from a machine with the same
// layout, as its size is not compared.
std::int32_t BuiltinMachine::Global(const BlockSnapshot& s, int index) const {
  return LoadValue(s.globals.data() + layout_.globalOffsets.at(index),
                   desc_.globals.at(index).type);
}

std::int32_t BuiltinMachine::Track(const BlockSnapshot& s, int track, int index) const {
  return LoadValue(s.tracks.data() + layout_.TrackOffset(track, index),
                   desc_.tracks.at(index).type);
}

// "Velocity" with 64 gives "Velocity 64".
std::string BuiltinMachine::TextFor(const ParamDesc& param, int value) {
  return param.label + " " + std::to_string(value);
}

// Each damaged byte is one entry: block name, false for the front guard or true for the back, and
// the index within that guard. A write just past a block's end is (true, 0), one just before its
// start (false, kGuardBytes - 1). Nothing is repaired, so a later call reports the same damage
// again.
std::vector<GuardDamage> BuiltinMachine::CheckGuards() const {
  std::vector<GuardDamage> damage;
  auto check = [&](const GuardedBlock& b, const char* name) {
    const std::size_t size = b.storage.size() - 2 * kGuardBytes;
    for (int i = 0; i < kGuardBytes; ++i) {
      if (b.storage[i] != GuardByte(i)) damage.push_back({name, false, i});
      if (b.storage[kGuardBytes + size + i] != GuardByte(i)) damage.push_back({name, true, i});
    }
  };
  check(globals_, "global");
  check(tracks_, "track");
  check(attributes_, "attribute");
  return damage;
}

// Runs on the calling thread, before the table entry returns to the host.
void BuiltinMachine::Notify(CallKind kind) {
  if (listener_) listener_(*this, kind);
}

// The host owns built-in machines; their memory goes with the song.
void KH_THISCALL BuiltinMachine::Destroy(void*, unsigned) {}
void KH_THISCALL BuiltinMachine::Initialise(void*, CMachineDataInput*) {}

// The copy is taken before the listener runs, so the log holds what the host delivered even if the
// listener changes the blocks.
void KH_THISCALL BuiltinMachine::ProcessTick(void* self) {
  BuiltinMachine& m = Of(self);
  if (m.recording_) m.ticks_.push_back(m.Blocks());
  m.Notify(CallKind::kProcessTick);
}

// Also stands for OnSamples; the buffer is left unwritten.
bool KH_THISCALL BuiltinMachine::Work(void*, float*, int, int) { return false; }
bool KH_THISCALL BuiltinMachine::WorkStereo(void*, Word, Word, Word, Word) { return false; }
void KH_THISCALL BuiltinMachine::NoArguments(void*) {}
void KH_THISCALL BuiltinMachine::OneWord(void*, Word) {}
bool KH_THISCALL BuiltinMachine::OneWordFalse(void*, Word) { return false; }
bool KH_THISCALL BuiltinMachine::ThreeWordsFalse(void*, Word, Word, Word) { return false; }

void KH_THISCALL BuiltinMachine::ApplyAttributes(void* self) {
  BuiltinMachine& m = Of(self);
  if (m.recording_) m.applies_.push_back(m.Blocks());
  m.Notify(CallKind::kApplyAttributes);
}

// The track block was sized at construction, so a new count moves no memory.
void KH_THISCALL BuiltinMachine::SetTrackCount(void* self, int count) {
  Of(self).trackCount_ = count;
}
void KH_THISCALL BuiltinMachine::MidiNoteIn(void*, int, int, int) {}

// TextFor's text (or the text source's), in a string of the asking thread's own (texts may be
// asked from any thread).
const char* KH_THISCALL BuiltinMachine::TextForValue(void* self, int position, int value) {
  BuiltinMachine& m = Of(self);
  // Logged before the range check, so requests for positions that do not exist show up too.
  if (m.recording_) m.textRequests_.emplace_back(position, value);
  m.Notify(CallKind::kTextForValue);
  // A text source answers for each position, even one out of range, and its text must outlive this
  // call by its own means.
  if (m.textSource_) return m.textSource_(position, value);
  if (position < 0 || position >= m.desc_.ParamCount()) return nullptr;
  // The returned pointer holds until the same thread asks again, of this or another built-in
  // machine.
  thread_local std::string text;
  text = TextFor(m.desc_.Param(position), value);
  return text.c_str();
}

void* KH_THISCALL BuiltinMachine::NullPointer(void*) { return nullptr; }
std::int32_t KH_THISCALL BuiltinMachine::MinusOne(void*, Word) { return -1; }

}  // namespace khost
