/*
 * Cuts a range of ticks out of a timeline in two ways. EntriesOfTicks picks entries by tick and
 * leaves their numbers alone; TicksAsSong picks them by sample, counts from the range's start and
 * puts the notes already sounding in front. Both work on a copy and take a negative end as the
 * song's end, but they rely on CheckTickRange for valid bounds.
 */
#include "play/TimelineRange.h"

#include <algorithm>

#include "khost/Abi.h"
#include "play/ReceivedNotes.h"

namespace khost {
namespace {

// Where a tick begins: every tick of the song is samplesPerTick long.
std::int64_t FirstSampleOf(const Timeline& t, int tick) {
  return std::int64_t{tick} * t.samplesPerTick;
}

// The end may be given as -1 or as the tick count; both mean the whole song.
bool Whole(const Timeline& t, TickRange range) {
  return range.from == 0 && (range.to < 0 || range.to == t.ticks);
}

// The entry that began a note: its machine's value of that voice at the note's first sample.
const TimelineEntry* NoteEntry(const Timeline& t, const ReceivedNote& n) {
  for (const TimelineEntry& e : t.entries)
    if (e.kind == TimelineEntry::Kind::kValue && !e.attribute && e.type == kNote &&
        e.machine == n.machine && e.parameter == n.parameter && e.track == n.track &&
        e.sample == n.start && e.value == n.noteByte)
      return &e;
  // Without a matching entry there is nothing to copy, and TicksAsSong leaves the note out.
  return nullptr;
}

}  // namespace

bool CheckTickRange(int ticks, TickRange& range, std::string& error) {
  // Resolved before the checks, so that -1 passes as the song's end and an error names the real
  // tick.
  if (range.to < 0) range.to = ticks;
  // An empty range is refused too: in a song of 64 ticks, --from 64 fails because the end is 64 at
  // most.
  if (range.from < 0 || range.from >= range.to || range.to > ticks) {
    error = "--from " + Decimal(range.from) + " --to " + Decimal(range.to) +
            ": the ticks to play out must lie within the song's 0 to " + Decimal(ticks) +
            ", --from before --to";
    return false;
  }
  return true;
}

Timeline EntriesOfTicks(const Timeline& t, TickRange range) {
  Timeline part = t;
  if (range.to < 0) range.to = t.ticks;
  part.shown = range;
  part.entries.clear();
  // The end is exclusive. In a song of 64 ticks, the range 16 to 32 keeps ticks 16 to 31 and
  // anything at tick 64 or later, but not the set-up at tick -1.
  for (const TimelineEntry& e : t.entries)
    if ((e.tick >= range.from && e.tick < range.to) || (e.tick < 0 && range.from == 0) ||
        e.tick >= t.ticks)
      part.entries.push_back(e);
  return part;
}

Timeline TicksAsSong(const Timeline& t, TickRange range) {
  if (Whole(t, range)) return t;
  if (range.to < 0) range.to = t.ticks;
  const std::int64_t first = FirstSampleOf(t, range.from), last = FirstSampleOf(t, range.to);
  Timeline part = t;
  part.song = t.song + " from tick " + Decimal(range.from) + " up to tick " + Decimal(range.to);
  part.ticks = range.to - range.from;
  part.shown = {};
  part.entries.clear();
  int call = 0;
  // Carried notes are numbered on from the highest call, so none shares a number with the entries
  // moved below, which keep theirs.
  for (const TimelineEntry& e : t.entries) call = std::max(call, e.call);

  // Each carried note is a call of its own: its note, then its velocity at the range's start.
  for (const std::string& machine : TargetMachines(t))
    for (const ReceivedNote& n : NotesOf(t, machine)) {
      // A note that starts at `first` is among the entries moved below and would arrive twice; one
      // that ends there no longer sounds.
      if (n.start >= first || n.end <= first) continue;
      const TimelineEntry* begun = NoteEntry(t, n);
      if (!begun) continue;
      TimelineEntry note = *begun;
      note.sample = 0;
      note.tick = 0;
      note.step = -1;
      note.call = ++call;
      part.entries.push_back(note);
      bool level = n.hasVelocity;
      // Copied after the note was moved, so both have the same machine, track, sample and call;
      // the note's label and text are then cleared.
      TimelineEntry velocity = note;
      velocity.parameter.clear();
      velocity.type = kWord;
      velocity.hasText = false;
      velocity.text.clear();
      velocity.value = n.velocity;
      velocity.lowest = n.lowest;
      velocity.highest = n.highest;
      // The last change met before the range sets the level. With velocity 80, changes to 60 at
      // sample 500 and to 40 at 900, and a range from 800, the note arrives with 60. A change at
      // `first` itself is left to the entries below.
      for (const LevelChange& c : n.changes)
        if (c.sample < first) {
          level = true;
          velocity.value = c.velocity;
          velocity.lowest = c.lowest;
          velocity.highest = c.highest;
        }
      // A note that never had a velocity gets no invented one.
      if (level) part.entries.push_back(velocity);
    }
  for (const TimelineEntry& e : t.entries) {
    if (e.sample < first || e.sample >= last) continue;
    TimelineEntry moved = e;
    moved.sample -= first;
    // The set-up's -1 is a marker and not a position, so it is not shifted.
    if (moved.tick >= 0) moved.tick -= range.from;
    part.entries.push_back(std::move(moved));
  }
  return part;
}

}  // namespace khost
