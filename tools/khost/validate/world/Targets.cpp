#include "validate/world/Targets.h"

namespace khost::validate {
namespace {

const auto Param = BuiltinSpec::Param;

// A parameter of each type in turn, so that words land at odd offsets all along the block.
ParamDesc Cycled(int i, const char* prefix, const std::vector<std::int32_t>& types) {
  const std::string label = prefix + std::to_string(i);
  switch (types[static_cast<std::size_t>(i) % types.size()]) {
    case kNote:
      return Param(kNote, label, 1, 156, 0, 0);
    case kSwitch:
      return Param(kSwitch, label, -1, -1, 255, 0);
    case kWord:
      return Param(kWord, label, 0, 65534, 0xFFFF, 0);
    default:
      return Param(kByte, label, 0, 254, 255, 0);
  }
}

BuiltinSpec Spec(const char* name, int trackMin, int trackMax) {
  BuiltinSpec s;
  s.fullName = std::string("khost ") + name;
  s.shortLabel = name;
  s.trackMin = trackMin;
  s.trackMax = trackMax;
  return s;
}

std::vector<TargetPreset> MakePresets() {
  std::vector<TargetPreset> out;
  out.push_back({"Synth", BuiltinSpec::Synth()});
  out.push_back({"OddWord", BuiltinSpec::OddWord()});
  out.push_back({"Attrs", BuiltinSpec::WithAttributes()});

  // Track parameters but no track rows: every track write must be skipped.
  BuiltinSpec noTracks = Spec("NoTracks", 0, 0);
  noTracks.globals = {Param(kNote, "Note", 1, 156, 0, 0)};
  noTracks.tracks = {Param(kNote, "Note", 1, 156, 0, 0),
                     Param(kByte, "Velocity", 0, 254, 255, 128)};
  out.push_back({"NoTracks", noTracks});

  out.push_back({"Bare", Spec("Bare", 1, 4)});

  // More parameters than a byte can index, so the low 8 bits of an index name another one.
  BuiltinSpec many = Spec("Many", 1, 2);
  for (int i = 0; i < 300; ++i)
    many.globals.push_back(Cycled(i, "G", {kByte, kWord, kNote, kSwitch}));
  for (int i = 0; i < 260; ++i) many.tracks.push_back(Cycled(i, "T", {kNote, kWord, kByte}));
  many.attributes = {{"A0", 0, 16, 0}, {"A1", -100, 100, 0}, {"A2", 0, 65535, 1}};
  out.push_back({"Many", many});

  // Type codes no host defines (one byte wide), no-value codes wider than their type, a range that
  // runs backwards.
  BuiltinSpec strange = Spec("Strange", 1, 3);
  strange.globals = {Param(7, "Seven", 0, 10, 255, 0), Param(kByte, "WideNone", 0, 100, 300, 0),
                     Param(kWord, "WordNone", 0, 65534, 0x12345, 0)};
  strange.tracks = {Param(-1, "Minus", 0, 10, 255, 0), Param(kWord, "Pan", 0, 0x8000, 0xFFFF, 0)};
  strange.attributes = {{"Backwards", 10, -10, 50}};
  out.push_back({"Strange", strange});

  // Counts that promise more than the lists hold: nothing of it may be read past its lists.
  BuiltinSpec liar = Spec("Liar", 1, 4);
  liar.globals = {Param(kNote, "Note", 1, 156, 0, 0), Param(kByte, "Byte", 0, 254, 255, 0)};
  liar.tracks = {Param(kByte, "Velocity", 0, 254, 255, 128)};
  liar.attributes = {{"A", 0, 16, 0}};
  TargetPreset liarPreset{"Liar", liar, 3, 2, 2};
  liarPreset.refused = true;
  out.push_back(liarPreset);

  // Every row a machine may have: all 256 are reset at each send.
  BuiltinSpec rows = Spec("Rows256", 1, 256);
  rows.globals = {Param(kNote, "Note", 1, 156, 0, 0)};
  rows.tracks = {Param(kNote, "Note", 1, 156, 0, 0), Param(kByte, "Velocity", 0, 254, 255, 128)};
  out.push_back({"Rows256", rows});

  // Descriptions to refuse, each with blocks for the two rows and the lists it really has: a
  // trackMax beyond 256 (up to INT32_MAX, which must not make the machine write gigabytes) or
  // below 0, more global parameters than any machine has, and negative counts.
  constexpr std::int32_t kMax = 2147483647;
  const std::pair<const char*, std::int32_t> rowLies[] = {
      {"Rows257", 257}, {"RowsMax", kMax}, {"RowsMinus", -1}};
  for (const auto& [name, claim] : rowLies) {
    BuiltinSpec lying = rows;
    lying.fullName = std::string("khost ") + name;
    lying.trackMax = 2;
    TargetPreset p{name, lying};
    p.claimedTrackMax = claim;
    p.refused = true;
    out.push_back(p);
  }
  BuiltinSpec huge = Spec("Huge", 1, 2);
  for (int i = 0; i < 4097; ++i)
    huge.globals.push_back(Param(kByte, "G" + std::to_string(i), 0, 254, 255, 0));
  huge.tracks = rows.tracks;
  TargetPreset hugePreset{"Huge", huge};
  hugePreset.refused = true;
  out.push_back(hugePreset);
  BuiltinSpec negative = Spec("Negative", 1, 2);
  negative.globals = rows.globals;
  negative.tracks = rows.tracks;
  negative.attributes = {{"A", 0, 16, 0}};
  TargetPreset negativeTracks{"Negative", negative};
  negativeTracks.claimedTrackParams = -1;
  negativeTracks.refused = true;
  out.push_back(negativeTracks);
  TargetPreset negativeAttrs{"NegAttrs", negative};
  negativeAttrs.spec.fullName = "khost NegAttrs";
  negativeAttrs.claimedAttributes = -3;
  negativeAttrs.refused = true;
  out.push_back(negativeAttrs);

  // A name as long as a saved name can be (127 characters), and one that is longer.
  out.push_back({std::string(127, 'L'), BuiltinSpec::Synth()});
  out.push_back({"Overlong" + std::string(192, 'o'), BuiltinSpec::Synth()});
  return out;
}

}  // namespace

const std::vector<TargetPreset>& TargetPresets() {
  static const std::vector<TargetPreset> presets = MakePresets();
  return presets;
}

const TargetPreset& ProbePreset() {
  static const TargetPreset probe{"Probe", BuiltinSpec::Synth()};
  return probe;
}

MachineDesc VariedDescription(const MachineDesc& desc, int generation) {
  MachineDesc d = desc;
  const std::string mark = "'" + std::to_string(generation);
  // Any int32 (a decoded operation's): the arithmetic is 64-bit.
  const std::int64_t g = generation < 0 ? -std::int64_t{generation} : generation;
  auto i32 = [](std::int64_t v) { return static_cast<std::int32_t>(v); };
  for (auto* list : {&d.globals, &d.tracks})
    for (ParamDesc& p : *list) {
      p.label += mark;
      p.description = p.label;
      if (p.type == kNote) {
        p.lowest = i32(1 + g % 12);
        p.highest = i32(156 - g % 24);
      } else if (p.type == kByte) {
        p.lowest = i32(g % 100);
        p.highest = i32(p.lowest + 1 + (g * 37) % (254 - p.lowest));
      } else if (p.type == kWord) {
        p.lowest = i32((g * 101) % 30000);
        p.highest = i32(p.lowest + 1 + (g * 7919) % (65534 - p.lowest));
      }
    }
  for (AttrDesc& a : d.attributes) {
    a.label += mark;
    a.lowest = i32(-(g % 50));
    a.highest = i32(a.lowest + 1 + g % 1000);
    a.valueDefault = a.lowest;
  }
  return d;
}

Machine* Targets::Add(Song& song, const TargetPreset& preset, const std::string& name) {
  Machine* m = song.AddBuiltin(preset.spec, name.empty() ? preset.name : name);
  if (m == nullptr) return nullptr;
  added_.emplace_back();
  added_.back().machine = m;
  Counted* counted = &added_.back();
  BuiltinMachine& b = *m->Builtin();
  b.SetRecording(false);
  b.SetListener(
      [this, counted](BuiltinMachine&, BuiltinMachine::CallKind kind) { Called(*counted, kind); });
  CMachineInfo& info = b.EditInfo();
  info.globalParamCount += preset.extraGlobals;
  info.trackParamCount += preset.extraTracks;
  info.attrCount += preset.extraAttributes;
  if (preset.claimedTrackMax) info.trackMax = *preset.claimedTrackMax;
  if (preset.claimedTrackParams) info.trackParamCount = *preset.claimedTrackParams;
  if (preset.claimedAttributes) info.attrCount = *preset.claimedAttributes;
  if (preset.refused) Freeze(m);
  return m;
}

// Inside the target's call: counted, and the hook runs there too, so that what it calls happens
// while the target's call is in progress. Nothing here allocates.
void Targets::Called(Counted& counted, BuiltinMachine::CallKind kind) {
  const bool send = kind != BuiltinMachine::CallKind::kTextForValue;
  if (kind == BuiltinMachine::CallKind::kProcessTick) ++counted.ticks;
  if (kind == BuiltinMachine::CallKind::kApplyAttributes) ++counted.applies;
  if (send && sending_ > 0 && nested_ == nullptr) nested_ = counted.machine;
  if (send) ++sending_;
  if (hook_ && counted.callback) hook_(*counted.machine, kind, *counted.callback);
  if (send) --sending_;
}

Callback* Targets::CallbackOf(const Machine* machine) {
  for (Counted& c : added_)
    if (c.machine == machine) return c.callback ? &*c.callback : nullptr;
  return nullptr;
}

void Targets::SetCallback(const Machine* machine, std::optional<Callback> callback) {
  for (Counted& c : added_)
    if (c.machine == machine) c.callback = std::move(callback);
}

void Targets::Freeze(const Machine* machine) {
  for (Counted& c : added_)
    if (c.machine == machine && !c.frozen) {
      c.frozen = true;
      c.frozenCalls = c.ticks + c.applies;
      c.frozenBlocks = c.machine->Builtin()->Blocks();
    }
}

std::vector<std::string> Targets::Untouched() const {
  std::vector<std::string> out;
  for (const Counted& c : added_) {
    if (!c.frozen) continue;
    const std::string name =
        c.machine->Name().size() > 24 ? c.machine->Name().substr(0, 24) + "..." : c.machine->Name();
    const std::string why =
        c.machine->IsCleanedUp() ? " (removed and cleaned up)" : " (a description to refuse)";
    if (c.ticks + c.applies != c.frozenCalls)
      out.push_back("\"" + name + "\"" + why + " was ticked " +
                    std::to_string(c.ticks + c.applies - c.frozenCalls) + " times");
    const BlockSnapshot now = c.machine->Builtin()->Blocks();
    const std::pair<const char*, bool> blocks[] = {
        {"global", now.globals != c.frozenBlocks.globals},
        {"track", now.tracks != c.frozenBlocks.tracks},
        {"attribute", now.attributes != c.frozenBlocks.attributes}};
    for (const auto& [block, changed] : blocks)
      if (changed)
        out.push_back("\"" + name + "\"" + why + ": its " + block + " block was written");
  }
  return out;
}

std::vector<std::string> Targets::GuardDamage() const {
  std::vector<std::string> out;
  for (const Counted& c : added_) {
    for (const khost::GuardDamage& d : c.machine->Builtin()->CheckGuards()) {
      std::string where = c.machine->Name().size() > 24 ? c.machine->Name().substr(0, 24) + "..."
                                                        : c.machine->Name();
      out.push_back("\"" + where + "\": the guard " + (d.after ? "after" : "before") + " its " +
                    d.block + " block changed at byte " + std::to_string(d.offset));
    }
  }
  return out;
}

const Targets::Counted* Targets::Find(const Machine* machine) const {
  for (const Counted& c : added_)
    if (c.machine == machine) return &c;
  return nullptr;
}

int Targets::Ticks(const Machine* machine) const {
  const Counted* c = Find(machine);
  return c ? c->ticks : 0;
}

int Targets::Applies(const Machine* machine) const {
  const Counted* c = Find(machine);
  return c ? c->applies : 0;
}

}  // namespace khost::validate
