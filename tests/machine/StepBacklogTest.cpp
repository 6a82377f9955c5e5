// A step duration that shrinks while a long step is being counted (a tempo change, or a shorter
// Step Length) leaves a backlog of counted samples. However long the old step was, a block of n
// samples plays at most n steps: the samples beyond that are dropped, so that one work call can
// never turn into millions of steps.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "support/PlaybackSong.h"

namespace {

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

TEST_F(StepBacklog, ABlockPlaysAtMostAsManyStepsAsItHasSamples) {
  struct Case {
    const char* what;
    int32_t oldLength;  // step length when step 0 was armed
    int32_t counted;    // samples counted at that length, after step 0 played
    int32_t newLength;
    int32_t block;
    size_t played;
    int32_t countAfter;
  };
  const Case cases[] = {
      // Within what the block can hold, the backlog is caught up as ever: 900 + 256 - 500.
      {"a modest backlog", 1000, 900, 500, 256, 2, 156},
      {"a backlog of a hundred thousand steps", 100000, 99999, 1, 256, 256, 1},
      {"steps shrunk to nothing", 100000, 99999, 0, 256, 256, 0},
      {"the longest step there is", std::numeric_limits<int32_t>::max(), 1 << 20, 3, 64, 64, 3},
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
    EXPECT_TRUE(m->playing);
  }
}

}  // namespace
