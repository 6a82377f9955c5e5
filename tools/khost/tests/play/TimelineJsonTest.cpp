// `khost play --json` and `khost demo --json`: the timeline as JSON lines that nlohmann's parser
// reads, one line per entry of the timeline the player wrote, each with the members of its kind;
// and `--svg -`, the picture on
// standard output with the timeline on standard error.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "../RunKhost.h"
#include "cli/Cli.h"
#include "play/DemoSong.h"
#include "play/JsonLines.h"
#include "play/SongFile.h"
#include "play/SongPlayer.h"

namespace khost {
namespace {

std::vector<Json> JsonLines(const std::string& text) {
  std::vector<Json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(Json::parse(line, nullptr, false));
    EXPECT_FALSE(lines.back().is_discarded()) << line;
    EXPECT_TRUE(lines.back().is_object()) << line;
  }
  return lines;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Timeline DemoTimeline() {
  SongFile song;
  std::string error;
  EXPECT_TRUE(ParseSongText(DemoSongText(), "demo", "", song, error)) << error;
  Timeline timeline;
  EXPECT_TRUE(PlaySong(song, timeline, error)) << error;
  return timeline;
}

// The members each kind of line holds, no more and no fewer: what a program may rely on. The
// values themselves are pinned by the golden file tests/songs/demo.jsonl.
const std::map<std::string, std::set<std::string>>& MembersOfKind() {
  static const std::set<std::string> common = {"kind", "sample", "tick", "machine", "from"};
  const auto with = [](std::initializer_list<const char*> more) {
    std::set<std::string> all = common;
    all.insert(more.begin(), more.end());
    return all;
  };
  static const std::map<std::string, std::set<std::string>> kinds = {
      {"value", with({"step", "call", "parameter", "group", "track", "type", "lowest", "highest",
                      "value", "note", "text"})},
      {"event", with({"text", "savedData"})},
      {"playback", with({"playback", "step", "text"})},
      {"warning", with({"step", "text"})},
  };
  return kinds;
}

void ExpectMembersOfItsKind(const Json& line) {
  const auto kind = MembersOfKind().find(line.value("kind", ""));
  ASSERT_NE(kind, MembersOfKind().end()) << line;
  std::set<std::string> members;
  for (const auto& [key, value] : line.items()) members.insert(key);
  EXPECT_EQ(members, kind->second) << line;
}

TEST(TimelineJsonTest, DemoLinesHoldTheWholeTimeline) {
  const std::string picture = "khost-timeline-json-test.svg";
  const CliRun r = RunKhost({"demo", "--json", "--svg", picture});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<Json> lines = JsonLines(r.out);
  const Timeline t = DemoTimeline();
  ASSERT_EQ(lines.size(), t.entries.size() + 2) << "the song, its entries, the picture";

  EXPECT_EQ(lines.front(), Json({{"kind", "song"},
                                 {"song", "demo"},
                                 {"comment", t.comment},
                                 {"tempo",
                                  {{"samplesPerTick", 5292},
                                   {"sampleRate", 44100},
                                   {"beatsPerMinute", 125},
                                   {"ticksPerBeat", 4}}},
                                 {"blockSize", 256},
                                 {"ticks", 48},
                                 {"ticksShown", {{"from", 0}, {"to", 48}}}}));
  std::set<std::string> kindsSeen;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    ExpectMembersOfItsKind(lines[i]);
    kindsSeen.insert(lines[i].value("kind", ""));
  }
  EXPECT_EQ(kindsSeen, (std::set<std::string>{"value", "event", "playback"}));
  EXPECT_EQ(lines.back(), Json({{"kind", "pianoRoll"}, {"machine", "Synth"}, {"file", picture}}));
  EXPECT_FALSE(FileText(picture).empty());
  std::remove(picture.c_str());

  // Lines the demo is known to hold, as a program reads them.
  const auto find = [&](const Json& part) {
    for (const Json& line : lines) {
      bool all = true;
      for (const auto& [key, value] : part.items()) all = all && line.value(key, Json()) == value;
      if (all) return line;
    }
    return Json();
  };
  EXPECT_EQ(find({{"kind", "value"}, {"sample", 256}, {"machine", "Synth"}, {"parameter", "Note"}}),
            Json({{"kind", "value"},
                  {"sample", 256},
                  {"tick", 0},
                  {"machine", "Synth"},
                  {"from", "Seq"},
                  {"step", 0},
                  {"call", find({{"sample", 256}, {"parameter", "Velocity"}})["call"]},
                  {"parameter", "Note"},
                  {"group", "global"},
                  {"track", nullptr},
                  {"type", "note"},
                  {"lowest", 1},
                  {"highest", 156},
                  {"value", 81},
                  {"note", "C-5"},
                  {"text", "Note 81"}}));
  EXPECT_EQ(find({{"kind", "value"}, {"sample", 256}, {"parameter", "Velocity"}})["track"], 0);
  EXPECT_EQ(find({{"kind", "value"}, {"tick", nullptr}})["group"], "attribute");
  EXPECT_EQ(find({{"kind", "playback"}, {"sample", 0}})["step"], 0);
  EXPECT_EQ(find({{"kind", "playback"}, {"playback", "stops"}})["sample"], 95512);
  EXPECT_EQ(find({{"kind", "event"}, {"from", "midi"}})["text"],
            "note on 60 (C-5), velocity 100, channel 0");
  // The machine's own steps: the second time round the cycle starts at step 0 again.
  EXPECT_EQ(find({{"kind", "value"}, {"sample", 42592}, {"parameter", "Note"}})["step"], 0);
}

// A song whose saved targets are looked up only at tick 1: the step due in tick 0 goes nowhere.
TEST(TimelineJsonTest, AStepLostToSavedTargetsIsAWarning) {
  const std::string song = "khost-timeline-json-saved.json";
  std::ofstream(song, std::ios::binary) << R"({"tempo": {"samplesPerTick": 1024}, "ticks": 2,
    "machines": [
      {"name": "Seq", "tracks": 1,
       "assign": {"machine": "Synth", "note": {"global": "Note"}, "velocity": {"track": "Velocity"}},
       "rows": [{"tick": 0, "global": {"Trigger": 0}, "tracks": [{"Note": "C-5"}]}]},
      {"name": "Synth", "builtin": "Synth"}]})";
  const CliRun r = RunKhost({"play", "--json", song});
  std::remove(song.c_str());
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<Json> lines = JsonLines(r.out);
  std::vector<Json> warnings, steps;
  for (const Json& line : lines) {
    if (line["kind"] == "warning") warnings.push_back(line);
    if (line["kind"] == "value" && line["machine"] == "Synth") steps.push_back(line);
  }
  // A song in samples a tick has no beat, but its sample rate.
  EXPECT_EQ(lines.front()["tempo"], Json({{"samplesPerTick", 1024},
                                          {"sampleRate", 44100},
                                          {"beatsPerMinute", nullptr},
                                          {"ticksPerBeat", nullptr}}));
  ASSERT_EQ(warnings.size(), 1u) << r.out;
  EXPECT_EQ(warnings[0]["from"], nullptr) << "nothing sent it";
  EXPECT_EQ(warnings[0]["sample"], 256);
  EXPECT_EQ(warnings[0]["tick"], 0);
  EXPECT_EQ(warnings[0]["machine"], "Seq");
  EXPECT_EQ(warnings[0]["step"], 0);
  EXPECT_NE(warnings[0]["text"].get<std::string>().find("(tick 1)"), std::string::npos);
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps[0]["sample"], 1024 + 256);
  EXPECT_EQ(steps[0]["step"], 0);
}

// A save's bytes stand in a field of their own, in the form a song's savedData takes: a song that
// loads them saves them again, byte for byte. Nothing sent a message box, nor a change of playback.
TEST(TimelineJsonTest, SavedDataIsAFieldThatASongTakesBack) {
  const std::string song = "khost-timeline-json-save.json";
  const auto play = [&](const std::string& targets) {
    std::ofstream(song, std::ios::binary)
        << R"({"tempo": {"samplesPerTick": 1024}, "ticks": 2, "machines": [
          {"name": "Seq", )"
        << targets << R"(, "rows": [{"tick": 0, "tracks": [{"Note": "C-5"}]}]},
          {"name": "Synth", "builtin": "Synth"}],
          "events": [{"tick": 1, "save": {"machine": "Seq"}}]})";
    const CliRun r = RunKhost({"play", "--json", song});
    std::remove(song.c_str());
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<Json> saves;
    for (const Json& line : JsonLines(r.out)) {
      if (line["kind"] == "playback") {
        EXPECT_EQ(line["from"], nullptr) << line;
      }
      if (line["kind"] == "event" && line["from"] == "host") saves.push_back(line);
    }
    EXPECT_EQ(saves.size(), 1u) << r.out;
    return saves.empty() ? Json() : saves[0];
  };
  const Json assigned = play(
      R"("assign": {"machine": "Synth", "note": {"global": "Note"}, "velocity": {"track": "Velocity"}})");
  ASSERT_TRUE(assigned["savedData"].is_string()) << assigned;
  const std::string bytes = assigned["savedData"];
  EXPECT_EQ(assigned["text"], "saved data " + bytes);
  EXPECT_EQ(bytes.rfind("01 FF 53 79 6E 74 68 00 ", 0), 0u) << "version 1, then \"Synth\"";
  const Json again = play(R"("savedData": ")" + bytes + "\"");
  EXPECT_EQ(again["savedData"], bytes);
  // Every other event has the member, null.
  const CliRun demo = RunKhost({"demo", "--json", "--svg", "-"});
  for (const Json& line : JsonLines(demo.err))
    if (line["kind"] == "event") {
      EXPECT_EQ(line["savedData"], nullptr) << line;
    }
}

// "-" is standard output: the picture alone, byte for byte what the file gets; the timeline goes to
// standard error, as it is printed without a picture.
TEST(TimelineJsonTest, PictureOnStandardOutput) {
  const std::string picture = "khost-timeline-json-picture.svg";
  const CliRun toFile = RunKhost({"demo", "--svg", picture});
  ASSERT_EQ(toFile.code, 0) << toFile.err;
  const std::string svg = FileText(picture);
  std::remove(picture.c_str());
  ASSERT_EQ(svg.rfind("<svg", 0), 0u) << svg.substr(0, 80);

  const CliRun toOut = RunKhost({"demo", "--svg", "-"});
  ASSERT_EQ(toOut.code, 0) << toOut.err;
  EXPECT_EQ(toOut.out, svg);
  const std::string pictureLine = "\npiano roll of Synth: " + picture + "\n";
  ASSERT_GT(toFile.out.size(), pictureLine.size());
  EXPECT_EQ(toOut.err + pictureLine, toFile.out);

  const CliRun json = RunKhost({"demo", "--json", "--svg", "-"});
  ASSERT_EQ(json.code, 0) << json.err;
  EXPECT_EQ(json.out, svg);
  EXPECT_EQ(JsonLines(json.err).size(), DemoTimeline().entries.size() + 1);
}

TEST(TimelineJsonTest, MachineTextsBecomeUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"Note 81", "Note 81"},
      {"\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},            // Latin-1
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},    // UTF-8 already
      {"\xC3", "\xC3\x83"},                          // a sequence cut short is Latin-1
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},  // a surrogate is not UTF-8
      {"\x80\xFF", "\xC2\x80\xC3\xBF"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(JsonText(bytes), text);
    EXPECT_NO_THROW(Json(JsonText(bytes)).dump());
  }
}

}  // namespace
}  // namespace khost
