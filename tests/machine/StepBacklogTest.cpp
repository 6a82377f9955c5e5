// Every step due within one block plays, one pass each, while a work call owes at most 256 passes
// (what blocks of at most 256 samples reach at steps of one sample or more). Beyond that (a
// backlog after the step shrank while a long one was being counted, blocks of billions of
// samples) and at steps of no length, a work call plays at most two cycles of its due steps, the
// last ones; the cycles before them are dropped whole, so that the step position, the count and
// playback end as if every due step had played. The model is khost's account of the step clock,
// fed the same ticks and blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "khost/Description.h"
#include "khost/Song.h"
#include "support/PlaybackSong.h"
#include "tessary/StepFollower.h"

namespace {

using khost::tessary::FollowedCall;
using khost::tessary::StepFollower;
using playback::kFirstNote;
using playback::Steps;

// The machine's own description as the host reads it.
const khost::MachineDesc& Desc() {
  static const khost::MachineDesc desc =
      khost::ReadDescription(*reinterpret_cast<const khost::CMachineInfo*>(&MachineDescription()));
  return desc;
}

class StepBacklog : public playback::PlaybackSong {
 protected:
  void SetUp() override {
    PlaybackSong::SetUp();
    AssignToSynth();
    follower = StepFollower::For(Desc());
    ASSERT_TRUE(follower);
    follower->SetTrackCount(8);
    follower->Work(1);  // the fixture's first work call
  }

  // A tick with these globals and, when given, these first step notes (kNoteOff for an off step;
  // the steps after them hold kFirstNote + i); both the machine and the account take it, at the
  // given tick length.
  void Tick(int32_t samplesPerTick, const GlobalValues& globals,
            const std::vector<int32_t>& notes = {}) {
    host.timing.samplesPerTick = samplesPerTick;
    m->gvals = globals;
    for (int32_t i = 0; i < kMaxTracks; ++i) m->tvals[i] = TrackValues{kNoteNone, 255};
    for (size_t i = 0; i < 8 && !notes.empty(); ++i)
      m->tvals[i].note = static_cast<uint8_t>(i < notes.size() ? notes[i] : kFirstNote + i);
    // The blocks as the host wrote them: the tick may change its own.
    khost::ValueFrame frame(Desc());
    const uint8_t* g = &m->gvals.stepLength;
    for (int32_t i = 0; i < kGlobalParamCount; ++i) frame.Global(i, g[i]);
    for (int32_t t = 0; t < 8; ++t) frame.Track(t, 0, m->tvals[t].note);
    m->ProcessTick();
    follower->Tick(frame, samplesPerTick);
    PlayedNotes();
  }

  // One block into both; the notes the account sends in it, against Synth's, and the clocks after.
  std::vector<int32_t> Block(int32_t samples) {
    const FollowedCall call = follower->Work(samples);
    Work(samples);
    std::vector<int32_t> expected;
    for (const int step : call.steps) expected.push_back(follower->SentNote(step));
    const std::vector<int32_t> played = PlayedNotes();
    EXPECT_EQ(played, expected) << "a block of " << samples;
    const khost::tessary::ClockState clock = follower->Clock();
    EXPECT_EQ(m->Steps().Playing(), clock.playing) << "a block of " << samples;
    EXPECT_EQ(m->Steps().CurStep(), clock.curStep) << "a block of " << samples;
    EXPECT_EQ(m->Steps().SampleCount(), clock.sampleCount) << "a block of " << samples;
    return played;
  }

  std::optional<StepFollower> follower;
};

// Step Length 1, Loop on, 'off' Mode 'off', no Trigger; the Step Len Div given.
GlobalValues Globals(int32_t stepLenDiv, int32_t numSteps, int32_t loop, int32_t offMode,
                     int32_t trigger) {
  return GlobalValues{1,
                      static_cast<uint8_t>(stepLenDiv),
                      static_cast<uint8_t>(numSteps),
                      static_cast<uint8_t>(loop),
                      static_cast<uint8_t>(offMode),
                      255,
                      255,
                      255,
                      static_cast<uint8_t>(trigger)};
}

// Ordinary songs whose steps are shorter than the block: each block plays every step due in it,
// cycles of one or two steps over and over. Trigger at step 0 in the tick before the first block.
TEST_F(StepBacklog, EveryStepDueInAnOrdinaryBlockPlays) {
  constexpr int32_t n = kNoteOff;
  constexpr int32_t a = kFirstNote, b = kFirstNote + 3;
  struct Case {
    const char* what;
    int32_t samplesPerTick, stepLenDiv, numSteps, offMode;
    std::vector<int32_t> notes;
    int32_t blocks, blockSize;
    std::vector<int32_t> perBlock;  // notes Synth takes in each block, from the first
  };
  const Case cases[] = {
      // 64-sample steps in 256-sample blocks: 4 a block, step 0 each time.
      {"Num Steps 1", 256, 4, 1, kOffModeNoteOff, {a}, 7, 256, {a, a, a, a}},
      {"Num Steps 2", 256, 4, 2, kOffModeNoteOff, {a, a + 1}, 7, 256, {a, a + 1, a, a + 1}},
      // Skip: the off steps take no time, the two notes alternate.
      {"Skip, note, off, off, note", 256, 4, 4, kOffModeSkip, {a, n, n, b}, 7, 256, {a, b, a, b}},
      // 24-sample steps (5,292 / 220): 11 in one block of 256, 280 counted after the Trigger.
      {"Step Len Div 220", 5292, 220, 1, kOffModeNoteOff, {a}, 1, 256, std::vector<int32_t>(11, a)},
      // Steps of one sample: 256 passes in a block, every one played.
      {"one-sample steps", 1, 1, 3, kOffModeNoteOff, {a, a + 1, a + 2}, 3, 256, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tick(c.samplesPerTick, Globals(c.stepLenDiv, c.numSteps, 1, c.offMode, 0), c.notes);
    size_t total = 0;
    for (int32_t k = 0; k < c.blocks; ++k) {
      const std::vector<int32_t> played = Block(c.blockSize);
      total += played.size();
      if (!c.perBlock.empty()) {
        EXPECT_EQ(played, c.perBlock) << "block " << k;
      }
    }
    if (c.perBlock.empty()) {
      EXPECT_EQ(total, static_cast<size_t>(c.blocks * 256));
    }
  }
}

// Every 'off' Mode (7: beyond the range, as a damaged song may set it), Loop on and off, cycles
// shorter and as long as the tracks, a Trigger within and beyond Num Steps, steps of 0, 1, 3 and 7
// samples, and blocks up to and well beyond the budget: the machine plays what the account does.
TEST_F(StepBacklog, EachBlockPlaysWhatTheAccountPlays) {
  struct Pattern {
    const char* what;
    std::vector<int32_t> offSteps;
  };
  const Pattern patterns[] = {{"all notes", {}},
                              {"steps 2, 3 and 5 off", {2, 3, 5}},
                              {"all off but step 6", {0, 1, 2, 3, 4, 5, 7}},
                              {"all off", {0, 1, 2, 3, 4, 5, 6, 7}}};
  struct Timing {
    int32_t samplesPerStep;
    std::vector<int32_t> blocks;
  };
  const Timing timings[] = {
      {0, {1, 5, 15, 16, 17, 31, 256, 20000, 3}},
      {1, {2, 16, 40, 255, 256, 257, 19999, 7, 256}},
      {3, {256, 256, 100, 256}},
      {7, {7, 8, 50, 112, 113, 256, 140001, 9}},
  };
  for (const Pattern& pattern : patterns)
    for (const int32_t offMode :
         {int32_t{kOffModeNoteOff}, int32_t{kOffModeNothing}, int32_t{kOffModeSkip}, 7})
      for (const int32_t loop : {1, 0})
        for (const int32_t numSteps : {8, 3})
          for (const int32_t trigger : {0, 6})
            for (const Timing& timing : timings) {
              SCOPED_TRACE(::testing::Message()
                           << pattern.what << ", 'off' Mode " << offMode << ", Loop " << loop
                           << ", Num Steps " << numSteps << ", Trigger " << trigger << ", "
                           << timing.samplesPerStep << " samples a step");
              std::vector<int32_t> notes;
              for (int32_t i = 0; i < 8; ++i) notes.push_back(kFirstNote + i);
              for (const int32_t off : pattern.offSteps) notes[off] = kNoteOff;
              Tick(timing.samplesPerStep, Globals(1, numSteps, loop, offMode, trigger), notes);
              for (const int32_t block : timing.blocks) {
                Block(block);
                if (HasFailure()) return;
              }
            }
}

// A tick that changes the tempo or triggers between blocks: the count goes on at the new step
// length, and a backlog within the budget plays whole.
TEST_F(StepBacklog, TempoChangesAndTriggersBetweenBlocks) {
  struct Case {
    const char* what;
    int32_t startTick;              // samples a tick at the Trigger (Step Len Div 4)
    std::vector<int32_t> ticks;     // a tick of this length before each block; 0 for none
    std::vector<int32_t> triggers;  // the Trigger of that tick, 255 for none
  };
  const Case cases[] = {
      {"faster at every tick", 4096, {0, 2048, 1024, 512, 256, 128, 64}, {}},
      {"slower at every tick", 64, {0, 128, 256, 1024, 4096}, {}},
      // 1,000-sample steps shrunk to 1: 1,000 passes owed, beyond the budget.
      {"a shrink beyond the budget", 4000, {0, 0, 0, 4, 4}, {}},
      {"a Trigger at every tick", 256, {256, 256, 256, 256}, {2, 0, 5, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tick(c.startTick, Globals(4, 8, 1, kOffModeNoteOff, 0), {kFirstNote});
    for (size_t k = 0; k < c.ticks.size(); ++k) {
      const int32_t trigger = k < c.triggers.size() ? c.triggers[k] : 255;
      if (c.ticks[k] != 0) Tick(c.ticks[k], Globals(0, 0, 255, 255, trigger));
      Block(256);
    }
  }
}

// The host-call sequence that found the unbounded work call: a negative tick length makes steps
// of no length, every sample a step, and blocks of over a billion samples follow.
TEST_F(StepBacklog, StepsOfNoLengthInBlocksOfBillionsOfSamples) {
  Trigger(0, -9);
  ASSERT_EQ(m->Steps().SamplesPerStep(), 0);
  int64_t due = 0;
  for (const int32_t block :
       {100000, 1651470928, std::numeric_limits<int32_t>::max(), 1, 5, 1651470928}) {
    Work(block);
    due += block;
    const Steps played = PlayedSteps();
    // One cycle's worth at least, fewer than two.
    if (block < 16) {
      EXPECT_EQ(played.size(), static_cast<size_t>(block));
    } else {
      ASSERT_LT(played.size(), 16u) << block;
      EXPECT_GE(played.size(), 8u) << block;
    }
    // Step 0 was the first due step; whole cycles of 8 come back to the same step.
    EXPECT_EQ(m->Steps().CurStep(), static_cast<int32_t>((due - 1) % 8)) << block;
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played.back(), m->Steps().CurStep()) << block;
    EXPECT_EQ(m->Steps().SampleCount(), 0);
    EXPECT_TRUE(m->Steps().Playing());
  }
}

// A step that shrank while a long one was being counted leaves a backlog of the new steps: as
// many are due as fit; within the budget the block plays them all, beyond it the last of them.
TEST_F(StepBacklog, AStepThatShrankLeavesABacklogOfWholeCycles) {
  struct Case {
    const char* what;
    int32_t oldLength;  // step length when step 0 was armed
    int32_t counted;    // samples counted at that length, after step 0 played
    int32_t newLength;
    int32_t block;
    size_t played;
    int32_t countAfter;
    int32_t stepAfter;
  };
  const Case cases[] = {
      // Within two cycles, the backlog is caught up as ever: 900 + 256 - 500.
      {"a modest backlog", 1000, 900, 500, 256, 2, 156, 2},
      // 900 + 256 = 1,156 samples at 5: 231 passes, within the budget, every one played.
      {"a backlog within the budget", 1000, 900, 5, 256, 231, 1, 231 % 8},
      // 100,254 due: 12,531 cycles dropped, 14 played, ending where all of them would.
      {"a backlog of a hundred thousand steps", 100000, 99999, 1, 256, 14, 1, 100254 % 8},
      {"steps shrunk to nothing", 100000, 99999, 0, 256, 15, 0, 100255 % 8},
      // 349,546 due of 3 samples each.
      {"the longest step there is", std::numeric_limits<int32_t>::max(), 1 << 20, 3, 64, 10, 2,
       349546 % 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Trigger(0, c.oldLength);
    Work(1);  // step 0 plays
    Work(c.counted - 1);
    PlayedSteps();
    host.timing.samplesPerTick = c.newLength;
    m->gvals = GlobalValues{0, 0, 0, 255, 255, 255, 255, 255, 255};
    m->ProcessTick();
    Work(c.block);
    EXPECT_EQ(PlayedSteps().size(), c.played);
    EXPECT_EQ(m->Steps().SampleCount(), c.countAfter);
    EXPECT_EQ(m->Steps().CurStep(), c.stepAfter);
    EXPECT_TRUE(m->Steps().Playing());
  }
}

}  // namespace
