/*
 * Turns a song's description of a built-in machine into a BuiltinSpec. ReadBuiltin sends an object
 * to BuiltinTable, which has BuiltinParam fill in each global and track parameter, and takes other
 * values as a text naming a row of kPresets. A fault leaves as the SongFault thrown by Fail, so a
 * half-filled spec is not returned.
 */
#include "SongBuiltin.h"

#include <cstdint>

#include "SongFields.h"

namespace khost::songfile {
namespace {

struct TypeDefaults {
  const char* name;
  std::int32_t type, lowest, highest, none;
};
constexpr TypeDefaults kTypes[] = {
    {"note", kNote, 1, 156, 0},
    {"switch", kSwitch, -1, -1, 255},
    {"byte", kByte, 0, 254, 255},
    {"word", kWord, 0, 65534, 65535},
};

ParamDesc BuiltinParam(const Json& j, const std::string& path) {
  Fields(j, path, {"type", "label", "lowest", "highest", "none", "default"});
  const std::string& type = Text(Required(j, path, "type"), MemberPath(path, "type"));
  const TypeDefaults* t = nullptr;
  // Type names are unique in kTypes, so at most one row matches; an unknown type leaves `t` null.
  for (const TypeDefaults& d : kTypes) t = type == d.name ? &d : t;
  if (!t)
    Fail(MemberPath(path, "type"), "unknown type " + Quote(type) + " (note, switch, byte, word)");
  ParamDesc p;
  p.type = t->type;
  p.label = Name(Required(j, path, "label"), MemberPath(path, "label"));
  p.description = p.label;
  const std::int64_t widest = t->type == kWord ? 0xFFFF : 0xFF;
  // Bounds a given value by the width of the type: 65535 passes for a word, but fails for a byte.
  // The fallback is taken unchecked.
  auto field = [&](const char* key, std::int32_t fallback) {
    const Json* m = Member(j, key);
    return m ? InRange(*m, MemberPath(path, key), -1, widest) : fallback;
  };
  p.lowest = field("lowest", t->lowest);
  p.highest = field("highest", t->highest);
  p.valueNone = field("none", t->none);
  p.flags = 2;
  // Must follow the reading of `lowest`, its fallback: a byte with "lowest" 16 and no "default"
  // starts at 16.
  p.valueDefault = field("default", p.lowest);
  // Tested once the defaults are in, so a byte with "lowest" 255 and no "highest" fails against
  // 254.
  if (p.lowest > p.highest) Fail(path, "lowest is above highest");
  return p;
}

BuiltinSpec BuiltinTable(const Json& j, const std::string& path, const std::string& name) {
  Fields(j, path, {"trackMin", "trackMax", "globals", "tracks", "attributes"});
  BuiltinSpec s;
  s.fullName = name;
  s.shortLabel = name;
  if (const Json* m = Member(j, "trackMin"))
    s.trackMin = InRange(*m, MemberPath(path, "trackMin"), 0, 128);
  if (const Json* m = Member(j, "trackMax"))
    s.trackMax = InRange(*m, MemberPath(path, "trackMax"), 0, 128);
  // A limit the table leaves out takes part with the value BuiltinSpec starts with.
  if (s.trackMin > s.trackMax) Fail(path, "trackMin is above trackMax");
  auto params = [&](const char* key, std::vector<ParamDesc>& into) {
    const Json* m = Member(j, key);
    if (!m) return;
    const std::string p = MemberPath(path, key);
    for (std::size_t i = 0; i < List(*m, p).size(); ++i)
      into.push_back(BuiltinParam((*m)[i], ElementPath(p, i)));
  };
  params("globals", s.globals);
  params("tracks", s.tracks);
  if (const Json* m = Member(j, "attributes")) {
    const std::string p = MemberPath(path, "attributes");
    for (std::size_t i = 0; i < List(*m, p).size(); ++i) {
      const std::string e = ElementPath(p, i);
      const Json& a = Fields((*m)[i], e, {"label", "lowest", "highest", "default"});
      AttrDesc d;
      d.label = Name(Required(a, e, "label"), MemberPath(e, "label"));
      d.lowest = InRange(Required(a, e, "lowest"), MemberPath(e, "lowest"), INT32_MIN, INT32_MAX);
      // Its lower bound is the `lowest` just read, so a reversed range is refused here, against
      // "highest".
      d.highest = InRange(Required(a, e, "highest"), MemberPath(e, "highest"), d.lowest, INT32_MAX);
      const Json* deflt = Member(a, "default");
      d.valueDefault =
          deflt ? InRange(*deflt, MemberPath(e, "default"), d.lowest, d.highest) : d.lowest;
      s.attributes.push_back(d);
    }
  }
  return s;
}

struct Preset {
  const char* name;
  BuiltinSpec (*make)();
};
constexpr Preset kPresets[] = {
    {"Synth", &BuiltinSpec::Synth},
    {"OddWord", &BuiltinSpec::OddWord},
    {"WithAttributes", &BuiltinSpec::WithAttributes},
};

}  // namespace

BuiltinSpec ReadBuiltin(const Json& j, const std::string& path, const std::string& name) {
  // `name` reaches a table's machine alone; a preset is returned just as its function makes it.
  if (j.is_object()) return BuiltinTable(j, path, name);
  const std::string& preset = Text(j, path);
  for (const Preset& p : kPresets)
    if (preset == p.name) return p.make();
  Fail(path, "unknown built-in machine " + Quote(preset) + " (Synth, OddWord, WithAttributes)");
}

}  // namespace khost::songfile
