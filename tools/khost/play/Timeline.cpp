/*
 * Converts between ticks and samples and prints the timeline as aligned text. The conversions walk
 * tempoChanges from the front, carrying the tick, sample and tick length at which the current
 * stretch of even tempo began, so the list must be in tick order. PrintTimeline goes over the
 * entries twice, first to measure the columns and then to pad them. Both passes build cells with
 * the same helpers, so a measured width fits the text printed later.
 */
#include "play/Timeline.h"

#include <algorithm>
#include <ostream>

#include "khost/Abi.h"
#include "play/NoteNames.h"

namespace khost {
namespace {

// Every negative value becomes a dash, so a caller that tells negative codes apart must do so
// first.
std::string Dash(int v) { return v < 0 ? "-" : Decimal(v); }

// kUnknownStep is -2, so it is tested before Dash, which would print it like -1.
std::string StepText(int step) { return step == kUnknownStep ? "?" : Dash(step); }

// An attribute and a global parameter both have track -1 and a dash in the track column; this
// suffix tells them apart.
std::string ParameterText(const TimelineEntry& e) {
  return e.attribute ? e.parameter + " (attribute)" : e.parameter;
}

// The note name follows the number only for a real note parameter; an attribute stays a bare
// number whatever its type field holds.
std::string ValueText(const TimelineEntry& e) {
  std::string v = Decimal(e.value);
  if (e.type == kNote && !e.attribute) v += " " + NoteName(e.value);
  return v;
}

// The starting widths are the lengths of the headings, such as 6 for "sample", so a heading fits
// even over short values.
struct Columns {
  std::size_t sample = 6, tick = 4, step = 4, machine = 7, from = 4, parameter = 9, track = 5,
              value = 5;
};

// The width is a minimum: longer text is returned whole. The test also keeps the unsigned
// subtraction from wrapping around.
std::string Left(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

std::string Right(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

}  // namespace

// The last change at or before the tick wins, and a change counts from its own tick on. With 100
// samples a tick and a change to 50 at tick 4, tick 3 lasts 100 samples and tick 4 lasts 50.
int SamplesPerTickAt(const Timeline& t, int tick) {
  int samples = t.samplesPerTick;
  for (const TempoChange& c : t.tempoChanges)
    if (c.tick <= tick) samples = c.samplesPerTick;
  return samples;
}

// Adds up the stretches of even tempo before the tick, then the ticks left over. With 100 samples
// a tick and a change to 50 at tick 4, tick 6 starts at 4 * 100 + 2 * 50 = 500.
std::int64_t TickStart(const Timeline& t, int tick) {
  std::int64_t start = 0;
  int from = 0, samples = t.samplesPerTick;
  for (const TempoChange& c : t.tempoChanges) {
    // A change at the tick itself cannot move where that tick starts.
    if (c.tick >= tick) break;
    // Widened before the multiplication, so that a long stretch does not overflow an int.
    start += std::int64_t{c.tick - from} * samples;
    from = c.tick;
    samples = c.samplesPerTick;
  }
  return start + std::int64_t{tick - from} * samples;
}

// `ticks` is one past the last tick, so its start is the end of the song.
std::int64_t SongLength(const Timeline& t) { return TickStart(t, t.ticks); }

// The inverse of TickStart: finds the stretch that holds the sample, then divides within it. In
// the example there, sample 475 gives 4 + (475 - 400) / 50 = tick 5.
int TickOfSample(const Timeline& t, std::int64_t sample) {
  int from = 0, samples = t.samplesPerTick;
  std::int64_t start = 0;
  for (const TempoChange& c : t.tempoChanges) {
    const std::int64_t end = start + std::int64_t{c.tick - from} * samples;
    // A sample equal to `end` is the first one at the new tempo, so the walk goes on past it.
    if (sample < end) break;
    start = end;
    from = c.tick;
    samples = c.samplesPerTick;
  }
  const std::int64_t tick = from + (sample - start) / samples;
  // The lower bound is applied last, so a song without ticks gives 0 and not -1.
  return static_cast<int>(std::max<std::int64_t>(0, std::min<std::int64_t>(t.ticks - 1, tick)));
}

std::string Decimal(std::int64_t v) {
  // The loop below writes no digit for zero.
  if (v == 0) return "0";
  const bool negative = v < 0;
  // Built from the magnitude as unsigned, so that the lowest value has one too.
  std::uint64_t m = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  std::string digits;
  // Digits come out lowest first and the sign is added last, so -120 is built as "021-" and then
  // reversed.
  for (; m != 0; m /= 10) digits += static_cast<char>('0' + m % 10);
  if (negative) digits += '-';
  std::reverse(digits.begin(), digits.end());
  return digits;
}

void PrintTimeline(const Timeline& t, std::ostream& out) {
  out << "khost play " << t.song << "\n";
  if (!t.comment.empty()) out << "about: " << t.comment << "\n";
  out << "tempo: " << Decimal(t.samplesPerTick) << " samples a tick";
  if (t.beatsPerMinute > 0)
    out << " (" << Decimal(t.sampleRate) << " Hz, " << Decimal(t.beatsPerMinute) << " BPM, "
        << Decimal(t.ticksPerBeat) << " ticks a beat)";
  out << "; work blocks of at most " << Decimal(t.blockSize) << " samples; " << Decimal(t.ticks)
      << " ticks";
  // A negative end stands for the song's end; the range is mentioned only when it is not the whole
  // song.
  const int shownTo = t.shown.to < 0 ? t.ticks : t.shown.to;
  if (t.shown.from != 0 || shownTo != t.ticks)
    out << ", shown from tick " << Decimal(t.shown.from) << " up to tick " << Decimal(shownTo);
  out << "\n"
      << "sample: the first sample of the tick, or of the work block in which the value arrived\n"
      << "tick: - while the song is set up, before its first tick\n"
      << "step: the sending machine's own step (its track) that wrote the value, by khost's"
         " account of that machine's step clock; the same account marks where its playback starts"
         " and stops, and warns of steps that reach no machine because the targets in its saved"
         " data are not looked up yet. khost sees a step as the calls one work or MIDI call makes"
         " into other machines, each at most once; ? where that and the account differ\n"
      << "text: the receiving machine's own text for the value (TextForValue), - for none\n\n";

  Columns w;
  for (const TimelineEntry& e : t.entries) {
    w.sample = std::max(w.sample, Decimal(e.sample).size());
    w.machine = std::max(w.machine, e.machine.size());
    w.from = std::max(w.from, e.from.size());
    // Other kinds have no parameter or value cell, so their messages must not widen those columns.
    if (e.kind != TimelineEntry::Kind::kValue) continue;
    w.parameter = std::max(w.parameter, ParameterText(e).size());
    w.value = std::max(w.value, ValueText(e).size());
  }
  out << Right("sample", w.sample) << "  " << Right("tick", w.tick) << "  " << Right("step", w.step)
      << "  " << Left("machine", w.machine) << "  " << Left("from", w.from) << "  "
      << Left("parameter", w.parameter) << "  " << Right("track", w.track) << "  "
      << Right("value", w.value) << "  text\n";
  for (const TimelineEntry& e : t.entries) {
    std::string line = Right(Decimal(e.sample), w.sample) + "  " + Right(Dash(e.tick), w.tick) +
                       "  " + Right(StepText(e.step), w.step) + "  " +
                       Left(e.machine.empty() ? "-" : e.machine, w.machine) + "  " +
                       Left(e.from, w.from) + "  ";
    // After the shared columns, a value fills its own cells, while the other kinds run on as free
    // text.
    if (e.kind == TimelineEntry::Kind::kValue)
      line += Left(ParameterText(e), w.parameter) + "  " + Right(Dash(e.track), w.track) + "  " +
              Right(ValueText(e), w.value) + "  " + (e.hasText ? e.text : "-");
    else if (e.kind == TimelineEntry::Kind::kWarning)
      line += "warning: " + e.text;
    else
      line += e.text;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << "\n";
  }
}

}  // namespace khost
