// What the target tests share: a song with the machine under test, a message watcher around
// everything, and saved target blocks built byte by byte.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "machine/Machine.h"
#include "support/FakeSong.h"
#include "support/MessageWatcher.h"
#include "target/TargetParam.h"

namespace support {

inline bool operator==(const ShownMessage& a, const ShownMessage& b) {
  return a.caption == b.caption && a.text == b.text && a.systemModal == b.systemModal &&
         a.okButtonOnly == b.okButtonOnly && a.icon == b.icon && a.owned == b.owned;
}

inline std::ostream& operator<<(std::ostream& os, const ShownMessage& m) {
  return os << "{\"" << m.caption << "\", \"" << m.text << "\", system-modal " << m.systemModal
            << ", OK only " << m.okButtonOnly << ", icon " << m.icon << ", owned " << m.owned
            << "}";
}

}  // namespace support

namespace scene {

using Bytes = std::vector<uint8_t>;

inline void AppendInt32(Bytes& to, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int shift = 0; shift < 32; shift += 8) to.push_back(static_cast<uint8_t>(u >> shift));
}

// One target block as saved: version, marker, then name, index and kind when assigned.
inline Bytes Block(const std::string& name, int32_t index, int32_t kind, uint8_t marker = 0xFF) {
  Bytes b{1, marker};
  // Byte by byte: GCC 12 takes an insert of the name's range for a write out of bounds.
  for (char c : name) b.push_back(static_cast<uint8_t>(c));
  b.push_back(0);
  AppendInt32(b, index);
  AppendInt32(b, kind);
  return b;
}

inline Bytes Unassigned() { return {1, 0}; }

inline Bytes Join(const Bytes& a, const Bytes& b) {
  Bytes joined = a;
  joined.insert(joined.end(), b.begin(), b.end());
  return joined;
}

// The text of a failed resolution, as the user reads it.
inline std::string NotFoundText(const std::string& savedName, const std::string& owner) {
  return "Machine named '" + savedName + "' could not be found.\nHence machine " + owner +
         " needs reassigning.\nReasons:\n* the file could be corrupted\n* it is a bug - it happens "
         "sometimes :( If you get this message frequently, please let me know";
}

// The first work call, which only marks that work has begun; from then on ticks check the targets.
inline void BeginWork(mi& m) { m.OnSamples(nullptr, 256, 0); }

// Every field a load or a check decides, in one comparable value.
struct RecordState {
  bool assigned;
  bool pending;
  std::string savedName;
  int32_t paramIndex;
  int32_t kind;
  bool operator==(const RecordState& o) const {
    return assigned == o.assigned && pending == o.pending && savedName == o.savedName &&
           paramIndex == o.paramIndex && kind == o.kind;
  }
};

inline std::ostream& operator<<(std::ostream& os, const RecordState& s) {
  return os << "{assigned " << s.assigned << ", pending " << s.pending << ", '" << s.savedName
            << "', index " << s.paramIndex << ", kind " << s.kind << "}";
}

// Index and kind mean something only once a record is assigned; savedName only while pending.
inline RecordState StateOf(const CTargetParam& t) {
  if (!t.assigned) return {false, t.pending, "", 0, 0};
  return {true, t.pending, t.pending ? std::string(t.savedName) : std::string(), t.paramIndex,
          t.kind};
}

inline support::ShownMessage IncompatibleData() { return {"Error", "Incompatible data", true}; }
inline support::ShownMessage NotFound(const std::string& savedName, const std::string& owner) {
  return {"Error", NotFoundText(savedName, owner), false};
}

// A machine with four global parameters, two track parameters and two attributes.
inline std::shared_ptr<fake::Description> FourDescription(int32_t trackMax = 8) {
  return std::make_shared<fake::Description>(
      std::vector<fake::Param>{{ptByte, "Cutoff", 0, 254, 255},
                               {ptWord, "Length", 0, 65534, 0xFFFF},
                               {ptSwitch, "Hold", 0, 1, 255},
                               {ptNote, "Root", 1, 156, 0}},
      std::vector<fake::Param>{{ptNote, "Note", 1, 156, 0}, {ptByte, "Velocity", 0, 254, 255}},
      std::vector<fake::Attr>{{"MIDI channel", 0, 16, 0}, {"Gain", -5, 300, 7}}, trackMax);
}

// A song holding the machine under test, named Seq, with whatever other machines a test adds. The
// watcher comes first so that it outlives every message the song can raise.
struct Song {
  support::MessageWatcher messages;
  fake::Host host;

  mi& New() { return host.AddSequencer("Seq"); }
  mi& Load(const Bytes& saved, fake::Input::PastEnd pastEnd = fake::Input::PastEnd::kZeroFill) {
    return host.AddSequencer("Seq", &saved, pastEnd);
  }
  int HostQueries() const { return host.nameQueries + host.findQueries + host.infoQueries; }
};

}  // namespace scene
