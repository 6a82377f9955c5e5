#include "khost/ValidateTargets.h"

namespace khost::validate {
namespace {

const auto Param = BuiltinSpec::Param;

// A parameter of each type in turn, so that words land at odd offsets all along the block.
ParamDesc Cycled(int i, const char* prefix, const std::vector<std::int32_t>& types) {
  const std::string label = prefix + std::to_string(i);
  switch (types[static_cast<std::size_t>(i) % types.size()]) {
    case kNote: return Param(kNote, label, 1, 156, 0, 0);
    case kSwitch: return Param(kSwitch, label, -1, -1, 255, 0);
    case kWord: return Param(kWord, label, 0, 65534, 0xFFFF, 0);
    default: return Param(kByte, label, 0, 254, 255, 0);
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
  noTracks.tracks = {Param(kNote, "Note", 1, 156, 0, 0), Param(kByte, "Velocity", 0, 254, 255, 128)};
  out.push_back({"NoTracks", noTracks});

  out.push_back({"Bare", Spec("Bare", 1, 4)});

  // More parameters than a byte can index, so the low 8 bits of an index name another one.
  BuiltinSpec many = Spec("Many", 1, 2);
  for (int i = 0; i < 300; ++i) many.globals.push_back(Cycled(i, "G", {kByte, kWord, kNote, kSwitch}));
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
  out.push_back({"Liar", liar, 3, 2, 2});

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

Machine* Targets::Add(Song& song, const TargetPreset& preset, const std::string& name) {
  Machine* m = song.AddBuiltin(preset.spec, name.empty() ? preset.name : name);
  if (m == nullptr) return nullptr;
  added_.push_back({m});
  Counted* counted = &added_.back();
  BuiltinMachine& b = *m->Builtin();
  b.SetRecording(false);
  b.SetListener([counted](BuiltinMachine&, BuiltinMachine::CallKind kind) {
    if (kind == BuiltinMachine::CallKind::kProcessTick) ++counted->ticks;
    if (kind == BuiltinMachine::CallKind::kApplyAttributes) ++counted->applies;
  });
  CMachineInfo& info = b.EditInfo();
  info.globalParamCount += preset.extraGlobals;
  info.trackParamCount += preset.extraTracks;
  info.attrCount += preset.extraAttributes;
  return m;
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
