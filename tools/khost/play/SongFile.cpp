/*
 * Turns the text of a song file into a SongFile, or into one error line naming the file, the line
 * and the value at fault. ParseSongText gets a JSON tree and a table of line numbers, then hands
 * both to a Reader, which checks the values and fills the song as it goes. The Reader visits the
 * machines twice: first for names and descriptions, then for whatever may refer to another
 * machine; the events follow. A check that fails throws a SongFault, which ends the reading, and
 * ParseSongText looks up its line and empties the song. LoadSongFile puts the reading of a file
 * from disk in front of this.
 */
#include "play/SongFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "JsonLines.h"
#include "NoCase.h"
#include "SongBuiltin.h"
#include "SongFields.h"
#include "tessary/SavedTargets.h"
#include "tessary/Tessary.h"

namespace khost {
namespace {

using namespace songfile;

// Both suffixes count on every platform and in any case, so "Gen.DLL" is kept as written where
// libraries end in ".so". A name such as "gen.so.1" does not count and gets a suffix added.
bool HasLibrarySuffix(const std::string& path) {
  auto endsWith = [&](const std::string& suffix) {
    return path.size() >= suffix.size() &&
           EqualNoCase(path.substr(path.size() - suffix.size()), suffix);
  };
  return endsWith(".dll") || endsWith(".so");
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A leading slash or backslash, or a colon as the second character, as in "C:\\gen.dll". Such a
// path is not joined to the song's folder.
bool IsAbsolute(const std::string& path) {
  return (!path.empty() && IsSeparator(path[0])) || (path.size() > 1 && path[1] == ':');
}

// Good for one Read. It keeps references to the document and the song, so both must outlive it,
// and a fault leaves the song partly filled for the caller to clear.
class Reader {
 public:
  Reader(const JsonDocument& doc, const std::string& folder, SongFile& song)
      : doc_(doc), folder_(folder), song_(song) {}

  // The order matters: TempoEvent needs the song's sample rate and ticks a beat, Tick needs the
  // song's length, and rows and events need the machines' descriptions.
  void Read() {
    const Json& root =
        Fields(doc_.root, "", {"comment", "tempo", "blockSize", "ticks", "machines", "events"});
    if (const Json* m = Member(root, "comment")) song_.comment = Text(*m, "comment");
    if (const Json* m = Member(root, "tempo")) Tempo(*m, "tempo");
    if (const Json* m = Member(root, "blockSize"))
      song_.blockSize = InRange(*m, "blockSize", 1, 65536);
    song_.ticks = InRange(Required(root, "", "ticks"), "ticks", 1, 100000);
    const Json& machines = List(Required(root, "", "machines"), "machines");
    if (machines.empty()) Fail("machines", "must name at least one machine");
    // Names first: rows, assignments and events refer to machines by name, in any order.
    for (std::size_t i = 0; i < machines.size(); ++i) {
      const std::string path = ElementPath("machines", i);
      const Json& m = Fields(
          machines[i], path,
          {"name", "library", "builtin", "tracks", "savedData", "assign", "attributes", "rows"});
      SongMachine machine;
      machine.name = Name(Required(m, path, "name"), MemberPath(path, "name"));
      // The search covers the machines stored so far, so of two with one name the later is
      // reported.
      if (FindMachine(machine.name) >= 0)
        Fail(MemberPath(path, "name"), "a second machine named " + Quote(machine.name));
      if (Member(m, "builtin") && Member(m, "library"))
        Fail(path, "give either \"builtin\" or \"library\", not both");
      if (const Json* b = Member(m, "builtin")) {
        machine.builtin = ReadBuiltin(*b, MemberPath(path, "builtin"), machine.name);
        // Built-in or library, the machine's description ends up in `desc`, so the checks of rows,
        // attributes and events need not know which kind it is.
        machine.desc = BuiltinMachine(*machine.builtin).Desc();
      } else {
        OpenLibrary(m, path, machine);
      }
      song_.machines.push_back(std::move(machine));
    }
    // From here on no machine is added, so indexes and references into song_.machines stay valid,
    // and the first machine's "assign" may name the last.
    for (std::size_t i = 0; i < machines.size(); ++i)
      Machine(machines[i], ElementPath("machines", i), song_.machines[i]);
    if (const Json* e = Member(root, "events")) {
      for (std::size_t i = 0; i < List(*e, "events").size(); ++i)
        Event((*e)[i], ElementPath("events", i));
      // Events may stand in any order in the file, but those of one tick must keep theirs: ticks
      // 4, 0, 4 become 0, then the first 4, then the second.
      std::stable_sort(song_.events.begin(), song_.events.end(),
                       [](const SongEvent& a, const SongEvent& b) { return a.tick < b.tick; });
    }
  }

 private:
  // Members that are left out keep the values the new SongFile started with; a song without
  // "tempo" never comes here, so its samplesPerTick stays as it started too.
  void Tempo(const Json& j, const std::string& path) {
    Fields(j, path, {"bpm", "ticksPerBeat", "sampleRate", "samplesPerTick"});
    if (const Json* spt = Member(j, "samplesPerTick")) {
      if (Member(j, "bpm") || Member(j, "ticksPerBeat"))
        Fail(path, "give either samplesPerTick or bpm and ticksPerBeat, not both");
      song_.samplesPerTick = InRange(*spt, MemberPath(path, "samplesPerTick"), 1, 10000000);
      if (const Json* r = Member(j, "sampleRate"))
        song_.sampleRate = InRange(*r, MemberPath(path, "sampleRate"), 1000, 384000);
      // Zero marks a song without a beat of its own. TempoEvent tests ticksPerBeat for it and
      // refuses a change given in BPM.
      song_.beatsPerMinute = song_.ticksPerBeat = 0;
      return;
    }
    if (const Json* m = Member(j, "bpm"))
      song_.beatsPerMinute = InRange(*m, MemberPath(path, "bpm"), 1, 1000);
    if (const Json* m = Member(j, "ticksPerBeat"))
      song_.ticksPerBeat = InRange(*m, MemberPath(path, "ticksPerBeat"), 1, 64);
    if (const Json* m = Member(j, "sampleRate"))
      song_.sampleRate = InRange(*m, MemberPath(path, "sampleRate"), 1000, 384000);
    // Last, because it divides by the ticks a beat and uses the sample rate read just above.
    song_.samplesPerTick = SamplesPerTick(song_.beatsPerMinute, path);
  }

  // As the Buzz host counts: whole samples, the fraction dropped.
  int SamplesPerTick(int beatsPerMinute, const std::string& path) {
    // At 44100 Hz, 130 BPM and 4 ticks a beat: 2646000 / 520 = 5088.46, so 5088 samples.
    // ticksPerBeat must not be 0 here.
    const auto samples = static_cast<int>(std::int64_t{song_.sampleRate} * 60 /
                                          (std::int64_t{beatsPerMinute} * song_.ticksPerBeat));
    // Values that are each in range can still get here: 1000 Hz, 1000 BPM and 64 ticks a beat give
    // 60000 / 64000, which drops to 0.
    if (samples < 1) Fail(path, "gives less than one sample a tick");
    return samples;
  }

  // A change of the song's tempo before a tick's values: in the song's own terms, BPM (at its
  // ticks a beat and sample rate) or samples a tick.
  void TempoEvent(const Json& j, const std::string& path, SongEvent& e) {
    // Both forms leave samples a tick in e.value; beatsPerMinute is set for the BPM form alone. A
    // change in samples a tick is accepted in either kind of song.
    Fields(j, path, {"bpm", "samplesPerTick"});
    e.kind = SongEvent::Kind::kTempo;
    if (Member(j, "bpm") && Member(j, "samplesPerTick"))
      Fail(path, "give either bpm or samplesPerTick, not both");
    if (const Json* spt = Member(j, "samplesPerTick")) {
      e.value = InRange(*spt, MemberPath(path, "samplesPerTick"), 1, 10000000);
      return;
    }
    const std::string bpmPath = MemberPath(path, "bpm");
    const Json& bpm = Required(j, path, "bpm");
    // Without this test SamplesPerTick would divide by zero. It comes after Required, so an event
    // with neither member is told that bpm is missing.
    if (song_.ticksPerBeat == 0)
      Fail(bpmPath, "the song's tempo is in samples a tick: give samplesPerTick");
    e.beatsPerMinute = InRange(bpm, bpmPath, 1, 1000);
    e.value = SamplesPerTick(e.beatsPerMinute, bpmPath);
  }

  void OpenLibrary(const Json& m, const std::string& path, SongMachine& machine) {
    // The path a failed opening is reported at: the "library" member if there is one, otherwise
    // the machine itself, which then uses the default library beside the executable.
    std::string where = path;
    if (const Json* l = Member(m, "library")) {
      where = MemberPath(path, "library");
      machine.libraryPath = Name(*l, where);
      // The suffix goes on before the folder and before the cache lookup, so "gen" and "gen" with
      // its suffix share one entry. In the folder "songs/", "gen" becomes "songs/gen" plus the
      // suffix.
      if (!HasLibrarySuffix(machine.libraryPath)) machine.libraryPath += LibrarySuffix();
      if (!IsAbsolute(machine.libraryPath) && !folder_.empty())
        machine.libraryPath =
            folder_ + (IsSeparator(folder_.back()) ? "" : "/") + machine.libraryPath;
    } else {
      machine.libraryPath = BesideExecutable(tessary::LibraryFile());
    }
    // Machines that name the same path share one Library. The key is the text of the path, so
    // "gen" and "./gen" are opened separately.
    auto cached = libraries_.find(machine.libraryPath);
    if (cached == libraries_.end()) {
      std::string error;
      std::shared_ptr<Library> lib = Library::Open(machine.libraryPath, error);
      if (!lib) Fail(where, error);
      cached = libraries_.emplace(machine.libraryPath, std::move(lib)).first;
    }
    // The machine takes its own share of the library, which therefore stays open after the Reader
    // and its cache are gone.
    machine.library = cached->second;
    machine.desc = machine.library->Description();
  }

  // Names are compared exactly, case included. Returns -1 for an unknown name, which Read relies
  // on to detect duplicates.
  int FindMachine(const std::string& name) const {
    for (std::size_t i = 0; i < song_.machines.size(); ++i)
      if (song_.machines[i].name == name) return static_cast<int>(i);
    return -1;
  }

  // Gives an index into song_.machines. It is meant for the second pass: during the first,
  // machines further down the file would still be unknown.
  int MachineNamed(const Json& j, const std::string& path) {
    const std::string& name = Name(j, path);
    const int i = FindMachine(name);
    if (i < 0) Fail(path, "unknown machine " + Quote(name));
    return i;
  }

  // `forWhat` ends the message, as in "is a built-in machine: it has no saved data".
  int LibraryMachineNamed(const Json& j, const std::string& path, const char* forWhat) {
    const int i = MachineNamed(j, path);
    if (song_.machines[i].builtin)
      Fail(path, Quote(song_.machines[i].name) + " is a built-in machine: it has no " + forWhat);
    return i;
  }

  // The second pass for one machine; `machine` already has its name and description, and this adds
  // the settings checked against them.
  void Machine(const Json& m, const std::string& path, SongMachine& machine) {
    const MachineDesc& d = machine.desc;
    // Both limits are raised to at least 1, so a machine whose description allows no tracks still
    // accepts a count of 1, and no other.
    if (const Json* t = Member(m, "tracks"))
      machine.tracks =
          InRange(*t, MemberPath(path, "tracks"), std::max(d.trackMin, 1), std::max(d.trackMax, 1));
    // Both end up in machine.savedData, where the second would overwrite the first.
    if (Member(m, "savedData") && Member(m, "assign"))
      Fail(path, "give either \"savedData\" or \"assign\", not both");
    if (const Json* s = Member(m, "savedData")) {
      if (machine.builtin)
        Fail(MemberPath(path, "savedData"), "a built-in machine loads no saved data");
      machine.savedData = SavedBytes(*s, MemberPath(path, "savedData"));
    }
    if (const Json* a = Member(m, "assign")) {
      if (machine.builtin) Fail(MemberPath(path, "assign"), "a built-in machine has no targets");
      machine.savedData = Assignment(*a, MemberPath(path, "assign"));
    }
    if (const Json* a = Member(m, "attributes")) {
      const std::string p = MemberPath(path, "attributes");
      ExpectObject(*a, p);
      for (auto it = a->begin(); it != a->end(); ++it) {
        const int index = IndexOfLabel(d.attributes, it.key());
        if (index < 0) FailKey(p, it.key(), "unknown attribute " + Quote(it.key()));
        const AttrDesc& attr = d.attributes[index];
        // Stored by index, so the label is not needed again; the value must lie in that
        // attribute's own range.
        machine.attributes.emplace_back(
            index, InRange(*it, MemberPath(p, it.key()), attr.lowest, attr.highest));
      }
    }
    if (const Json* r = Member(m, "rows")) {
      const std::string p = MemberPath(path, "rows");
      // One before the first tick, so that a first row without a tick falls on 0. Rows with no
      // tick, tick 4 and no tick land on 0, 4 and 5.
      int tick = -1;
      for (std::size_t i = 0; i < List(*r, p).size(); ++i) {
        machine.rows.push_back(Row((*r)[i], ElementPath(p, i), d, tick + 1));
        // Unlike events, rows are not sorted: a tick that is repeated or goes back is a fault.
        if (machine.rows.back().tick <= tick)
          Fail(MemberPath(ElementPath(p, i), "tick"), "rows must come in tick order: tick " +
                                                          std::to_string(machine.rows.back().tick) +
                                                          " after tick " + std::to_string(tick));
        tick = machine.rows.back().tick;
      }
    }
  }

  // In a song of 16 ticks, 0 to 15 are accepted.
  int Tick(const Json& j, const std::string& path) { return InRange(j, path, 0, song_.ticks - 1); }

  SongRow Row(const Json& j, const std::string& path, const MachineDesc& d, int nextTick) {
    Fields(j, path, {"tick", "global", "tracks"});
    SongRow row;
    const Json* t = Member(j, "tick");
    row.tick = t ? Tick(*t, MemberPath(path, "tick")) : nextTick;
    // An implied tick has not been through Tick, so its end is checked here: a row after tick 15
    // of a 16-tick song would fall on 16.
    if (!t && row.tick >= song_.ticks)
      Fail(path, "falls on tick " + std::to_string(row.tick) + ", beyond the song's " +
                     std::to_string(song_.ticks) + " ticks");
    if (const Json* g = Member(j, "global"))
      Values(*g, MemberPath(path, "global"), d.globals, -1, row);
    if (const Json* tracks = Member(j, "tracks")) {
      const std::string p = MemberPath(path, "tracks");
      List(*tracks, p);
      // The limit is what the machine can have, not the count its "tracks" member sets. A negative
      // trackMax is taken as 0, as the cast would turn it into a huge number.
      if (tracks->size() > static_cast<std::size_t>(std::max(d.trackMax, 0)))
        Fail(p, "has " + std::to_string(tracks->size()) + " tracks; the machine has at most " +
                    std::to_string(d.trackMax));
      // The place in the list is the track number, and null passes over a track: [null, {...}]
      // sets values on track 1 alone.
      for (std::size_t i = 0; i < tracks->size(); ++i)
        if (!(*tracks)[i].is_null())
          Values((*tracks)[i], ElementPath(p, i), d.tracks, static_cast<int>(i), row);
    }
    return row;
  }

  // Appends to the row one value for each member, under the parameter's index in `params`. `track`
  // is -1 for globals, which Row puts ahead of the tracks' values.
  void Values(const Json& j, const std::string& path, const std::vector<ParamDesc>& params,
              int track, SongRow& row) {
    ExpectObject(j, path);
    for (auto it = j.begin(); it != j.end(); ++it) {
      const int index = IndexOfLabel(params, it.key());
      if (index < 0) FailKey(path, it.key(), "unknown parameter " + Quote(it.key()));
      row.values.push_back(
          {index, track, ParamValue(*it, params[index], MemberPath(path, it.key()))});
    }
  }

  // The machine's saved data for targets chosen by machine and parameter names.
  std::vector<std::uint8_t> Assignment(const Json& j, const std::string& path) {
    Fields(j, path, {"machine", "note", "velocity"});
    const std::string machinePath = MemberPath(path, "machine");
    const SongMachine& target =
        song_.machines[MachineNamed(Required(j, path, "machine"), machinePath)];
    // A target that is missing or null stays as constructed and is encoded that way, so an
    // assignment may choose a note without a velocity, or neither.
    tessary::SavedTarget targets[2];
    const char* which[2] = {"note", "velocity"};
    for (int n = 0; n < 2; ++n) {
      const Json* t = Member(j, which[n]);
      if (!t || t->is_null()) continue;
      const std::string p = MemberPath(path, which[n]);
      Fields(*t, p, {"global", "track", "attribute"});
      // With exactly one member, begin() is the whole choice, and as Fields has limited its key to
      // three names, the last branch below can only be "attribute".
      if (t->size() != 1)
        Fail(
            p,
            "must name one parameter: {\"global\": ...}, {\"track\": ...} or {\"attribute\": ...}");
      const std::string kind = t->begin().key();
      const std::string& label = Name(t->begin().value(), MemberPath(p, kind));
      const std::int32_t code = kind == "global"  ? tessary::kGlobalTarget
                                : kind == "track" ? tessary::kTrackTarget
                                                  : tessary::kAttributeTarget;
      const int index = code == tessary::kGlobalTarget ? IndexOfLabel(target.desc.globals, label)
                        : code == tessary::kTrackTarget
                            ? IndexOfLabel(target.desc.tracks, label)
                            : IndexOfLabel(target.desc.attributes, label);
      if (index < 0)
        Fail(MemberPath(p, kind), Quote(target.name) + " has no " + kind +
                                      (code == tessary::kAttributeTarget ? " " : " parameter ") +
                                      Quote(label));
      // The saved target holds the machine's name and the parameter's index in its own list, not
      // the label: the third global is saved as index 2.
      targets[n] = tessary::SavedTarget::To(target.name, code, index);
    }
    return tessary::EncodeTargets(targets[0], targets[1]);
  }

  void Event(const Json& j, const std::string& path) {
    Fields(j, path, {"tick", "midi", "attribute", "tracks", "assign", "save", "tempo"});
    SongEvent e;
    e.tick = Tick(Required(j, path, "tick"), MemberPath(path, "tick"));
    // Counted first so that the chain below may test in any order, and so that its last branch can
    // take "save" for granted.
    int kinds = 0;
    for (const char* k : {"midi", "attribute", "tracks", "assign", "save", "tempo"})
      kinds += Member(j, k) != nullptr;
    if (kinds != 1)
      Fail(path,
           "must hold one of \"midi\", \"attribute\", \"tracks\", \"assign\", \"save\", "
           "\"tempo\"");
    if (const Json* t = Member(j, "tempo")) {
      TempoEvent(*t, MemberPath(path, "tempo"), e);
    } else if (const Json* m = Member(j, "midi")) {
      const std::string p = MemberPath(path, "midi");
      Fields(*m, p, {"machine", "channel", "note", "velocity"});
      e.kind = SongEvent::Kind::kMidi;
      e.machine = MachineNamed(Required(*m, p, "machine"), MemberPath(p, "machine"));
      e.channel = InRange(Required(*m, p, "channel"), MemberPath(p, "channel"), 0, 15);
      e.note = InRange(Required(*m, p, "note"), MemberPath(p, "note"), 0, 127);
      e.velocity = InRange(Required(*m, p, "velocity"), MemberPath(p, "velocity"), 0, 127);
    } else if (const Json* a = Member(j, "attribute")) {
      const std::string p = MemberPath(path, "attribute");
      Fields(*a, p, {"machine", "name", "value"});
      e.kind = SongEvent::Kind::kAttribute;
      e.machine = MachineNamed(Required(*a, p, "machine"), MemberPath(p, "machine"));
      const MachineDesc& d = song_.machines[e.machine].desc;
      const std::string& label = Name(Required(*a, p, "name"), MemberPath(p, "name"));
      e.index = IndexOfLabel(d.attributes, label);
      if (e.index < 0) Fail(MemberPath(p, "name"), "unknown attribute " + Quote(label));
      e.value = InRange(Required(*a, p, "value"), MemberPath(p, "value"),
                        d.attributes[e.index].lowest, d.attributes[e.index].highest);
    } else if (const Json* t = Member(j, "tracks")) {
      const std::string p = MemberPath(path, "tracks");
      Fields(*t, p, {"machine", "count"});
      e.kind = SongEvent::Kind::kTracks;
      e.machine = MachineNamed(Required(*t, p, "machine"), MemberPath(p, "machine"));
      const MachineDesc& d = song_.machines[e.machine].desc;
      // The same range as a machine's own "tracks" member, so an event cannot ask for a count the
      // song could not start with.
      e.value = InRange(Required(*t, p, "count"), MemberPath(p, "count"), std::max(d.trackMin, 1),
                        std::max(d.trackMax, 1));
    } else if (const Json* s = Member(j, "assign")) {
      const std::string p = MemberPath(path, "assign");
      Fields(*s, p, {"machine", "choose", "note", "velocity", "press"});
      e.kind = SongEvent::Kind::kAssign;
      e.machine = LibraryMachineNamed(Required(*s, p, "machine"), MemberPath(p, "machine"),
                                      "assignment dialog");
      // The dialog's choice is kept as a name, but it goes through MachineNamed so that an unknown
      // machine is found while reading.
      if (const Json* c = Member(*s, "choose"))
        e.assign.machine = song_.machines[MachineNamed(*c, MemberPath(p, "choose"))].name;
      // Three cases stay apart: a missing member leaves the optional untouched, null stores an
      // empty string, and a text stores itself. Name refuses an empty text, so the empty string
      // can come from null alone.
      auto entry = [&](const char* key, std::optional<std::string>& into) {
        const Json* v = Member(*s, key);
        if (!v) return;
        into = v->is_null() ? std::string() : Name(*v, MemberPath(p, key));
      };
      entry("note", e.assign.note);
      entry("velocity", e.assign.velocity);
      const std::string& press = Text(Required(*s, p, "press"), MemberPath(p, "press"));
      // The buttons' names must match exactly: "ok" is a fault.
      if (press == "OK")
        e.assign.button = AssignChoice::Button::kOk;
      else if (press == "Cancel")
        e.assign.button = AssignChoice::Button::kCancel;
      else if (press == "Close")
        e.assign.button = AssignChoice::Button::kClose;
      else
        Fail(MemberPath(p, "press"), "unknown button " + Quote(press) + " (OK, Cancel or Close)");
    } else {
      const std::string p = MemberPath(path, "save");
      // Member cannot give null here: one kind was counted, and the branches above have ruled out
      // the other five.
      const Json& save = Fields(*Member(j, "save"), p, {"machine"});
      e.kind = SongEvent::Kind::kSave;
      e.machine =
          LibraryMachineNamed(Required(save, p, "machine"), MemberPath(p, "machine"), "saved data");
    }
    song_.events.push_back(std::move(e));
  }

  const JsonDocument& doc_;
  std::string folder_;
  SongFile& song_;
  // By full path, suffix included; filled by OpenLibrary.
  std::map<std::string, std::shared_ptr<Library>> libraries_;
};

// The line of a path, or of the nearest enclosing value that has one.
int LineOf(const JsonDocument& doc, std::string path) {
  // Needed because a missing member has no line: for "machines[0].rows[2].tick" the last part is
  // cut off and "machines[0].rows[2]" gives the row's line. When nothing is left to cut, the
  // root's own line is tried, then 1.
  for (;;) {
    auto it = doc.lines.find(path);
    if (it != doc.lines.end()) return it->second;
    const std::size_t cut = path.find_last_of(".[");
    if (cut == std::string::npos) return path.empty() ? 1 : LineOf(doc, "");
    path.resize(cut);
  }
}

std::string ErrorLine(const std::string& file, int line, const std::string& path,
                      const std::string& message) {
  // For example "a.json:12: machines[0].name: message"; an empty path is left out along with its
  // colon.
  return file + ":" + std::to_string(line) + ": " + (path.empty() ? "" : path + ": ") + message;
}

}  // namespace

// On success `error` is not touched. A fault in the JSON itself or a repeated key leaves `song` as
// it was; a fault found by the Reader leaves it empty.
bool ParseSongText(const std::string& text, const std::string& name, const std::string& folder,
                   SongFile& song, std::string& error) {
  JsonDocument doc;
  int line = 0;
  std::string why;
  if (!ParseJsonWithLines(text, doc, line, why)) {
    error = ErrorLine(name, line, "", why);
    return false;
  }
  // Checked before reading, because the Reader looks members up by key and would use one of the
  // two values without a word about the other.
  if (!doc.duplicateKey.empty()) {
    error = ErrorLine(name, doc.duplicateLine, doc.duplicateObject,
                      Quote(doc.duplicateKey) + " given twice");
    return false;
  }
  // Starts from a new song, as the Reader writes just the members the file gives and values of an
  // earlier song would show through.
  song = SongFile{};
  song.name = name;
  try {
    Reader(doc, folder, song).Read();
  } catch (const SongFault& f) {
    error = ErrorLine(name, LineOf(doc, f.path), f.shown, f.message);
    // Whatever the Reader stored before the fault is dropped, so a caller never sees half a song.
    song = SongFile{};
    return false;
  }
  return true;
}

bool LoadSongFile(const std::string& path, SongFile& song, std::string& error) {
  std::error_code failed;
  // Opening a folder as a stream can succeed on some systems, which would then be reported as bad
  // JSON. The error code keeps a missing path from throwing; it falls through to the message
  // below.
  if (std::filesystem::is_directory(path, failed)) {
    error = path + ": is a folder, not a song file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // The song's own folder, "." for the current one: a library it names is found beside it, not
  // on the system's search path.
  const std::size_t cut = path.find_last_of("/\\");
  // The separator is kept, so a song directly under the root gets "/" and not an empty folder,
  // which OpenLibrary would take as none.
  const std::string folder = cut == std::string::npos ? "." : path.substr(0, cut + 1);
  // The path doubles as the song's name and as the file named in error lines. An empty file
  // arrives as empty text and is left to the JSON parser.
  return ParseSongText(text.str(), path, folder, song, error);
}

}  // namespace khost
