// Steps due within one block all sound at one moment. However long the block (a backlog after the
// step shrank while a long one was being counted, steps of no length at a negative tempo, blocks
// of billions of samples), a work call plays at most two cycles of its due steps, the last ones;
// the cycles before them are dropped whole, so that the step position, the count and playback
// end as if every due step had played.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "support/PlaybackSong.h"

namespace {

using playback::kFirstNote;
using playback::Steps;

class StepBacklog : public playback::PlaybackSong {
 protected:
  void SetUp() override {
    PlaybackSong::SetUp();
    AssignToSynth();
  }

  // A tick that brings no value: only samplesPerStep is recomputed, from the new tick length.
  void Retime(int32_t samplesPerTick) {
    host.timing.samplesPerTick = samplesPerTick;
    m->gvals = GlobalValues{0, 0, 0, 255, 255, 255, 255, 255, 255};
    m->ProcessTick();
  }
};

// The step clock as specified, pass by pass, with every due step played: what the machine must
// end with, and the notes it would have sent.
struct Reference {
  bool playing;
  int32_t curStep;
  int64_t sampleCount;
  std::vector<int32_t> notes;

  void Block(const mi& m, int64_t samples) {
    const int64_t threshold = m.samplesPerStep;
    const int64_t period = threshold > 0 ? threshold : 1;
    const int32_t cycleEnd = std::min(m.stepCount, m.numTracks.load());
    if (!playing) return;
    sampleCount += samples;
    while (sampleCount > threshold) {
      sampleCount -= period;
      if (!playing) continue;
      bool haveFirst = false;
      int32_t first = 0;
      for (;;) {
        ++curStep;
        if (curStep >= cycleEnd) {
          if (m.looping)
            curStep = 0;
          else
            playing = false;
        }
        if (haveFirst && curStep == first) playing = false;
        if (!haveFirst) {
          haveFirst = true;
          first = curStep;
        }
        if (m.offHandling != kOffModeSkip || !playing || m.stepNote[curStep] != kNoteOff) break;
      }
      if (!playing) continue;
      const int32_t note = m.stepNote[curStep];
      const bool sendsNoNote = m.offHandling == kOffModeNothing || m.offHandling == kOffModeSkip;
      notes.push_back(note != kNoteOff ? note : sendsNoNote ? kNoteNone : kNoteOff);
    }
  }
};

// Due steps played in one cycle: all of them, or in Skip mode those that are not off.
size_t StepsPerCycle(const mi& m) {
  const int32_t cycleEnd = std::min(m.stepCount, m.numTracks.load());
  size_t n = 0;
  for (int32_t i = 0; i < cycleEnd; ++i)
    n += m.offHandling != kOffModeSkip || m.stepNote[i] != kNoteOff;
  return n;
}

TEST_F(StepBacklog, ABlockPlaysTheLastOfItsDueStepsAndEndsWhereAllOfThemWould) {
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
      {0, {1, 5, 15, 16, 17, 31, 20000, 3}},
      {1, {2, 16, 40, 19999, 7}},
      {7, {7, 8, 50, 112, 113, 140001, 9}},
  };
  for (const Pattern& pattern : patterns)
    // 7: a mode beyond the range, as a damaged song may set it.
    for (const int32_t offMode :
         {int32_t{kOffModeNoteOff}, int32_t{kOffModeNothing}, int32_t{kOffModeSkip}, 7})
      for (const bool loop : {true, false})
        for (const int32_t numSteps : {8, 3})
          for (const int32_t trigger : {0, 6})
            for (const Timing& timing : timings) {
              SCOPED_TRACE(::testing::Message()
                           << pattern.what << ", 'off' Mode " << offMode << ", Loop " << loop
                           << ", Num Steps " << numSteps << ", Trigger " << trigger << ", "
                           << timing.samplesPerStep << " samples a step");
              for (int32_t i = 0; i < 8; ++i) m->stepNote[i] = kFirstNote + i;
              for (const int32_t off : pattern.offSteps) m->stepNote[off] = kNoteOff;
              host.timing.samplesPerTick = timing.samplesPerStep;
              m->gvals = GlobalValues{1,
                                      1,
                                      static_cast<uint8_t>(numSteps),
                                      static_cast<uint8_t>(loop),
                                      static_cast<uint8_t>(offMode),
                                      255,
                                      255,
                                      255,
                                      static_cast<uint8_t>(trigger)};
              m->ProcessTick();
              PlayedNotes();
              Reference r{m->playing, m->curStep, m->sampleCount, {}};
              for (const int32_t block : timing.blocks) {
                SCOPED_TRACE(::testing::Message() << "a block of " << block);
                r.notes.clear();
                r.Block(*m, block);
                Work(block);
                const std::vector<int32_t> played = PlayedNotes();
                ASSERT_EQ(m->playing, r.playing);
                ASSERT_EQ(m->curStep, r.curStep);
                ASSERT_EQ(m->sampleCount, r.sampleCount);
                // Fewer than two cycles: every one of them. More: the last ones, at least one
                // cycle's worth and fewer than two.
                const size_t cycle = StepsPerCycle(*m);
                if (r.notes.size() < 2 * cycle || cycle == 0) {
                  ASSERT_EQ(played, r.notes);
                } else {
                  ASSERT_GE(played.size(), cycle);
                  ASSERT_LT(played.size(), 2 * cycle);
                  ASSERT_EQ(played,
                            std::vector<int32_t>(r.notes.end() - played.size(), r.notes.end()));
                }
              }
            }
}

// The host-call sequence that found the unbounded work call: a negative tick length makes steps
// of no length, every sample a step, and blocks of over a billion samples follow.
TEST_F(StepBacklog, StepsOfNoLengthInBlocksOfBillionsOfSamples) {
  Trigger(0, -9);
  ASSERT_EQ(m->samplesPerStep, 0);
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
    EXPECT_EQ(m->curStep, static_cast<int32_t>((due - 1) % 8)) << block;
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played.back(), m->curStep) << block;
    EXPECT_EQ(m->sampleCount, 0);
    EXPECT_TRUE(m->playing);
  }
}

// A step that shrank while a long one was being counted leaves a backlog of the new steps: as
// many are due as fit, and the block plays the last of them.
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
    Retime(c.newLength);
    Work(c.block);
    EXPECT_EQ(PlayedSteps().size(), c.played);
    EXPECT_EQ(m->sampleCount, c.countAfter);
    EXPECT_EQ(m->curStep, c.stepAfter);
    EXPECT_TRUE(m->playing);
  }
}

}  // namespace
