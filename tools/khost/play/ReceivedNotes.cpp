/*
 * Rebuilds, from the timeline's flat list of entries, the notes one machine received, and puts
 * their velocities on a per-mille scale and on MIDI's. Received does the work in one pass, pairing
 * a note with the velocity of the same call and keeping it open until its voice gets another note
 * value. NotesOf and LevelsAlone each return one half of that pass's result, and PrintNotes lists
 * both for every machine TargetMachines finds. No state outlives a call, so each query walks the
 * entries again.
 */
#include "play/ReceivedNotes.h"

#include <algorithm>
#include <map>
#include <ostream>
#include <utility>

#include "khost/Abi.h"
#include "khost/NoteBytes.h"
#include "play/NoteNames.h"

namespace khost {
namespace {

bool IsValue(const TimelineEntry& e) { return e.kind == TimelineEntry::Kind::kValue; }

// The first entry of the call that brought entry i.
std::size_t FirstOfCall(const std::vector<TimelineEntry>& es, std::size_t i) {
  while (i > 0 && es[i - 1].call == es[i].call) --i;
  return i;
}

bool IsNoteValue(const TimelineEntry& e) { return IsValue(e) && !e.attribute && e.type == kNote; }

// The velocity of the call that brought entry i: the first byte or word value beside it.
const TimelineEntry* VelocityOfCall(const std::vector<TimelineEntry>& es, std::size_t i) {
  // Relies on the entries of one call standing next to each other in the list: the scan stops at
  // the first entry of another call.
  for (std::size_t j = FirstOfCall(es, i); j < es.size() && es[j].call == es[i].call; ++j) {
    const TimelineEntry& v = es[j];
    // An empty range is passed over because the level conversions divide by highest - lowest.
    if (IsValue(v) && !v.attribute && (v.type == kByte || v.type == kWord) && v.highest > v.lowest)
      return &v;
  }
  return nullptr;
}

// Any note value counts, also one that only ends a note, so a velocity beside it is never taken
// for one that came alone.
bool CallHasNote(const std::vector<TimelineEntry>& es, std::size_t i) {
  for (std::size_t j = FirstOfCall(es, i); j < es.size() && es[j].call == es[i].call; ++j)
    if (IsNoteValue(es[j])) return true;
  return false;
}

// Text already as wide as the column comes back whole, never cut.
std::string Pad(std::string s, std::size_t width, bool right) {
  if (s.size() >= width) return s;
  const std::string fill(width - s.size(), ' ');
  return right ? fill + s : s + fill;
}

}  // namespace

// Needs highest above lowest. The differences are taken in 64 bits, as two 32-bit values can lie
// further apart than an int holds. 64 on 0..127 gives 64000 / 127 = 503; values outside the range
// end at 0 or 1000.
int LevelPerMille(std::int32_t velocity, std::int32_t lowest, std::int32_t highest) {
  const std::int64_t level =
      (std::int64_t{velocity} - lowest) * 1000 / (std::int64_t{highest} - lowest);
  return static_cast<int>(std::max<std::int64_t>(0, std::min<std::int64_t>(1000, level)));
}

int LevelPerMille(const ReceivedNote& n) {
  return n.hasVelocity ? LevelPerMille(n.velocity, n.lowest, n.highest) : 1000;
}

int MidiVelocity(std::int32_t velocity, std::int32_t lowest, std::int32_t highest) {
  const std::int64_t range = std::int64_t{highest} - lowest;
  const std::int64_t v =
      std::max<std::int64_t>(0, std::min<std::int64_t>(range, velocity - std::int64_t{lowest}));
  // Rounds to the nearest step by adding half the divisor: 64 on 0..128 gives (16256 + 128) / 256
  // = 64. The least result is 1, since a MIDI note-on with velocity 0 means note off.
  return std::max(1, static_cast<int>((v * 127 * 2 + range) / (2 * range)));
}

int MidiVelocity(const ReceivedNote& n) {
  return n.hasVelocity ? MidiVelocity(n.velocity, n.lowest, n.highest) : 127;
}

namespace {

// The notes `machine` received, and the velocities that came without a note while none sounded.
std::vector<ReceivedNote> Received(const Timeline& t, const std::string& machine,
                                   std::vector<LevelChange>* alone) {
  std::vector<ReceivedNote> notes;
  // Holds indexes into notes, not pointers, because push_back may move the elements.
  std::map<std::pair<std::string, int>, std::size_t> open;  // a voice's sounding note
  // Entries stay here after a note ends, so a voice keeps its number for the whole pass.
  std::map<std::pair<std::string, int>, int> voices;
  const std::vector<TimelineEntry>& es = t.entries;
  for (std::size_t i = 0; i < es.size(); ++i) {
    const TimelineEntry& e = es[i];
    if (!IsValue(e) || e.machine != machine || e.attribute) continue;
    // Comparing addresses lets only the velocity chosen for the call through, so further byte or
    // word values beside it are ignored.
    if (e.type != kNote) {
      // A call's velocity without a note: the level of every note that sounds.
      if (VelocityOfCall(es, i) == &e && !CallHasNote(es, i)) {
        for (const auto& [voice, note] : open)
          notes[note].changes.push_back({e.sample, e.value, e.lowest, e.highest});
        if (open.empty() && alone) alone->push_back({e.sample, e.value, e.lowest, e.highest});
      }
      continue;
    }
    const auto voice = std::make_pair(e.parameter, e.track);
    // Any note value ends the voice's sounding note, so this comes before the test for a note
    // byte; an "off" then stops there and opens nothing.
    if (auto it = open.find(voice); it != open.end()) {
      notes[it->second].end = e.sample;
      open.erase(it);
    }
    if (!IsNoteByte(e.value)) continue;
    ReceivedNote n;
    n.machine = machine;
    n.parameter = e.parameter;
    n.track = e.track;
    // emplace leaves a known voice's number as it is; a new one gets the count so far: 0, 1, 2.
    n.voice = voices.emplace(voice, static_cast<int>(voices.size())).first->second;
    n.start = e.sample;
    // Stands only if no later note value of this voice shortens it.
    n.end = SongLength(t);
    n.noteByte = e.value;
    if (const TimelineEntry* v = VelocityOfCall(es, i)) {
      n.hasVelocity = true;
      n.velocity = v->value;
      n.lowest = v->lowest;
      n.highest = v->highest;
    }
    // Must precede the push_back, while the size is still the new note's index.
    open[voice] = notes.size();
    notes.push_back(n);
  }
  return notes;
}

}  // namespace

std::vector<ReceivedNote> NotesOf(const Timeline& t, const std::string& machine) {
  return Received(t, machine, nullptr);
}

std::vector<LevelChange> LevelsAlone(const Timeline& t, const std::string& machine) {
  std::vector<LevelChange> alone;
  Received(t, machine, &alone);
  return alone;
}

// Expression scales a note's starting level, given as reference per mille. A start at 500 and a
// change to 250 give (63500 + 500) / 1000 = 64; a change above the start stays at 127. A reference
// of 0 would divide by zero, hence the early return.
int MidiExpression(const LevelChange& change, int reference) {
  if (reference <= 0) return 127;
  const int level = LevelPerMille(change.velocity, change.lowest, change.highest);
  return std::min(127, (level * 127 * 2 + reference) / (2 * reference));
}

// Machines come in the order of their first value. Attribute values count too, so a listed machine
// may have no notes.
std::vector<std::string> TargetMachines(const Timeline& t) {
  std::vector<std::string> machines;
  for (const TimelineEntry& e : t.entries)
    if (IsValue(e) && e.from != "host" &&
        std::find(machines.begin(), machines.end(), e.machine) == machines.end())
      machines.push_back(e.machine);
  return machines;
}

void PrintNotes(const Timeline& t, std::ostream& out) {
  out << "notes received in " << t.song << ", by target machine (" << Decimal(t.sampleRate)
      << " Hz, " << Decimal(t.samplesPerTick) << " samples a tick)\n"
      << "voice: the note parameter and its track (- for a global one); start, end: samples;"
         " velocity: the value that came with the note, on its range, and as MIDI gives it\n";
  for (const std::string& machine : TargetMachines(t)) {
    const std::vector<ReceivedNote> notes = NotesOf(t, machine);
    out << "\n"
        << machine << ": " << Decimal(static_cast<std::int64_t>(notes.size())) << " notes\n";
    for (const ReceivedNote& n : notes) {
      const std::string voice = n.parameter + " " + (n.track < 0 ? "-" : Decimal(n.track));
      const std::string velocity = n.hasVelocity ? Decimal(n.velocity) + " of " +
                                                       Decimal(n.lowest) + ".." + Decimal(n.highest)
                                                 : "none";
      out << "  " << Pad(voice, 12, false) << Pad(Decimal(n.start), 8, true)
          << Pad(Decimal(n.end), 8, true) << "  " << Pad(Decimal(n.noteByte), 3, true) << " "
          << NoteName(n.noteByte) << "  " << Pad(velocity, 16, false) << "  MIDI "
          << Decimal(MidiKey(n.noteByte)) << " velocity " << Decimal(MidiVelocity(n)) << "\n";
      for (const LevelChange& c : n.changes)
        out << "    then at " << Decimal(c.sample) << " velocity " << Decimal(c.velocity) << " of "
            << Decimal(c.lowest) << ".." << Decimal(c.highest) << ", MIDI expression "
            << Decimal(MidiExpression(c, LevelPerMille(n))) << "\n";
    }
    const std::vector<LevelChange> alone = LevelsAlone(t, machine);
    if (!alone.empty())
      out << "  and " << Decimal(static_cast<std::int64_t>(alone.size()))
          << " velocities without a note\n";
    // With no note to measure against, the reference is the full range, 1000.
    for (const LevelChange& c : alone)
      out << "    at " << Decimal(c.sample) << " velocity " << Decimal(c.velocity) << " of "
          << Decimal(c.lowest) << ".." << Decimal(c.highest) << ", MIDI expression "
          << Decimal(MidiExpression(c, 1000)) << "\n";
  }
}

}  // namespace khost
