// The song reader: a bad file gives one line naming the file, the line and the field, and plays
// nothing; a good one reads into the song that the player runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "cli/Cli.h"
#include "play/SongFile.h"

namespace khost {
namespace {

// One bad song and the exact message it must produce. The table below holds the cases, each run by
// BadSongTest as a test of its own, so one failing case does not hide the next. The tests after it
// take the opposite side, a song that parses, and then the command line, where a bad file must
// stop the run before any output.
struct BadSong {
  // Also the suffix of the test's name, through the lambda at the end of the table, so gtest needs
  // it unique and made of characters it accepts in test names: no spaces and no dashes.
  const char* name;
  const char* text;
  const char* error;
};

// gtest finds this by the type of its argument and uses it to show the parameter when a case
// fails. Without it gtest would dump the struct's bytes, which here are only three pointers.
void PrintTo(const BadSong& c, std::ostream* os) { *os << c.name; }

class BadSongTest : public ::testing::TestWithParam<BadSong> {};

// Parses one case and checks three things: that it is refused, that the message matches to the
// last character, and that the song handed in stays without machines.
TEST_P(BadSongTest, NamesTheFileTheLineAndTheField) {
  SongFile song;
  std::string error;
  // The text is handed over directly, so no song.json has to exist; the name comes back at the
  // front of the message.
  EXPECT_FALSE(ParseSongText(GetParam().text, "song.json", "", song, error));
  EXPECT_EQ(error, GetParam().error);
  // This matters most where the fault comes late. In EventForAnUnknownMachine the machine list is
  // valid and the fault lies in the events after it, yet no machine may remain in the song.
  EXPECT_TRUE(song.machines.empty()) << "nothing of a bad song is kept";
}

// "Seq" is a machine of the library beside this program, so its parameters are the real ones.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadSongTest,
    ::testing::Values(
        BadSong{"Syntax", "{\n  \"ticks\": 1,\n}\n",
                "song.json:3: syntax error while parsing object key - unexpected '}'; expected "
                "string literal"},
        BadSong{"MissingField", "{\"machines\": [{\"name\": \"Synth\", \"builtin\": \"Synth\"}]}",
                "song.json:1: missing field \"ticks\""},
        BadSong{"UnknownField", "{\n  \"ticks\": 1,\n  \"tick\": 2\n}",
                "song.json:3: unknown field \"tick\""},
        BadSong{"UnknownFieldInAnObject",
                "{\n  \"ticks\": 1,\n  \"tempo\": {\n    \"bmp\": 120\n  }\n}",
                "song.json:4: tempo: unknown field \"bmp\""},
        BadSong{"GivenTwice", "{\n  \"ticks\": 1,\n  \"ticks\": 2\n}",
                "song.json:3: \"ticks\" given twice"},
        BadSong{"NotANumber", "{\n  \"ticks\": \"4\"\n}",
                "song.json:2: ticks: must be a whole number, not a text"},
        BadSong{"NotWhole", "{\n  \"ticks\": 1.5\n}",
                "song.json:2: ticks: must be a whole number, not 1.5"},
        BadSong{"OutOfRange", "{\"ticks\": 1, \"blockSize\": 0}",
                "song.json:1: blockSize: 0 is out of range 1..65536"},
        BadSong{
            "TempoTwice",
            "{\"ticks\": 1, \"tempo\": {\"bpm\": 120, \"samplesPerTick\": 100}, \"machines\": []}",
            "song.json:1: tempo: give either samplesPerTick or bpm and ticksPerBeat, not both"},
        BadSong{"NoMachines", "{\"ticks\": 1, \"machines\": []}",
                "song.json:1: machines: must name at least one machine"},
        BadSong{"UnknownBuiltin",
                "{\"ticks\": 1,\n \"machines\": [\n  {\"name\": \"A\", \"builtin\": \"Synthh\"}]}",
                "song.json:3: machines[0].builtin: unknown built-in machine \"Synthh\" (Synth, "
                "OddWord, WithAttributes)"},
        BadSong{"NameTwice",
                "{\"ticks\": 1, \"machines\": [\n  {\"name\": \"A\", \"builtin\": \"Synth\"},\n  "
                "{\"name\": \"A\", \"builtin\": \"OddWord\"}]}",
                "song.json:3: machines[1].name: a second machine named \"A\""},
        BadSong{
            "UnknownParameter",
            "{\"ticks\": 2, \"machines\": [\n  {\"name\": \"F\", \"builtin\": \"OddWord\",\n"
            "   \"rows\": [{\"global\": {\"Mode\": 1,\n                        \"Cutof\": 4}}]}]}",
            "song.json:4: machines[0].rows[0].global: unknown parameter \"Cutof\""},
        BadSong{"UnknownParameterOfTheLibrary",
                "{\"ticks\": 2, \"machines\": [\n  {\"name\": \"Seq\",\n   \"rows\": [{\"global\": "
                "{\"Trigge\": 0}}]}]}",
                "song.json:3: machines[0].rows[0].global: unknown parameter \"Trigge\""},
        BadSong{"NotANote",
                "{\"ticks\": 2, \"machines\": [{\"name\": \"S\", \"builtin\": \"Synth\",\n   "
                "\"rows\": [{\"tracks\": [{\"Note\": \"H-4\"}]}]}]}",
                "song.json:2: machines[0].rows[0].tracks[0].Note: not a note: \"H-4\" (C-5, C#5 "
                "... or off)"},
        BadSong{"ValueOutOfRange",
                "{\"ticks\": 2, \"machines\": [{\"name\": \"S\", \"builtin\": \"Synth\",\n   "
                "\"rows\": [{\"tracks\": [null, {\"Velocity\": 255}]}]}]}",
                "song.json:2: machines[0].rows[0].tracks[1].Velocity: 255 is out of range 0..254"},
        BadSong{"RowsOutOfOrder",
                "{\"ticks\": 4, \"machines\": [{\"name\": \"S\", \"builtin\": \"Synth\",\n   "
                "\"rows\": [{\"tick\": 2},\n            {\"tick\": 1}]}]}",
                "song.json:3: machines[0].rows[1].tick: rows must come in tick order: tick 1 after "
                "tick 2"},
        BadSong{"RowBeyondTheSong",
                "{\"ticks\": 2, \"machines\": [{\"name\": \"S\", \"builtin\": \"Synth\",\n   "
                "\"rows\": [{\"tick\": 2}]}]}",
                "song.json:2: machines[0].rows[0].tick: 2 is out of range 0..1"},
        BadSong{"AssignedParameterUnknown",
                "{\"ticks\": 1, \"machines\": [\n  {\"name\": \"Seq\", \"assign\": {\"machine\": "
                "\"S\",\n     \"note\": {\"global\": \"Pitch\"}}},\n  {\"name\": \"S\", "
                "\"builtin\": \"Synth\"}]}",
                "song.json:3: machines[0].assign.note.global: \"S\" has no global parameter "
                "\"Pitch\""},
        BadSong{"BadSavedData",
                "{\"ticks\": 1, \"machines\": [{\"name\": \"Seq\", \"savedData\": \"01 0G\"}]}",
                "song.json:1: machines[0].savedData: must be hexadecimal bytes (01 FF 41 ...), not "
                "\"01 0G\""},
        BadSong{"BadSavedByte",
                "{\"ticks\": 1, \"machines\": [{\"name\": \"Seq\", \"savedData\": [1,\n   "
                "300\n  ]}]}",
                "song.json:2: machines[0].savedData[1]: 300 is out of range 0..255"},
        BadSong{
            "EventOfTwoKinds",
            "{\"ticks\": 1, \"machines\": [{\"name\": \"Seq\"}],\n \"events\": [{\"tick\": 0, "
            "\"save\": {\"machine\": \"Seq\"},\n   \"tracks\": {\"machine\": \"Seq\", \"count\": "
            "2}}]}",
            "song.json:2: events[0]: must hold one of \"midi\", \"attribute\", \"tracks\", "
            "\"assign\", \"save\", \"tempo\""},
        BadSong{"TempoInBpmOfASongInSamples",
                "{\"ticks\": 2, \"tempo\": {\"samplesPerTick\": 1000}, \"machines\": [{\"name\": "
                "\"Seq\"}],\n \"events\": [{\"tick\": 1, \"tempo\": {\"bpm\": 90}}]}",
                "song.json:2: events[0].tempo.bpm: the song's tempo is in samples a tick: give "
                "samplesPerTick"},
        BadSong{"TempoInBothForms",
                "{\"ticks\": 2, \"machines\": [{\"name\": \"Seq\"}],\n \"events\": [{\"tick\": 1, "
                "\"tempo\": {\"bpm\": 90, \"samplesPerTick\": 100}}]}",
                "song.json:2: events[0].tempo: give either bpm or samplesPerTick, not both"},
        BadSong{"TempoOfNoSample",
                "{\"ticks\": 2, \"machines\": [{\"name\": \"Seq\"}],\n \"events\": [{\"tick\": 1, "
                "\"tempo\": {\"samplesPerTick\": 0}}]}",
                "song.json:2: events[0].tempo.samplesPerTick: 0 is out of range 1..10000000"},
        BadSong{
            "EventForAnUnknownMachine",
            "{\"ticks\": 1, \"machines\": [{\"name\": \"Seq\"}],\n \"events\": [{\"tick\": 0, "
            "\"midi\": {\n   \"machine\": \"Seqq\", \"channel\": 0, \"note\": 60, \"velocity\": "
            "1}}]}",
            "song.json:3: events[0].midi.machine: unknown machine \"Seqq\""},
        BadSong{"DialogOfABuiltin",
                "{\"ticks\": 1, \"machines\": [{\"name\": \"S\", \"builtin\": \"Synth\"}],\n "
                "\"events\": [{\"tick\": 0, \"assign\": {\"machine\": \"S\", \"press\": \"OK\"}}]}",
                "song.json:2: events[0].assign.machine: \"S\" is a built-in machine: it has no "
                "assignment dialog"},
        BadSong{
            "UnknownButton",
            "{\"ticks\": 1, \"machines\": [{\"name\": \"Seq\"}],\n \"events\": [{\"tick\": 0, "
            "\"assign\": {\"machine\": \"Seq\",\n   \"press\": \"Ok\"}}]}",
            "song.json:3: events[0].assign.press: unknown button \"Ok\" (OK, Cancel or Close)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Seq is assigned to Ab, which comes after it in the list, so the name can be resolved only once
// the later machine is known. The song also covers what a row may leave out: the first row has no
// tick and must land on tick 0, while the second sits on tick 2, the last one a song of 3 ticks
// has.
TEST(SongFileTest, MachinesByNameBecomeTheSavedFormOfTheTargets) {
  // A machine named Ab whose fourth global parameter is the note target, no velocity target.
  const char* text = R"({"ticks": 3,
    "machines": [
      {"name": "Seq", "tracks": 2,
       "assign": {"machine": "Ab", "note": {"global": "D"}},
       "rows": [{"global": {"Trigger": 0}, "tracks": [{"Note": "c#5"}, {"Velocity": 7}]},
                {"tick": 2, "global": {"Loop": false}}]},
      {"name": "Ab", "builtin": {"globals": [{"type": "byte", "label": "A"},
                                             {"type": "word", "label": "B"},
                                             {"type": "switch", "label": "C"},
                                             {"type": "note", "label": "D"}]}}]})";
  SongFile song;
  std::string error;
  // An assertion that stops the test, because everything below reads the parsed song; on failure
  // it prints the parser's own message.
  ASSERT_TRUE(ParseSongText(text, "song.json", "", song, error)) << error;
  ASSERT_EQ(song.machines.size(), 2u);
  const SongMachine& seq = song.machines[0];
  // The bytes are spelled out rather than built with the encoder, so a change to the saved layout
  // shows up here instead of changing both sides of the comparison alike.
  EXPECT_EQ(*seq.savedData,
            (std::vector<std::uint8_t>{0x01, 0xFF, 0x41, 0x62, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01,
                                       0x00, 0x00, 0x00, 0x01, 0x00}));
  // Stops the test on a wrong count, since both rows are indexed below.
  ASSERT_EQ(seq.rows.size(), 2u);
  EXPECT_EQ(seq.rows[0].tick, 0);
  EXPECT_EQ(seq.rows[1].tick, 2);
  // Each entry is parameter index, track, value, with track -1 for a global. The position in the
  // "tracks" list gives the track: {"Velocity": 7} is the second entry, so it becomes parameter 1
  // of track 1. The order counts too: the global comes first, then the tracks in turn.
  const std::vector<std::tuple<int, int, std::int32_t>> values = {
      {8, -1, 0}, {0, 0, 82}, {1, 1, 7}};
  // Equal sizes are required before the loop, which indexes both lists with one counter.
  ASSERT_EQ(seq.rows[0].values.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const SongValue& v = seq.rows[0].values[i];
    EXPECT_EQ(std::make_tuple(v.index, v.track, v.value), values[i]) << i;
  }
  EXPECT_EQ(seq.rows[1].values[0].value, 0) << "a switch given as false";
  // 44100 samples a second times 60 is 2,646,000 a minute; 126 beats of 4 ticks make 504 ticks a
  // minute, and 2,646,000 / 504 is exactly 5250.
  EXPECT_EQ(song.samplesPerTick, 5250) << "126 BPM, 4 ticks a beat, 44100 Hz unless given";
  ASSERT_TRUE(song.machines[1].builtin);
  // B is declared with just a type and a label, so its "no value" number has to come from the type
  // word.
  EXPECT_EQ(song.machines[1].desc.globals[1].valueNone, 65535);
}

TEST(SongFileTest, NoteNames) {
  // A note byte is 16 times the octave, plus the semitone counted from 0, plus 1. C-5 is 5 * 16 +
  // 0 + 1 = 81 and B-9 is 9 * 16 + 11 + 1 = 156. An octave fills only 12 of its 16 places, which
  // is why B-0 is 12 but C-1 is 17. The lower case c#5 must read like C#5.
  const std::pair<const char*, std::int32_t> names[] = {
      {"C-0", 1}, {"B-0", 12}, {"C-1", 17}, {"C-5", 81}, {"c#5", 82}, {"B-9", 156}, {"off", 255}};
  for (const auto& [name, noteByte] : names) {
    std::int32_t parsed = 0;
    EXPECT_TRUE(ParseNoteName(name, parsed)) << name;
    EXPECT_EQ(parsed, noteByte) << name;
  }
  // One fault each: a letter that names no note, no separator before the octave, a digit too many,
  // no text at all, and an octave that is not a digit.
  for (const char* bad : {"H-4", "C5", "C-55", "", "C-x"}) {
    std::int32_t parsed = -7;
    EXPECT_FALSE(ParseNoteName(bad, parsed)) << bad;
  }
  // The way back gives the capital form, even though lower case is accepted when reading.
  EXPECT_EQ(NoteName(82), "C#5");
  EXPECT_EQ(NoteName(255), "off");
  // Byte 13 falls in the gap between B-0 (12) and C-1 (17): less 1 it is semitone 12 of octave 0,
  // so it is printed as a plain number.
  EXPECT_EQ(NoteName(13), "13") << "semitone 12 is no note";
}

// The whole file is read before anything plays: a song whose first event would open the dialog
// and whose last field is wrong prints no timeline at all.
TEST(SongFileTest, PlayOfABadFilePlaysNothing) {
  const std::string path = "khost-song-test-bad.json";
  {
    // Binary mode keeps the line breaks as written on Windows as well. The enclosing block closes
    // the stream, which flushes the text to disk before RunCli opens the file.
    std::ofstream file(path, std::ios::binary);
    file << "{\"ticks\": 2, \"machines\": [{\"name\": \"Seq\"}],\n"
            " \"events\": [{\"tick\": 0, \"assign\": {\"machine\": \"Seq\", \"press\": \"OK\"}},\n"
            "            {\"tick\": 1, \"save\": {\"machine\": \"Sequ\"}}]}\n";
  }
  std::ostringstream out, err;
  EXPECT_EQ(RunCli({"play", path}, out, err), 1);
  EXPECT_EQ(out.str(), "");
  // The message is the parser's, with the program's name in front and a line break behind; the
  // path is given just as it was passed in.
  EXPECT_EQ(err.str(), "khost: " + path + ":3: events[1].save.machine: unknown machine \"Sequ\"\n");
  // The checks above do not stop the test when they fail, so the file is removed in that case too.
  std::remove(path.c_str());

  // Fresh streams, so that the first run's message cannot mix with this one.
  std::ostringstream none, why;
  // A file that cannot be opened ends with the same exit code 1, but its message has no line or
  // field, as there is no text to point into.
  EXPECT_EQ(RunCli({"play", "khost-song-test-missing.json"}, none, why), 1);
  EXPECT_EQ(why.str(), "khost: khost-song-test-missing.json: cannot be read\n");
}

}  // namespace
}  // namespace khost
