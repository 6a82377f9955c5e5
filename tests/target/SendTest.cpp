// The step player's send into another machine's value blocks (target/Send.h): where a parameter
// lies, how wide the stored value is, the reset to no-value codes, and what it calls on the other
// machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "SendOf.h"
#include "support/SongScene.h"
#include "support/Ticks.h"

namespace {

using scene::Bytes;
using scene::Song;

constexpr uint8_t kPattern = 0x77;

// A block as the fill left it.
Bytes PatternWith(size_t size) { return Bytes(size, kPattern); }

// Globals byte (no value 0), word (0xFFFF), switch (255); two byte track parameters, 16 rows;
// two attributes.
std::shared_ptr<fake::Description> WideDescription() {
  return std::make_shared<fake::Description>(
      std::vector<fake::Param>{{ptByte, "Level", 0, 254, 0},
                               {ptWord, "Length", 0, 65534, 0xFFFF},
                               {ptSwitch, "Hold", 0, 1, 255}},
      std::vector<fake::Param>{{ptByte, "Pitch", 0, 254, 255}, {ptByte, "Velocity", 0, 254, 255}},
      std::vector<fake::Attr>{{"Channel", 0, 16, 0}, {"Gain", -5, 300, 7}}, 16);
}

// A track row of five bytes: word, byte, word.
std::shared_ptr<fake::Description> Row5Description() {
  return std::make_shared<fake::Description>(
      std::vector<fake::Param>{{ptByte, "Level", 0, 254, 0}},
      std::vector<fake::Param>{{ptWord, "Start", 0, 65534, 0xFFFF},
                               {ptByte, "Pitch", 0, 254, 255},
                               {ptWord, "End", 0, 65534, 0xFFFF}},
      std::vector<fake::Attr>{}, 8);
}

// Globals byte, word, switch, note; a track row of note, word, byte; 4 rows.
std::shared_ptr<fake::Description> ExampleDescription() {
  return std::make_shared<fake::Description>(
      std::vector<fake::Param>{{ptByte, "b"}, {ptWord, "w"}, {ptSwitch, "s"}, {ptNote, "n"}},
      std::vector<fake::Param>{{ptNote, "n"}, {ptWord, "w"}, {ptByte, "b"}},
      std::vector<fake::Attr>{}, 4);
}

// A song with the machines above and the machine under test.
struct Writer : Song {
  fake::TestMachine& wide = host.Add("Wide", WideDescription());
  fake::TestMachine& row5 = host.Add("Row5", Row5Description());
  fake::TestMachine& example = host.Add("Example", ExampleDescription());
  mi& seq = New();

  fake::TestMachine& Machine(const std::string& name) {
    return name == "Wide" ? wide : name == "Row5" ? row5 : example;
  }
  fake::TestMachine& Other(const fake::TestMachine& m) { return &m == &wide ? row5 : wide; }
  CTargetParam& Target(const std::string& machine, int32_t kind, int32_t index) {
    seq.noteTarget->Assign(machine.c_str(), kind, index);
    EXPECT_TRUE(seq.noteTarget->Usable());
    wide.Fill(kPattern);
    row5.Fill(kPattern);
    example.Fill(kPattern);
    return *seq.noteTarget;
  }
};

// What a machine holds after a send, and whether it was then called, and how.
struct Expected {
  Bytes globals, tracks, attrs;
  bool called = false;
  fake::Call::Kind kind = fake::Call::kTick;
};

void ExpectMachine(const fake::TestMachine& m, const Expected& e, const std::string& what) {
  EXPECT_EQ(m.globals.Snapshot(), e.globals) << what;
  EXPECT_EQ(m.tracks.Snapshot(), e.tracks) << what;
  EXPECT_EQ(m.attrs.Snapshot(), e.attrs) << what;
  EXPECT_TRUE(m.GuardsIntact()) << what;
  if (!e.called) {
    EXPECT_TRUE(m.calls.empty()) << what;
    return;
  }
  ASSERT_EQ(m.calls.size(), 1u) << what;
  // The call sees exactly what was written before it.
  std::vector<int32_t> attrs(e.attrs.size() / sizeof(int32_t));
  std::memcpy(attrs.data(), e.attrs.data(), attrs.size() * sizeof(int32_t));
  EXPECT_EQ(m.calls[0].kind, e.kind) << what;
  EXPECT_EQ(m.calls[0].globals, e.globals) << what;
  EXPECT_EQ(m.calls[0].tracks, e.tracks) << what;
  EXPECT_EQ(m.calls[0].attrs, attrs) << what;
}

// Where each parameter lies: globals packed in descriptor order, a track's row after the rows
// before it, each word two bytes wide. The value stored is 0x5A5B, a byte type taking 0x5B.
TEST(Send, PlacesEachParameterAtItsPackedOffset) {
  struct Case {
    const char* machine;
    int32_t kind, track, index;
    size_t offset;
  };
  const Case cases[] = {
      {"Example", tkGlobal, 0, 0, 0}, {"Example", tkGlobal, 0, 1, 1},
      {"Example", tkGlobal, 0, 2, 3}, {"Example", tkGlobal, 0, 3, 4},
      {"Example", tkGlobal, 9, 2, 3},  // a global parameter ignores the track
      {"Example", tkTrack, 0, 0, 0},  {"Example", tkTrack, 0, 1, 1},
      {"Example", tkTrack, 0, 2, 3},  {"Example", tkTrack, 1, 0, 4},
      {"Example", tkTrack, 2, 2, 11}, {"Example", tkTrack, 3, 1, 13},
      {"Row5", tkTrack, 3, 0, 15},    {"Row5", tkTrack, 3, 1, 17},
      {"Row5", tkTrack, 3, 2, 18},
  };
  for (const Case& c : cases) {
    Writer song;
    CTargetParam& t = song.Target(c.machine, c.kind, c.index);
    fake::TestMachine& m = song.Machine(c.machine);
    EXPECT_EQ(SendOf<0>(t, c.track, 0x5A5B), send::Sent::kWritten);
    const fake::Param& p =
        (c.kind == tkGlobal ? m.description->globals
                            : m.description->tracks)[static_cast<size_t>(c.index)];
    Expected e{PatternWith(m.globals.size()), PatternWith(m.tracks.size()),
               PatternWith(m.attrs.size())};
    Bytes& written = c.kind == tkGlobal ? e.globals : e.tracks;
    written.at(c.offset) = 0x5B;
    if (p.type == ptWord) written.at(c.offset + 1) = 0x5A;
    ExpectMachine(m, e,
                  std::string(c.machine) + " kind " + std::to_string(c.kind) + " track " +
                      std::to_string(c.track) + " index " + std::to_string(c.index));
  }
}

// A record whose kind is neither global, track nor attribute, or whose index is beyond its kind's
// count, is refused without a write: the walk never runs on into the track parameters.
TEST(Send, NoOtherKindAndNoIndexBeyondTheCount) {
  struct Case {
    const char* what;
    int32_t kind, index;
  };
  const Case cases[] = {
      {"kind 7", 7, 1},
      {"global 200 of 4", tkGlobal, 200},
      {"global 4 of 4", tkGlobal, 4},
      {"track 3 of 3", tkTrack, 3},
      {"attribute 0 of none", tkAttribute, 0},
  };
  for (const Case& c : cases) {
    Writer song;
    CTargetParam& t = song.Target("Example", tkGlobal, 0);
    t.kind = c.kind;
    t.paramIndex = c.index;
    EXPECT_EQ(SendOf<send::kReset | send::kTick>(t, 0, 9), send::Sent::kRefused) << c.what;
    const fake::TestMachine& m = song.example;
    ExpectMachine(
        m,
        {PatternWith(m.globals.size()), PatternWith(m.tracks.size()), PatternWith(m.attrs.size())},
        c.what);
  }
}

TEST(Send, StoresTheValueCutToItsWidthAtItsOffset) {
  struct Case {
    const char* what;
    const char* machine;
    int32_t kind, index, track, value;
    size_t at;
    Bytes stored;
  };
  const Case cases[] = {
      {"word, at an odd offset", "Wide", 1, 1, 0, 0x12345, 1, {0x45, 0x23}},
      {"negative word", "Wide", 1, 1, 0, -2, 1, {0xFE, 0xFF}},
      {"byte 300", "Wide", 1, 0, 0, 300, 0, {44}},
      {"byte -1", "Wide", 1, 0, 0, -1, 0, {255}},
      {"switch", "Wide", 1, 2, 0, 1, 3, {1}},
      {"global, track at trackMax", "Wide", 1, 0, 16, 5, 0, {5}},
      {"global, track far beyond", "Wide", 1, 2, 1000, 0, 3, {0}},
      {"track byte, first row", "Wide", 2, 0, 0, 9, 0, {9}},
      {"track byte, last row", "Wide", 2, 1, 15, 9, 31, {9}},
      {"row of 5, track 3, first word", "Row5", 2, 0, 3, 0x0102, 15, {0x02, 0x01}},
      {"row of 5, track 3, byte", "Row5", 2, 1, 3, 0x1FF, 17, {0xFF}},
      {"row of 5, track 3, last word", "Row5", 2, 2, 3, 0xBEEF, 18, {0xEF, 0xBE}},
  };
  for (const Case& c : cases) {
    Writer song;
    CTargetParam& t = song.Target(c.machine, c.kind, c.index);
    fake::TestMachine& m = song.Machine(c.machine);
    SendOf<0>(t, c.track, c.value);
    const bool global = c.kind == tkGlobal;
    Expected e{PatternWith(m.globals.size()), PatternWith(m.tracks.size()),
               PatternWith(m.attrs.size())};
    Bytes& written = global ? e.globals : e.tracks;
    std::copy(c.stored.begin(), c.stored.end(), written.begin() + c.at);
    ExpectMachine(m, e, c.what);
    const fake::TestMachine& other = song.Other(m);
    ExpectMachine(other,
                  {PatternWith(other.globals.size()), PatternWith(other.tracks.size()),
                   PatternWith(other.attrs.size())},
                  std::string(c.what) + ", the other machine");
  }
}

// A reset before a write of Level's own no-value code: what is left is the reset alone.
TEST(Send, ResetClearsEveryGlobalAndEveryRowButNoAttribute) {
  Writer song;
  SendOf<send::kReset>(song.Target("Wide", tkGlobal, 0), 0, 0);
  // All 16 rows, though a machine of this kind would rarely have that many tracks in use.
  ExpectMachine(song.wide, {{0x00, 0xFF, 0xFF, 0xFF}, Bytes(32, 0xFF), PatternWith(8)}, "reset");
}

// The send with each pair of flags, as the step player has them: reset and tick.
send::Sent SendWith(bool callTick, bool resetFirst, CTargetParam& t, int32_t track, int32_t value) {
  if (resetFirst)
    return callTick ? SendOf<send::kReset | send::kTick>(t, track, value)
                    : SendOf<send::kReset>(t, track, value);
  return callTick ? SendOf<send::kTick>(t, track, value) : SendOf<0>(t, track, value);
}

TEST(Send, FlagsDecideTheResetAndTheCall) {
  for (bool callTick : {false, true}) {
    for (bool resetFirst : {false, true}) {
      Writer song;
      CTargetParam& t = song.Target("Wide", tkTrack, 1);
      SendWith(callTick, resetFirst, t, 2, 40);
      Expected e{resetFirst ? Bytes{0x00, 0xFF, 0xFF, 0xFF} : PatternWith(4),
                 resetFirst ? Bytes(32, 0xFF) : PatternWith(32), PatternWith(8), callTick};
      e.tracks[2 * 2 + 1] = 40;  // row 2, second byte
      ExpectMachine(song.wide, e,
                    std::string("callTick ") + (callTick ? "on" : "off") + ", resetFirst " +
                        (resetFirst ? "on" : "off"));
    }
  }
}

TEST(Send, TrackBeyondTheMachineRowsDoesNothingAtAll) {
  for (int32_t track : {16, 17, 255, 256, 1000, -1}) {
    Writer song;
    CTargetParam& t = song.Target("Wide", tkTrack, 0);
    EXPECT_EQ(SendOf<send::kReset | send::kTick>(t, track, 9), send::Sent::kTrackBeyondRows)
        << track;
    ExpectMachine(song.wide, {PatternWith(4), PatternWith(32), PatternWith(8)},
                  std::to_string(track));
  }
}

TEST(Send, AttributeTakesTheWholeValueAndOnlyApplyAttributes) {
  struct Case {
    bool callTick, resetFirst;
    int32_t value;
  };
  const Case cases[] = {
      {true, true, 0x12345678}, {false, true, 0x12345678}, {true, false, -7}, {false, false, 300}};
  for (const Case& c : cases) {
    Writer song;
    CTargetParam& t = song.Target("Wide", tkAttribute, 1);
    // The track does not matter for an attribute.
    SendWith(c.callTick, c.resetFirst, t, 99, c.value);
    Bytes attrs = PatternWith(8);
    std::memcpy(attrs.data() + sizeof(int32_t), &c.value, sizeof c.value);
    ExpectMachine(
        song.wide,
        {PatternWith(4), PatternWith(32), attrs, c.callTick, fake::Call::kApplyAttributes},
        std::to_string(c.value) + (c.callTick ? " with call" : " without call"));
  }
}

// The step player does not send for a record that is not usable, and asks the host nothing.
TEST(PlayStep, UnusableRecordsAskTheHostNothing) {
  enum class State { kNew, kPending, kForgotten };
  for (State state : {State::kNew, State::kPending, State::kForgotten}) {
    Song song;
    fake::TestMachine& wide = song.host.Add("Wide", WideDescription());
    const Bytes saved = scene::Join(scene::Block("Wide", 0, 1), scene::Unassigned());
    mi& seq = state == State::kNew ? song.New() : song.Load(saved);
    if (state == State::kForgotten) seq.noteTarget->Assign("Nowhere", tkGlobal, 0);
    seq.SetTrackCount(1);
    ticks::Step(seq, 0, 60, 100);
    wide.Fill(kPattern);
    const int queries = song.HostQueries();
    seq.PlayStep(0);
    EXPECT_EQ(song.HostQueries(), queries) << int(state);
    ExpectMachine(wide, {PatternWith(4), PatternWith(32), PatternWith(8)},
                  std::to_string(int(state)));
  }
}

}  // namespace
