// The host may give a machine another description between ticks (same machine, other ranges) and
// free the one it gave before: the next step scales its velocity onto the range the target has
// now, and a target whose parameter the new description lacks is sent nothing.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "support/PlaybackSong.h"
#include "support/Ticks.h"

namespace {

// Sent nothing: no value, no call.
constexpr int32_t kNothing = INT32_MIN;

// "Ranges" beside the song's Synth: globals Level (byte), Length (word) and Gate (switch), tracks
// Note and Velocity, attribute Gain. A replacement keeps every width, so the machine's blocks fit.
std::shared_ptr<fake::Description> RangesDescription() {
  return std::make_shared<fake::Description>(
      std::vector<fake::Param>{{ptByte, "Level", 0, 254, 255},
                               {ptWord, "Length", 0, 65534, 0xFFFF},
                               {ptSwitch, "Gate", 0, 1, 255}},
      std::vector<fake::Param>{{ptNote, "Note", 1, 156, 0}, {ptByte, "Velocity", 0, 254, 255}},
      std::vector<fake::Attr>{{"Gain", 0, 16, 0}}, 4);
}

class ReplacedRange : public playback::PlaybackSong {
 protected:
  void SetUp() override {
    PlaybackSong::SetUp();
    ranges = &host.Add("Ranges", RangesDescription());
  }

  // Step 0 of the given velocity plays at the next work call, after a tick.
  void StepDue(int32_t velocity) {
    ticks::Step(*m, 0, kNoteNone, velocity);
    Trigger(0, 10);
  }

  // The value a call of Ranges saw at the target's place, read as the description has it now.
  int32_t Seen(const fake::Call& call, int32_t kind, int32_t index) const {
    if (kind == tkAttribute) return call.attrs.at(static_cast<size_t>(index));
    const std::vector<fake::Param>& list =
        kind == tkGlobal ? ranges->description->globals : ranges->description->tracks;
    const std::vector<uint8_t>& block = kind == tkGlobal ? call.globals : call.tracks;
    size_t at = 0;
    for (int32_t i = 0; i < index; ++i) at += list[i].type == ptWord ? 2 : 1;
    if (list[index].type != ptWord) return block.at(at);
    return block.at(at) | block.at(at + 1) << 8;
  }

  fake::TestMachine* ranges = nullptr;
};

TEST_F(ReplacedRange, VelocityTakesTheRangeTheTargetHasNow) {
  using Lists = fake::Lists;
  const fake::Change narrowLevel = [](Lists& l) { l.globals[0] = {ptByte, "Level", 10, 20, 255}; };
  const fake::Change otherLength = [](Lists& l) {
    l.globals[1] = {ptWord, "Length", 1000, 3000, 0xFFFF};
  };
  const fake::Change levelSwitch = [](Lists& l) { l.globals[0] = {ptSwitch, "Level", 0, 1, 255}; };
  const fake::Change gateByte = [](Lists& l) { l.globals[2] = {ptByte, "Gate", 0, 100, 255}; };
  const fake::Change lowerVelocity = [](Lists& l) {
    l.tracks[1] = {ptByte, "Velocity", 0, 127, 255};
  };
  const fake::Change widerGain = [](Lists& l) { l.attrs[0] = {"Gain", -100, 100, 0}; };
  struct Case {
    const char* what;
    int32_t kind, index;
    fake::Change change;
    int32_t velocity, sent;
  };
  // At Vel Mult 128 a velocity of 127 is half of the range and 254 all of it, exactly.
  const Case cases[] = {
      {"a byte of a narrower range, half", tkGlobal, 0, narrowLevel, 127, 15},
      {"a byte of a narrower range, top", tkGlobal, 0, narrowLevel, 254, 20},
      {"a word of another range, half", tkGlobal, 1, otherLength, 127, 2000},
      {"a word of another range, top", tkGlobal, 1, otherLength, 254, 3000},
      {"a byte that became a switch, above the middle", tkGlobal, 0, levelSwitch, 200, 1},
      {"a byte that became a switch, below it", tkGlobal, 0, levelSwitch, 100, 0},
      {"a switch that became a byte", tkGlobal, 2, gateByte, 127, 50},
      {"a track velocity with a lower top", tkTrack, 1, lowerVelocity, 254, 127},
      {"an attribute of a wider range, half", tkAttribute, 0, widerGain, 127, 0},
      {"an attribute of a wider range, top", tkAttribute, 0, widerGain, 254, 100},
      {"the global is gone", tkGlobal, 2, [](Lists& l) { l.globals.pop_back(); }, 254, kNothing},
      {"the track parameter is gone", tkTrack, 1, [](Lists& l) { l.tracks.pop_back(); }, 254,
       kNothing},
      {"the attribute is gone", tkAttribute, 0, [](Lists& l) { l.attrs.clear(); }, 254, kNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.Replace("Ranges", RangesDescription());
    m->velTarget->Assign("Ranges", c.kind, c.index);
    ASSERT_TRUE(m->velTarget->Usable());
    StepDue(c.velocity);
    ranges->calls.clear();
    // The old description is freed here: reading anything of it is caught under AddressSanitizer.
    host.Replace("Ranges", fake::Changed(*ranges->description, c.change));
    Work(1);
    EXPECT_TRUE(ranges->GuardsIntact());
    if (c.sent == kNothing) {
      EXPECT_TRUE(ranges->calls.empty());
      continue;
    }
    ASSERT_EQ(ranges->calls.size(), 1u);
    EXPECT_EQ(ranges->calls[0].kind,
              c.kind == tkAttribute ? fake::Call::kApplyAttributes : fake::Call::kTick);
    EXPECT_EQ(Seen(ranges->calls[0], c.kind, c.index), c.sent);
  }
}

// Both targets on one machine: the note goes in without a tick and the velocity's send brings it.
// When the machine's description has lost one of the two parameters, the other is sent as if it
// were alone, with its own reset and its own tick: the machine still takes what it has a place for.
TEST_F(ReplacedRange, OneOfTwoParametersOnOneMachineGoneTheOtherIsSentAlone) {
  struct Case {
    const char* what;
    int32_t noteKind, noteIndex;
    fake::Change change;
    int32_t kind, index,
        expected;             // where the one value that arrives stands, as the machine has it now
    size_t clearedTrackByte;  // a byte of the track block the reset clears to Note's no-value
  };
  const Case cases[] = {
      {"the velocity's parameter gone: the note comes with a tick", tkTrack, 0,
       [](fake::Lists& l) { l.tracks.pop_back(); }, tkTrack, 0, playback::kFirstNote, 1},
      {"the note's parameter gone: the velocity comes with a reset", tkGlobal, 0,
       [](fake::Lists& l) { l.globals.clear(); }, tkTrack, 1, 254, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ranges->description = RangesDescription();
    host.Replace("Ranges", ranges->description);
    m->noteTarget->Assign("Ranges", c.noteKind, c.noteIndex);
    m->velTarget->Assign("Ranges", tkTrack, 1);
    StepDue(254);
    host.Replace("Ranges", fake::Changed(*ranges->description, c.change));
    ranges->calls.clear();
    // What an earlier tick of the host left in the blocks: a reset must clear it.
    ranges->Fill(0x77);
    Work(1);
    ASSERT_EQ(ranges->calls.size(), 1u);
    const fake::Call& call = ranges->calls[0];
    EXPECT_EQ(Seen(call, c.kind, c.index), c.expected);
    EXPECT_EQ(call.tracks.at(c.clearedTrackByte), 0) << "the blocks were not reset";
    EXPECT_TRUE(ranges->GuardsIntact());
  }
}

}  // namespace
