// A song file: the JSON text a user writes for `khost play`, read and checked as a whole before
// anything of it runs. See tools/khost/README.md for the format.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "khost/Builtin.h"
#include "khost/Description.h"
#include "khost/Library.h"
#include "play/AssignStep.h"
#include "play/NoteNames.h"

namespace khost {

// One value the host writes before a tick: a global parameter (track -1) or a track parameter.
struct SongValue {
  int index = 0;  // among the machine's global or track parameters
  int track = -1;
  std::int32_t value = 0;
};

struct SongRow {
  int tick = 0;
  std::vector<SongValue> values;  // globals first, then tracks, in file order
};

struct SongMachine {
  std::string name;
  // A built-in test machine, or (when null) a machine of the library `library` was opened from.
  std::optional<BuiltinSpec> builtin;
  std::string libraryPath;
  std::shared_ptr<Library> library;
  int tracks = 0;  // 0: the host sets none (a built-in machine keeps its trackMin)
  // The machine's own saved data (without the kit's byte); none for a new machine.
  std::optional<std::vector<std::uint8_t>> savedData;
  std::vector<std::pair<int, std::int32_t>> attributes;  // set before the first tick
  std::vector<SongRow> rows;                             // in tick order
  MachineDesc desc;                                      // the built-in machine's, or the library's
};

struct SongEvent {
  enum class Kind { kMidi, kAttribute, kTracks, kAssign, kSave, kTempo } kind = Kind::kMidi;
  int tick = 0;
  int machine = 0;                          // index into SongFile::machines (not for kTempo)
  int channel = 0, note = 0, velocity = 0;  // kMidi
  int index = 0;                            // kAttribute
  std::int32_t value = 0;  // kAttribute value, kTracks count, kTempo samples a tick
  int beatsPerMinute = 0;  // kTempo given in BPM, else 0
  AssignChoice assign;     // kAssign
};

struct SongFile {
  std::string name;  // the file's name, for messages and the timeline's heading
  std::string comment;
  int sampleRate = 44100;
  int beatsPerMinute = 126;
  int ticksPerBeat = 4;
  int samplesPerTick = 5250;
  int blockSize = 256;
  int ticks = 0;
  std::vector<SongMachine> machines;
  std::vector<SongEvent> events;  // in tick order; file order within a tick
};

// Reads and checks a whole song. On failure returns false with one line in `error`:
// `FILE:LINE: PATH: what is wrong` (PATH as in machines[1].rows[0].global). Library paths are taken
// relative to `folder`; a machine without one uses the library beside this program. Libraries are
// opened (to learn their parameters) but no machine is created.
bool ParseSongText(const std::string& text, const std::string& name, const std::string& folder,
                   SongFile& song, std::string& error);
bool LoadSongFile(const std::string& path, SongFile& song, std::string& error);

}  // namespace khost
