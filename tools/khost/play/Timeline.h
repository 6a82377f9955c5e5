// What happened while a song played: every value that reached a machine, and every event and
// message box, in the order it happened. Printed as plain text that is the same on every build.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace khost {

struct TimelineEntry {
  enum class Kind {
    kValue,     // one value that reached `machine`
    kEvent,     // something the host or the user did, or a message box (`text` says what)
    kPlayback,  // `machine`'s playback starts, starts again or stops (`text` says why)
    kWarning,   // something of the song that went wrong for `machine` (`text` says what)
  };
  Kind kind = Kind::kValue;
  std::int64_t sample = 0;  // the first sample of the tick, or of the work block it arrived in
  int tick = -1;            // -1: while the song was being set up, before the first tick
  // kValue: the sending machine's own step that wrote it; kWarning: the step it is about. -1: not
  // a step's; kUnknownStep: a step's, but khost cannot tell which (see the timeline's heading).
  int step = -1;
  std::string machine;  // the machine that received it
  std::string from;     // "host", or the machine that wrote it
  int call = 0;         // values taken in the same call of the machine share this number

  // kValue
  std::string parameter;  // its label (an attribute's too)
  int track = -1;         // -1: a global parameter or an attribute
  bool attribute = false;
  std::int32_t type = 0;  // parameter type code (note, switch, byte, word)
  std::int32_t lowest = 0, highest = 0;
  std::int32_t value = 0;
  bool hasText = false;  // the machine's TextForValue gave a text
  std::string text;      // kValue: that text; otherwise: what happened

  // kPlayback
  enum class Playback { kStarts, kStartsAgain, kStops } playback = Playback::kStarts;
  int startStep = -1;  // starts: the step it starts at

  // kEvent of a save: the machine's saved data.
  std::optional<std::vector<std::uint8_t>> savedData;
};

constexpr int kUnknownStep = -2;

// Ticks from `from` up to (not including) `to`; -1 is the song's end.
struct TickRange {
  int from = 0;
  int to = -1;
};

// A song's tempo from a tick on: the host's samples a tick, and the BPM they came from (0 for a
// song given in samples a tick).
struct TempoChange {
  int tick = 0;
  int samplesPerTick = 0;
  int beatsPerMinute = 0;
};

struct Timeline {
  std::string song;  // the song's file name, without its folder
  std::string comment;
  int sampleRate = 0, beatsPerMinute = 0, ticksPerBeat = 0;
  int samplesPerTick = 0, blockSize = 0, ticks = 0;  // samplesPerTick: the first tick's
  TickRange shown;  // the ticks whose entries it holds (`khost play --from --to`)
  std::vector<TempoChange> tempoChanges;  // at later ticks, in tick order
  std::vector<TimelineEntry> entries;
};

// Where tick `tick` begins (the song's length for `ticks`), and how long it lasts, in samples.
std::int64_t TickStart(const Timeline& timeline, int tick);
int SamplesPerTickAt(const Timeline& timeline, int tick);
std::int64_t SongLength(const Timeline& timeline);
// The tick in which `sample` lies (the last one for the song's end and beyond, 0 before it).
int TickOfSample(const Timeline& timeline, std::int64_t sample);

// The text `khost play` prints: a heading that says what each column means, then one line for
// each entry. Numbers are formatted here, digit by digit, so that every build prints the same.
void PrintTimeline(const Timeline& timeline, std::ostream& out);

// Decimal digits of v (no locale, no C library formatting).
std::string Decimal(std::int64_t v);

}  // namespace khost
