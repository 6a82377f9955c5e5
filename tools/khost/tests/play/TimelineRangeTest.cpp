// --from and --to: the timeline khost prints holds those ticks alone, and the renders (sound, MIDI
// file, notes) are made of those ticks as a song of their own, in which what sounds into the range
// sounds from its first sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "../RunKhost.h"
#include "khost/Abi.h"
#include "play/DemoSong.h"
#include "play/JsonLines.h"
#include "play/ReceivedNotes.h"
#include "play/SongFile.h"
#include "play/SongPlayer.h"
#include "play/TimelineRange.h"

namespace khost {
namespace {

TimelineEntry Value(std::int64_t sample, int call, const char* parameter, int track,
                    std::int32_t type, std::int32_t value) {
  TimelineEntry e;
  e.sample = sample;
  e.tick = static_cast<int>(sample / 100);
  e.machine = "Synth";
  e.from = "Seq";
  e.call = call;
  e.parameter = parameter;
  e.track = track;
  e.type = type;
  e.lowest = type == kNote ? 1 : 0;
  e.highest = type == kNote ? 156 : 200;
  e.value = value;
  return e;
}

TimelineEntry Event(int tick, const char* text) {
  TimelineEntry e;
  e.kind = TimelineEntry::Kind::kEvent;
  e.sample = tick * 100;
  e.tick = tick;
  e.machine = "Synth";
  e.from = "-";
  e.text = text;
  return e;
}

// 100 samples a tick, 8 ticks. The global voice: C-5 at 0 at 100 of 0..200, its level 50 from
// 150, D-5 at 500 at 200. The voice of track 1: E-5 from 100 to 200.
Timeline Fixture() {
  Timeline t;
  t.song = "fixture.json";
  t.sampleRate = 44100;
  t.samplesPerTick = 100;
  t.blockSize = 100;
  t.ticks = 8;
  t.entries = {Value(0, 1, "Note", -1, kNote, 81),
               Value(0, 1, "Velocity", 0, kByte, 100),
               Value(100, 2, "Note", 1, kNote, 85),
               Value(150, 3, "Velocity", 0, kByte, 50),
               Value(200, 4, "Note", 1, kNote, 255),
               Event(3, "at tick 3"),
               Value(500, 5, "Note", -1, kNote, 83),
               Value(500, 5, "Velocity", 0, kByte, 200),
               Event(7, "at tick 7"),
               Event(8, "host noticed: at the end")};
  return t;
}

// A note as the renders hear it: where it sounds, its pitch, its level at its start in thousandths,
// and its later levels.
std::string Heard(const std::vector<ReceivedNote>& notes) {
  std::ostringstream s;
  for (const ReceivedNote& n : notes) {
    s << n.start << ".." << n.end << " " << n.noteByte << " at " << LevelPerMille(n);
    for (const LevelChange& c : n.changes)
      s << ", " << c.sample << ": " << LevelPerMille(c.velocity, c.lowest, c.highest);
    s << "\n";
  }
  return s.str();
}

TEST(TimelineRangeTest, RendersHearTheTicksAsASongOfTheirOwn) {
  const Timeline t = Fixture();
  const struct {
    TickRange range;
    int ticks;
    const char* heard;
  } cases[] = {
      // A velocity alone sets the level of every note that sounds.
      {{0, -1},
       8,
       "0..500 81 at 500, 150: 250\n100..200 85 at 1000, 150: 250\n500..800 83 at 1000\n"},
      // C-5 sounds into the range at the level it had reached; E-5 ended where the range begins.
      {{2, 6}, 4, "0..300 81 at 250\n300..400 83 at 1000\n"},
      {{1, 2}, 1, "0..100 81 at 500, 50: 250\n0..100 85 at 1000, 50: 250\n"},
      {{0, 1}, 1, "0..100 81 at 500\n"},
      {{6, 8}, 2, "0..200 83 at 1000\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.range.from) + " to " + std::to_string(c.range.to));
    const Timeline part = TicksAsSong(t, c.range);
    EXPECT_EQ(part.ticks, c.ticks);
    EXPECT_EQ(Heard(NotesOf(part, "Synth")), c.heard);
    EXPECT_EQ(TargetMachines(part), std::vector<std::string>{"Synth"});
  }
}

TEST(TimelineRangeTest, ThePrintedTimelineHoldsTheTicksShownAndTheSongsEnd) {
  const Timeline t = Fixture();
  const Timeline part = EntriesOfTicks(t, {2, 6});
  std::vector<std::string> kept;
  for (const TimelineEntry& e : part.entries)
    kept.push_back(std::to_string(e.sample) + " " +
                   (e.kind == TimelineEntry::Kind::kEvent ? e.text : e.parameter));
  EXPECT_EQ(kept, (std::vector<std::string>{"200 Note", "300 at tick 3", "500 Note", "500 Velocity",
                                            "800 host noticed: at the end"}));
  EXPECT_EQ(part.ticks, 8);
  std::ostringstream text;
  PrintTimeline(part, text);
  EXPECT_NE(text.str().find("; 8 ticks, shown from tick 2 up to tick 6\n"), std::string::npos)
      << text.str();
  std::ostringstream whole;
  PrintTimeline(EntriesOfTicks(t, {0, -1}), whole);
  EXPECT_EQ(whole.str().find("shown"), std::string::npos) << whole.str();
}

// Through the command line, on the demo: the notes file of a range is the whole song's notes cut
// to it, and the JSON lines hold its ticks alone.
TEST(TimelineRangeTest, TheDemosRangeInEveryOutput) {
  SongFile song;
  std::string error;
  ASSERT_TRUE(ParseSongText(DemoSongText(), "demo", "", song, error)) << error;
  Timeline whole;
  ASSERT_TRUE(PlaySong(song, whole, error)) << error;
  const std::int64_t first = 8 * whole.samplesPerTick, last = 20 * whole.samplesPerTick;
  std::ostringstream cut;
  for (const std::string& machine : TargetMachines(whole))
    for (const ReceivedNote& n : NotesOf(whole, machine))
      if (n.start < last && n.end > first)
        cut << machine << " " << std::max(n.start, first) - first << ".."
            << std::min(n.end, last) - first << " " << n.noteByte << "\n";
  ASSERT_FALSE(cut.str().empty());

  const CliRun notes = RunKhost({"demo", "--svg", "-", "--from", "8", "--to", "20", "--notes",
                                 "khost-timeline-range-notes.txt", "--json"});
  ASSERT_EQ(notes.code, 0) << notes.err;
  SongFile again;
  ASSERT_TRUE(ParseSongText(DemoSongText(), "demo", "", again, error)) << error;
  Timeline played;
  ASSERT_TRUE(PlaySong(again, played, error)) << error;
  const Timeline part = TicksAsSong(played, {8, 20});
  std::ostringstream heard;
  for (const std::string& machine : TargetMachines(part))
    for (const ReceivedNote& n : NotesOf(part, machine))
      heard << machine << " " << n.start << ".." << n.end << " " << n.noteByte << "\n";
  EXPECT_EQ(heard.str(), cut.str());
  std::ifstream in("khost-timeline-range-notes.txt", std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::remove("khost-timeline-range-notes.txt");
  std::ostringstream printed;
  PrintNotes(part, printed);
  EXPECT_EQ(file, printed.str());
  EXPECT_EQ(file.rfind("notes received in demo from tick 8 up to tick 20, ", 0), 0u) << file;

  std::istringstream lines(notes.err);
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  const Json head = Json::parse(line);
  EXPECT_EQ(head["ticksShown"], Json({{"from", 8}, {"to", 20}}));
  int values = 0;
  while (std::getline(lines, line)) {
    const Json j = Json::parse(line);
    if (j["kind"] == "notes") continue;
    ASSERT_TRUE(j["tick"].is_number()) << line;
    EXPECT_GE(j["tick"].get<int>(), 8) << line;
    EXPECT_LT(j["tick"].get<int>(), 20) << line;
    values += j["kind"] == "value";
  }
  EXPECT_GT(values, 0);
}

}  // namespace
}  // namespace khost
