// The piano roll: its labels never cover one another and take a few rows at most, however busy the
// ticks; each note shows its velocity; --from/--to draw those ticks alone.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "khost/Abi.h"
#include "play/PianoRoll.h"
#include "play/TimelineRange.h"

namespace khost {
namespace {

constexpr int kSamplesPerTick = 1000;
// The baseline of the eighth row of labels, below the title and the bar numbers: the labels take
// no more room than that, however many values the host writes.
constexpr int kLastLabelRow = 24 + 14 + 8 * 13 - 3;

TimelineEntry Value(std::int64_t sample, const std::string& machine, const std::string& from,
                    const std::string& parameter, std::int32_t type, std::int32_t value, int call) {
  TimelineEntry e;
  e.sample = sample;
  e.tick = static_cast<int>(sample / kSamplesPerTick);
  e.machine = machine;
  e.from = from;
  e.call = call;
  e.parameter = parameter;
  e.type = type;
  e.highest = type == kNote ? 156 : 254;
  e.value = value;
  e.hasText = true;
  e.text = parameter + " " + std::to_string(value);
  return e;
}

// 64 ticks; the host sets several of Seq's values in every block of the first 32 ticks, and Seq
// plays a note into Synth every 4 ticks, its velocity rising.
Timeline Busy() {
  Timeline t;
  t.song = "busy";
  t.sampleRate = 44100;
  t.ticksPerBeat = 4;
  t.samplesPerTick = kSamplesPerTick;
  t.ticks = 64;
  int call = 0;
  for (int tick = 0; tick < t.ticks; ++tick) {
    const std::int64_t at = std::int64_t{tick} * kSamplesPerTick;
    if (tick < 32)
      for (int block = 0; block < 3; ++block)
        for (const char* p : {"Step Length", "Trigger", "Vel Mult"})
          t.entries.push_back(Value(at + block * 256, "Seq", "host", p, kByte, tick, ++call));
    if (tick % 4 == 0) {
      ++call;
      t.entries.push_back(Value(at + 256, "Synth", "Seq", "Note", kNote, 81 + tick % 12, call));
      t.entries.push_back(Value(at + 256, "Synth", "Seq", "Velocity", kByte, tick * 4, call));
    }
  }
  return t;
}

struct Label {
  int left, right, y;
  std::string text;
};

// The labels of the other machines' marks, with the room their text takes.
std::vector<Label> MarkLabels(const std::string& svg) {
  static const std::regex text(
      "<text x=\"(\\d+)\" y=\"(\\d+)\" fill=\"#9a5a10\"( text-anchor=\"end\")?>([^<]*)</text>");
  std::vector<Label> labels;
  for (std::sregex_iterator i(svg.begin(), svg.end(), text), end; i != end; ++i) {
    const int x = std::stoi((*i)[1]);
    const int w = static_cast<int>((*i)[4].length()) * 6;
    const bool flipped = (*i)[3].matched;
    labels.push_back({flipped ? x - w : x, flipped ? x : x + w, std::stoi((*i)[2]), (*i)[4]});
  }
  return labels;
}

int Count(const std::string& svg, const std::string& what) {
  int n = 0;
  for (std::size_t at = svg.find(what); at != std::string::npos; at = svg.find(what, at + 1)) ++n;
  return n;
}

TEST(PianoRollTest, LabelsOfBusyTicksDoNotCoverOneAnother) {
  const Timeline t = Busy();
  for (const TickRange range : {TickRange{}, TickRange{0, 8}, TickRange{30, 34}}) {
    SCOPED_TRACE("ticks " + std::to_string(range.from) + " to " + std::to_string(range.to));
    const std::vector<Label> labels = MarkLabels(PianoRollSvg(t, "Synth", range));
    ASSERT_FALSE(labels.empty());
    for (const Label& l : labels) {
      EXPECT_GE(l.left, 0) << l.text;
      EXPECT_LE(l.y, kLastLabelRow) << l.text;
    }
    for (std::size_t i = 0; i < labels.size(); ++i)
      for (std::size_t j = i + 1; j < labels.size(); ++j)
        if (labels[i].y == labels[j].y) {
          EXPECT_TRUE(labels[i].right <= labels[j].left || labels[j].right <= labels[i].left)
              << "\"" << labels[i].text << "\" and \"" << labels[j].text << "\"";
        }
  }
}

TEST(PianoRollTest, NotesShowTheirVelocityAndARangeDrawsItsTicksAlone) {
  const Timeline t = Busy();
  const std::string whole = PianoRollSvg(t, "Synth");
  EXPECT_EQ(Count(whole, "stroke-width=\"3\""), 16);        // a stem in the velocity lane a note
  EXPECT_NE(whole.find(">240</text>"), std::string::npos);  // the last note's velocity on it
  // The notes of ticks 8 and 12, and the one of tick 4, which sounds into tick 8.
  const std::string part = PianoRollSvg(t, "Synth", {8, 16});
  EXPECT_EQ(Count(part, "stroke-width=\"3\""), 3);
  EXPECT_NE(part.find("ticks 8 to 16"), std::string::npos);
  EXPECT_EQ(part.find(">240</text>"), std::string::npos);
  EXPECT_NE(part.find(">32</text>"), std::string::npos);
  EXPECT_LT(part.size(), whole.size());
  // A note that began before the range is drawn from its left edge.
  const std::string inside = PianoRollSvg(t, "Synth", {9, 12});
  EXPECT_EQ(Count(inside, "stroke-width=\"3\""), 1);
}

// However few ticks are drawn, the grid and the velocity lane reach across the picture, whose
// title they span: 56 pixels of note names at the left, 16 at the right.
TEST(PianoRollTest, TheGridFillsThePicturesWidth) {
  const Timeline t = Busy();
  const std::regex width("<svg [^>]*width=\"([0-9]+)\"");
  const std::regex lane("<rect x=\"56\" y=\"[0-9]+\" width=\"([0-9]+)\" height=\"40\"");
  const std::regex title("<text x=\"56\" y=\"15\" font-size=\"12\">([^<]*)</text>");
  for (const TickRange range : {TickRange{0, -1}, TickRange{8, 16}, TickRange{8, 10},
                                TickRange{60, 61}, TickRange{0, 32}}) {
    SCOPED_TRACE(std::to_string(range.from) + " to " + std::to_string(range.to));
    const std::string svg = PianoRollSvg(t, "Synth", range);
    std::smatch w, l, h;
    ASSERT_TRUE(std::regex_search(svg, w, width));
    ASSERT_TRUE(std::regex_search(svg, l, lane));
    ASSERT_TRUE(std::regex_search(svg, h, title));
    EXPECT_EQ(std::stoi(w[1]), 56 + std::stoi(l[1]) + 16);
    // About 7.2 pixels a character of the 12-pixel title.
    EXPECT_GE(std::stoi(l[1]), static_cast<int>(h[1].length()) * 36 / 5);
  }
}

TEST(PianoRollTest, RangeMustLieWithinTheSong) {
  const Timeline t = Busy();
  for (const TickRange bad :
       {TickRange{-1, 4}, TickRange{4, 4}, TickRange{8, 4}, TickRange{0, 65}, TickRange{64, -1}}) {
    TickRange range = bad;
    std::string error;
    EXPECT_FALSE(CheckTickRange(t.ticks, range, error)) << bad.from << " " << bad.to;
    EXPECT_NE(error.find("--from"), std::string::npos);
  }
  TickRange whole;
  std::string error;
  EXPECT_TRUE(CheckTickRange(t.ticks, whole, error));
  EXPECT_EQ(whole.to, 64);
}

}  // namespace
}  // namespace khost
