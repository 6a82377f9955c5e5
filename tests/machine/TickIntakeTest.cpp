/*
 * Checks how a ProcessTick call turns the value blocks gvals and tvals into lasting state: step
 * duration, settings, step tables and playback position. Most tests write a few values, run a tick
 * and read the fields back; no work call is made, so arming is checked without any step being
 * played. A field holding its "no value" mark, 0 for some and 255 for others, leaves its setting
 * as it was, so cases that share a machine depend on their order. The closing tests exercise
 * SetTrackCount and StopPlayback.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "machine/Machine.h"
#include "support/FakeSong.h"

namespace {

// A machine in a song of its own, with every value block holding "no value".
class TickIntake : public ::testing::Test {
 protected:
  void SetUp() override {
    m = &host.AddSequencer("Seq");
    m->SetTrackCount(4);
    Clear();
  }
  // The mark differs by field: 0 means no value for the step fraction, Num Steps and notes, 255
  // for the rest. Every row is cleared, including those beyond the track count.
  void Clear() {
    m->gvals = GlobalValues{0, 0, 0, 255, 255, 255, 255, 255, 255};
    for (TrackValues& row : m->tvals) row = TrackValues{0, 255};
  }
  // Clearing afterwards makes a value last one tick. Tests that inspect what the tick wrote back
  // into gvals or tvals must call ProcessTick directly instead.
  void Tick() {
    m->ProcessTick();
    Clear();
  }

  fake::Host host;
  mi* m = nullptr;
};

TEST_F(TickIntake, StartsFromTheParameterDefaults) {
  mi fresh;
  EXPECT_EQ(fresh.numTracks, -1);
  EXPECT_FALSE(fresh.playing);
  EXPECT_TRUE(fresh.firstWork);
  EXPECT_EQ(fresh.stepLen, 1);
  EXPECT_EQ(fresh.stepDiv, 1);
  EXPECT_EQ(fresh.stepCount, 128);
  EXPECT_TRUE(fresh.looping);
  EXPECT_EQ(fresh.offHandling, 0);
  EXPECT_FALSE(fresh.dotsOff);
  EXPECT_EQ(fresh.destTrack, 0);
  EXPECT_EQ(fresh.velScale, 1.0f);
  EXPECT_EQ(fresh.globalValues, static_cast<void*>(&fresh.gvals));
  EXPECT_EQ(fresh.trackValues, static_cast<void*>(fresh.tvals));
  EXPECT_EQ(fresh.attrValues, static_cast<void*>(&fresh.avals));
  EXPECT_EQ(fresh.ex.owner, &fresh);
  EXPECT_EQ(fresh.noteTarget, nullptr);
  EXPECT_EQ(fresh.kitImpl, nullptr);
}

// The stored fraction starts at 1/1, so the duration equals the tick length.
TEST_F(TickIntake, FirstTickWithoutStepLenDivDoesNotDivideByZero) {
  mi fresh;
  CTimingInfo timing{{0, 0, 0}, 5292};
  fresh.timing = &timing;
  fresh.ProcessTick();
  EXPECT_EQ(fresh.samplesPerStep, 5292);
}

TEST_F(TickIntake, StepDurationFromTickLengthAndFraction) {
  struct Case {
    int32_t samplesPerTick;
    uint8_t stepLength, stepLenDiv;
    int32_t expected;
  };
  // The duration is tick length × length ÷ divisor, rounded down: 5292 × 3 ÷ 4 = 3969. A result
  // below one sample becomes 0, and 25,500,000,000 is held at the int32_t maximum. The third row
  // relies on the second having stored 1/3.
  const Case cases[] = {
      {5292, 3, 4, 3969}, {1000, 1, 3, 333},
      {1000, 0, 0, 333},                                    // no value keeps 1/3
      {2, 1, 255, 0},     {100000000, 255, 1, 2147483647},  // held, not overflowed
  };
  for (const Case& c : cases) {
    host.timing.samplesPerTick = c.samplesPerTick;
    m->gvals.stepLength = c.stepLength;
    m->gvals.stepLenDiv = c.stepLenDiv;
    Tick();
    EXPECT_EQ(m->samplesPerStep, c.expected)
        << c.samplesPerTick << " " << int(c.stepLength) << "/" << int(c.stepLenDiv);
  }
}

TEST_F(TickIntake, TickWithNoValuesChangesOnlyTheStepDuration) {
  m->gvals = GlobalValues{2, 3, 8, 0, 2, 0, 5, 64, 255};
  Tick();
  const int32_t oldStep = m->samplesPerStep;
  const uint32_t oldClock = m->clockChanges;
  // The whole object is compared byte by byte, so a change to any other member shows. The snapshot
  // follows a Tick, when the value blocks are already cleared, as they will be after the next one.
  std::vector<unsigned char> before(sizeof(mi));
  std::memcpy(before.data(), static_cast<const void*>(m), sizeof(mi));
  host.timing.samplesPerTick = 3000;
  Tick();
  EXPECT_EQ(m->samplesPerStep, 2000);
  // Every tick may change the step, and says so to a step loop further up the stack.
  EXPECT_NE(m->clockChanges, oldClock);
  // 3000 × 2 ÷ 3 gave the 2000 above. The two members that may change are put back so that the
  // comparison covers the rest.
  m->samplesPerStep = oldStep;
  m->clockChanges = oldClock;
  EXPECT_EQ(std::memcmp(before.data(), static_cast<const void*>(m), sizeof(mi)), 0);
}

TEST_F(TickIntake, VelMultScalesByOneOver128) {
  const std::pair<uint8_t, float> cases[] = {
      {128, 1.0f}, {0, 0.0f}, {254, 1.984375f}, {1, 0.0078125f}};
  for (auto [value, scale] : cases) {
    m->gvals.velMult = value;
    Tick();
    EXPECT_EQ(m->velScale, scale) << int(value);
  }
}

// Num Steps 200 exceeds the 4 tracks and 'off' Mode 7 is outside the range, yet both are stored as
// given; code that uses them has to cope.
TEST_F(TickIntake, GlobalSettingsAreTakenUnchecked) {
  m->gvals = GlobalValues{0, 0, 200, 0, 7, 1, 254, 255, 255};
  Tick();
  EXPECT_EQ(m->stepCount, 200);
  EXPECT_FALSE(m->looping);
  EXPECT_EQ(m->offHandling, 7);
  EXPECT_TRUE(m->dotsOff);
  EXPECT_EQ(m->destTrack, 254);
}

TEST_F(TickIntake, TriggerArmsOrStops) {
  host.timing.samplesPerTick = 1000;
  struct Case {
    uint8_t trigger;
    bool playing;
    int32_t curStep, sampleCount;
  };
  // Values no case expects, so the first trigger must overwrite both.
  m->curStep = 7;
  m->sampleCount = 9;
  // Arming sets curStep one before the trigger, since playing advances first, and fills
  // sampleCount to a full step so that the next sample makes the step due. A trigger at or beyond
  // the 4 tracks stops playback but keeps the position, hence curStep 2 after triggers 4 and 128.
  const Case cases[] = {
      {0, true, -1, 1000},   {3, true, 2, 1000},    {4, false, 2, 1000},
      {128, false, 2, 1000}, {255, false, 2, 1000},  // no value leaves playback alone
      {1, true, 0, 1000},    {255, true, 0, 1000},
  };
  for (const Case& c : cases) {
    m->gvals.trigger = c.trigger;
    Tick();
    EXPECT_EQ(m->playing, c.playing) << int(c.trigger);
    EXPECT_EQ(m->curStep, c.curStep) << int(c.trigger);
    EXPECT_EQ(m->sampleCount, c.sampleCount) << int(c.trigger);
  }
}

// Track 2 is the first row with a note, so 2 is written into gvals.trigger and arms curStep at 1.
// An off note (255) is stored like any other.
TEST_F(TickIntake, FirstTrackWithANoteStandsInForTriggerWhileStopped) {
  m->tvals[2].note = 49;
  m->tvals[3].note = 255;
  m->ProcessTick();
  EXPECT_EQ(m->gvals.trigger, 2);
  EXPECT_TRUE(m->playing);
  EXPECT_EQ(m->curStep, 1);
  EXPECT_EQ(m->stepNote[2], 49);
  EXPECT_EQ(m->stepNote[3], 255);

  // While playing the same tick stores notes and leaves playback alone.
  Clear();
  m->curStep = 3;
  m->tvals[2].note = 50;
  m->tvals[3].note = 51;
  m->ProcessTick();
  EXPECT_EQ(m->gvals.trigger, 255);
  EXPECT_EQ(m->curStep, 3);
  EXPECT_EQ(m->stepNote[2], 50);
  EXPECT_EQ(m->stepNote[3], 51);
}

// Empty rows are rewritten to 255 in tvals itself before the search for a first note, so track 0
// counts as having one and playback arms there, not at track 2.
TEST_F(TickIntake, DotsAsOffTurnsEmptyTracksIntoOffStepsAndArmsAtZero) {
  m->gvals.dotsAreOff = 1;
  m->stepNote[1] = 33;
  m->tvals[1].note = 0;
  m->tvals[2].note = 40;
  m->ProcessTick();
  const int32_t expected[4] = {255, 255, 40, 255};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(m->stepNote[i], expected[i]) << i;
    EXPECT_EQ(m->tvals[i].note, expected[i]) << i;
  }
  EXPECT_EQ(m->tvals[4].note, 0) << "beyond the track count nothing is touched";
  EXPECT_TRUE(m->playing);
  EXPECT_EQ(m->curStep, -1);
}

// Velocity 0 is a real value and is stored; only 255 means none. For notes it is 0 that means
// none.
TEST_F(TickIntake, EmptyNoteAndNoVelocityKeepTheStep) {
  m->stepNote[0] = 33;
  m->stepVel[0] = 77;
  m->stepVel[1] = 77;
  m->tvals[1].velocity = 0;
  Tick();
  EXPECT_EQ(m->stepNote[0], 33);
  EXPECT_EQ(m->stepVel[0], 77);
  EXPECT_EQ(m->stepVel[1], 0);
}

TEST_F(TickIntake, TracksBeyondTheCountAreNotRead) {
  m->tvals[4].note = 60;
  m->tvals[4].velocity = 10;
  m->stepNote[4] = 12;
  Tick();
  EXPECT_EQ(m->stepNote[4], 12);
  EXPECT_FALSE(m->playing);
}

TEST(TrackCount, GrowthResetsOnlyTheNewSteps) {
  mi m;
  for (int i = 0; i < kMaxTracks; ++i) {
    m.stepNote[i] = i;
    m.stepVel[i] = i;
  }
  // Shrinking to 2 resets nothing: steps 2 to 7 still hold the values from earlier rows. Step 8
  // was never within a count and keeps its 8.
  struct Step {
    int32_t count;
    int32_t firstReset, lastReset;  // the range expected to hold 255/128 afterwards
  };
  const Step steps[] = {{4, 0, 3}, {8, 4, 7}, {2, 0, 7}, {6, 0, 7}};
  for (const Step& s : steps) {
    m.SetTrackCount(s.count);
    EXPECT_EQ(m.numTracks, s.count);
    for (int i = s.firstReset; i <= s.lastReset; ++i) {
      EXPECT_EQ(m.stepNote[i], 255) << "count " << s.count << " step " << i;
      EXPECT_EQ(m.stepVel[i], 128) << "count " << s.count << " step " << i;
    }
    EXPECT_EQ(m.stepNote[8], 8);
  }
  // After 2 then 6: steps 0 and 1 were kept; mark them and check again.
  m.stepNote[0] = 60;
  m.SetTrackCount(2);
  m.SetTrackCount(6);
  EXPECT_EQ(m.stepNote[0], 60);
}

// The count is still -1, so even trigger 0 lies beyond it and stops playback, and the note in row
// 0 is not taken.
TEST(TrackCount, BeforeTheFirstCountAnyTriggerStops) {
  mi m;
  CTimingInfo timing{{0, 0, 0}, 1000};
  m.timing = &timing;
  m.playing = true;
  m.gvals = GlobalValues{0, 0, 0, 255, 255, 255, 255, 255, 0};
  m.tvals[0].note = 60;
  m.ProcessTick();
  EXPECT_FALSE(m.playing);
  EXPECT_EQ(m.stepNote[0], 255);
}

TEST(StopPlayback, ClearsOnlyPlaying) {
  mi m;
  m.curStep = 5;
  m.sampleCount = 17;
  for (bool playing : {true, false}) {
    m.playing = playing;
    m.StopPlayback();
    EXPECT_FALSE(m.playing);
    EXPECT_EQ(m.curStep, 5);
    EXPECT_EQ(m.sampleCount, 17);
  }
}

}  // namespace
