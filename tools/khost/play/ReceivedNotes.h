// The notes that machines received while a song played, read from the values that reached them:
// what the piano roll draws, the synth sounds and the MIDI file holds.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "play/Timeline.h"

namespace khost {

// A velocity that reached a machine in a call without a note (a rest that sends its velocity
// alone): from its sample on, the notes that sound there sound at that level.
struct LevelChange {
  std::int64_t sample = 0;
  std::int32_t velocity = 0, lowest = 0, highest = 0;
};

// A voice is one note parameter of a machine in one track row (-1 for a global parameter). A note
// begins where a note byte (octave × 16 + semitone + 1) reaches the voice and ends where the next
// note value or a note-off (255) reaches it, or at the end of the song. Its velocity is the first
// byte or word value that arrived in the same call of the machine, on that parameter's range.
struct ReceivedNote {
  std::string machine;
  std::string parameter;
  int track = -1;
  int voice = 0;  // among the machine's voices, numbered in the order they first sound
  std::int64_t start = 0, end = 0;  // samples; end == start for a note ended in its own block
  std::int32_t noteByte = 0;
  bool hasVelocity = false;  // false: no velocity came with it, and it sounds at full level
  std::int32_t velocity = 0, lowest = 0, highest = 0;
  std::vector<LevelChange> changes;  // in the order they came
};

// A velocity on its range, in thousandths; the note's (1000 without a velocity).
int LevelPerMille(std::int32_t velocity, std::int32_t lowest, std::int32_t highest);
int LevelPerMille(const ReceivedNote& note);
// The velocity a MIDI note-on carries: the velocity on its range as 1..127, rounded; the note's
// (127 without a velocity).
int MidiVelocity(std::int32_t velocity, std::int32_t lowest, std::int32_t highest);
int MidiVelocity(const ReceivedNote& note);

// The notes `machine` received, from anyone, in the order they began.
std::vector<ReceivedNote> NotesOf(const Timeline& timeline, const std::string& machine);

// The velocities that reached `machine` in calls without a note while none of its notes sounded
// (a step modulator's values, with no note target): in the order they came.
std::vector<LevelChange> LevelsAlone(const Timeline& timeline, const std::string& machine);

// A level as MIDI's expression (controller 11, 0 to 127) against `reference` (in thousandths, as
// LevelPerMille): the sounding note's velocity, which it then scales, or 1000 where none sounds.
// At most 127: expression can only turn a note down.
int MidiExpression(const LevelChange& change, int reference);

// The machines that another machine wrote into (the targets), in the order each was first
// reached, whether or not a note came of it.
std::vector<std::string> TargetMachines(const Timeline& timeline);

// One line a note of every target machine, with a heading: the same text on every build, so that
// the builds' notes can be compared.
void PrintNotes(const Timeline& timeline, std::ostream& out);

}  // namespace khost
