/*
 * Checks how a tick turns the values written into a machine's parameter blocks into sequencer
 * state: step duration, settings, step notes and velocities, and whether playback is armed. Tests
 * fill gvals and tvals, run ProcessTick and read the result through Steps(), and no samples are
 * worked here, so an armed step is seen waiting, not played. State carries over between ticks,
 * which several tables rely on: their rows must run in the order given. The last tests cover
 * resizing by SetTrackCount and what StopPlayback leaves behind.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "machine/Machine.h"
#include "support/FakeSong.h"
#include "support/Ticks.h"

namespace {

// A machine in a song of its own, with every value block holding "no value".
class TickIntake : public ::testing::Test {
 protected:
  void SetUp() override {
    m = &host.AddSequencer("Seq");
    m->SetTrackCount(4);
    Clear();
  }
  void Clear() {
    // No value is 0 for the first three fields (step length, its divisor, number of steps) and 255
    // for the others, loop to trigger. That keeps 0 usable where it means something, such as
    // trigger 0 or a velocity multiplier of 0.
    m->gvals = GlobalValues{0, 0, 0, 255, 255, 255, 255, 255, 255};
    for (TrackValues& row : m->tvals) row = TrackValues{0, 255};
  }
  // Clearing afterwards keeps one tick's values from being taken again by the next. ProcessTick
  // also writes into the blocks, so tests that inspect them call it directly instead.
  void Tick() {
    m->ProcessTick();
    Clear();
  }

  fake::Host host;
  mi* m = nullptr;
};

TEST_F(TickIntake, StartsFromTheParameterDefaults) {
  mi fresh;
  EXPECT_EQ(fresh.Steps().NumTracks(), -1);
  EXPECT_FALSE(fresh.Steps().Playing());
  EXPECT_TRUE(!fresh.Steps().WorkBegun());
  // Step Length 1 and Step Len Div 1: a step lasts one tick.
  EXPECT_EQ(StepDuration(5292, 1, 1), 5292);
  EXPECT_EQ(fresh.Steps().StepCount(), 128);
  EXPECT_TRUE(fresh.Steps().Looping());
  EXPECT_EQ(fresh.Steps().OffHandling(), 0);
  EXPECT_FALSE(fresh.Steps().DotsOff());
  EXPECT_EQ(fresh.Steps().DestTrack(), 0);
  EXPECT_EQ(fresh.Steps().VelScale(), 1.0f);
  // The published pointers must address this object's own blocks, since those are what ProcessTick
  // reads.
  EXPECT_EQ(fresh.globalValues, static_cast<void*>(&fresh.gvals));
  EXPECT_EQ(fresh.trackValues, static_cast<void*>(fresh.tvals));
  EXPECT_EQ(fresh.attrValues, static_cast<void*>(&fresh.avals));
  EXPECT_EQ(fresh.ex.owner, &fresh);
  EXPECT_EQ(fresh.noteTarget, nullptr);
  EXPECT_EQ(fresh.kitImpl, nullptr);
}

TEST_F(TickIntake, FirstTickWithoutStepLenDivDoesNotDivideByZero) {
  mi fresh;
  CTimingInfo timing{{0, 0, 0}, 5292};
  // A machine built outside the fake host has no timing until it is given one, and the tick length
  // is needed for the step duration.
  fresh.timing = &timing;
  fresh.ProcessTick();
  EXPECT_EQ(fresh.Steps().SamplesPerStep(), 5292);
}

TEST_F(TickIntake, StepDurationFromTickLengthAndFraction) {
  struct Case {
    int32_t samplesPerTick;
    uint8_t stepLength, stepLenDiv;
    int32_t expected;
  };
  // Duration is tick length times step length over divisor, rounded down: 5292 * 3 / 4 = 3969, and
  // 1000 / 3 gives 333. The third row depends on the fraction left by the second. In the last,
  // 100000000 * 255 is far above the 32-bit maximum, so the result stays at that maximum.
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
    EXPECT_EQ(m->Steps().SamplesPerStep(), c.expected)
        << c.samplesPerTick << " " << int(c.stepLength) << "/" << int(c.stepLenDiv);
  }
}

TEST_F(TickIntake, TickWithNoValuesChangesOnlyTheStepDuration) {
  m->gvals = GlobalValues{2, 3, 8, 0, 2, 0, 5, 64, 255};
  Tick();
  // Everything the sequencer shows, the step's length aside, and the blocks.
  const auto state = [this] {
    // Each of these values fits a double exactly, so one vector can hold them all and be compared
    // with plain equality.
    const auto& s = m->Steps();
    std::vector<double> v{double(s.Playing()),     double(s.CurStep()),   double(s.SampleCount()),
                          double(s.StepCount()),   double(s.Looping()),   double(s.DotsOff()),
                          double(s.OffHandling()), double(s.DestTrack()), double(s.VelScale()),
                          double(s.NumTracks()),   double(s.WorkBegun())};
    for (int32_t i = 0; i < kMaxTracks; ++i) {
      v.push_back(s.StepNote(i));
      v.push_back(s.StepVel(i));
    }
    const auto* blocks = reinterpret_cast<const unsigned char*>(&m->gvals);
    v.insert(v.end(), blocks, blocks + sizeof m->gvals);
    const auto* rows = reinterpret_cast<const unsigned char*>(m->tvals);
    v.insert(v.end(), rows, rows + sizeof m->tvals);
    return v;
  };
  const std::vector<double> before = state();
  host.timing.samplesPerTick = 3000;
  Tick();
  // The fraction 2/3 from the earlier tick still applies to the new tick length: 3000 * 2 / 3 =
  // 2000.
  EXPECT_EQ(m->Steps().SamplesPerStep(), 2000);
  EXPECT_EQ(state(), before);
}

TEST_F(TickIntake, VelMultScalesByOneOver128) {
  // 254 is the largest multiplier that can be sent, as 255 means no value. Division by 128 is
  // exact in a float, so the scales can be compared without a tolerance.
  const std::pair<uint8_t, float> cases[] = {
      {128, 1.0f}, {0, 0.0f}, {254, 1.984375f}, {1, 0.0078125f}};
  for (auto [value, scale] : cases) {
    m->gvals.velMult = value;
    Tick();
    EXPECT_EQ(m->Steps().VelScale(), scale) << int(value);
  }
}

TEST_F(TickIntake, GlobalSettingsAreTakenUnchecked) {
  // The step count of 200 is stored as sent although the machine has four tracks, and so is mode
  // 7. Code that uses these settings has to cope with such values itself.
  m->gvals = GlobalValues{0, 0, 200, 0, 7, 1, 254, 255, 255};
  Tick();
  EXPECT_EQ(m->Steps().StepCount(), 200);
  EXPECT_FALSE(m->Steps().Looping());
  EXPECT_EQ(m->Steps().OffHandling(), 7);
  EXPECT_TRUE(m->Steps().DotsOff());
  EXPECT_EQ(m->Steps().DestTrack(), 254);
}

TEST_F(TickIntake, TriggerArmsOrStops) {
  host.timing.samplesPerTick = 1000;
  struct Case {
    uint8_t trigger;
    bool playing;
    int32_t curStep, sampleCount;
  };
  // Arming sets the current step to one before the trigger and the count to a full step, so the
  // next sample worked makes the triggered step due: trigger 3 gives step 2 and count 1000. A
  // trigger at or above the track count, here 4, stops playback but leaves step and count as they
  // were.
  const Case cases[] = {
      {0, true, -1, 1000},   {3, true, 2, 1000},    {4, false, 2, 1000},
      {128, false, 2, 1000}, {255, false, 2, 1000},  // no value leaves playback alone
      {1, true, 0, 1000},    {255, true, 0, 1000},
  };
  for (const Case& c : cases) {
    m->gvals.trigger = c.trigger;
    Tick();
    EXPECT_EQ(m->Steps().Playing(), c.playing) << int(c.trigger);
    EXPECT_EQ(m->Steps().CurStep(), c.curStep) << int(c.trigger);
    EXPECT_EQ(m->Steps().SampleCount(), c.sampleCount) << int(c.trigger);
  }
}

TEST_F(TickIntake, FirstTrackWithANoteStandsInForTriggerWhileStopped) {
  m->tvals[2].note = 49;
  m->tvals[3].note = 255;
  // Called directly because the derived trigger is written back into gvals, where Tick would wipe
  // it before the check.
  m->ProcessTick();
  EXPECT_EQ(m->gvals.trigger, 2);
  EXPECT_TRUE(m->Steps().Playing());
  EXPECT_EQ(m->Steps().CurStep(), 1);
  EXPECT_EQ(m->Steps().StepNote(2), 49);
  EXPECT_EQ(m->Steps().StepNote(3), 255);

  // While playing the same tick stores notes and leaves playback alone.
  Clear();
  ASSERT_EQ(m->Steps().CurStep(), 1);
  m->tvals[2].note = 50;
  m->tvals[3].note = 51;
  m->ProcessTick();
  EXPECT_EQ(m->gvals.trigger, 255);
  EXPECT_EQ(m->Steps().CurStep(), 1);
  EXPECT_EQ(m->Steps().StepNote(2), 50);
  EXPECT_EQ(m->Steps().StepNote(3), 51);
}

TEST_F(TickIntake, DotsAsOffTurnsEmptyTracksIntoOffStepsAndArmsAtZero) {
  ticks::Step(*m, 1, 33);
  ASSERT_EQ(m->Steps().StepNote(1), 33);
  m->gvals.dotsAreOff = 1;
  m->tvals[1].note = 0;
  m->tvals[2].note = 40;
  m->ProcessTick();
  // Track 0 was empty and is now an off note, which counts as a note when the trigger is derived.
  // Playback is therefore armed at step 0, giving current step -1, and not at track 2 with its
  // note 40.
  const int32_t expected[4] = {255, 255, 40, 255};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(m->Steps().StepNote(i), expected[i]) << i;
    EXPECT_EQ(m->tvals[i].note, expected[i]) << i;
  }
  EXPECT_EQ(m->tvals[4].note, 0) << "beyond the track count nothing is touched";
  EXPECT_TRUE(m->Steps().Playing());
  EXPECT_EQ(m->Steps().CurStep(), -1);
}

TEST_F(TickIntake, EmptyNoteAndNoVelocityKeepTheStep) {
  ticks::Steps(*m, {33, 0}, {77, 77});
  // Velocity 0 is a real value and replaces the 77 of step 1, while 255 on track 0 leaves its 77
  // alone.
  m->tvals[1].velocity = 0;
  Tick();
  EXPECT_EQ(m->Steps().StepNote(0), 33);
  EXPECT_EQ(m->Steps().StepVel(0), 77);
  EXPECT_EQ(m->Steps().StepVel(1), 0);
}

TEST_F(TickIntake, TracksBeyondTheCountAreNotRead) {
  m->tvals[4].note = 60;
  m->tvals[4].velocity = 10;
  // Step 4 can get a known note only while it is within the count. Shrinking back to 4 keeps that
  // note in the table, so a read of track 4 would show up as 60 in place of 12.
  m->SetTrackCount(5);
  ticks::Step(*m, 4, 12);
  m->SetTrackCount(4);
  Clear();
  m->tvals[4].note = 60;
  m->tvals[4].velocity = 10;
  Tick();
  EXPECT_EQ(m->Steps().StepNote(4), 12);
  EXPECT_FALSE(m->Steps().Playing());
}

TEST(TrackCount, GrowthResetsOnlyTheNewSteps) {
  fake::Host host;
  mi& m = host.AddSequencer("Seq");
  m.SetTrackCount(4);
  EXPECT_EQ(m.Steps().NumTracks(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(m.Steps().StepNote(i), 255) << i;
    EXPECT_EQ(m.Steps().StepVel(i), 128) << i;
  }
  // Eight steps marked (note 10 + i, velocity 20 + i), the count shrunk and grown again: the
  // steps in [firstReset, lastReset] hold an off note at the Velocity's default afterwards, the
  // others keep their marks, below the new count and beyond it.
  struct Case {
    int32_t shrinkTo, growTo;
    int32_t firstReset, lastReset;
  };
  // A first index above the last means that nothing is reset. With {2, 6, 2, 5}, steps 2 to 5 are
  // reset while step 6 keeps note 16 and velocity 26, although it lay outside both counts.
  const Case cases[] = {{2, 2, 1, 0}, {2, 6, 2, 5}, {3, 8, 3, 7}, {8, 8, 1, 0}, {1, 1, 1, 0}};
  for (const Case& c : cases) {
    m.SetTrackCount(8);
    std::vector<int32_t> notes, vels;
    for (int32_t i = 0; i < 8; ++i) {
      notes.push_back(10 + i);
      vels.push_back(20 + i);
    }
    ticks::Steps(m, notes, vels);
    m.SetTrackCount(c.shrinkTo);
    m.SetTrackCount(c.growTo);
    EXPECT_EQ(m.Steps().NumTracks(), c.growTo);
    for (int32_t i = 0; i < 8; ++i) {
      const bool reset = i >= c.firstReset && i <= c.lastReset;
      EXPECT_EQ(m.Steps().StepNote(i), reset ? 255 : 10 + i)
          << c.shrinkTo << " " << c.growTo << " step " << i;
      EXPECT_EQ(m.Steps().StepVel(i), reset ? 128 : 20 + i)
          << c.shrinkTo << " " << c.growTo << " step " << i;
    }
  }
}

TEST(TrackCount, BeforeTheFirstCountAnyTriggerStops) {
  mi m;
  CTimingInfo timing{{0, 0, 0}, 1000};
  m.timing = &timing;
  // Trigger 0 would arm any machine with at least one track, but the count is still -1 here. The
  // note on track 0 is not stored either.
  m.gvals = GlobalValues{0, 0, 0, 255, 255, 255, 255, 255, 0};
  m.tvals[0].note = 60;
  m.ProcessTick();
  EXPECT_FALSE(m.Steps().Playing());
  EXPECT_EQ(m.Steps().StepNote(0), 255);
}

TEST(StopPlayback, ClearsOnlyPlaying) {
  mi m;
  CTimingInfo timing{{0, 0, 0}, 17};
  m.timing = &timing;
  m.SetTrackCount(8);
  for (bool playing : {true, false}) {
    // Armed at step 6 with steps of 17 samples: curStep 5, a count of 17.
    ticks::Give(m, &GlobalValues::trigger, playing ? 6 : kMaxTracks);
    ASSERT_EQ(m.Steps().Playing(), playing);
    m.StopPlayback();
    EXPECT_FALSE(m.Steps().Playing());
    EXPECT_EQ(m.Steps().CurStep(), 5);
    EXPECT_EQ(m.Steps().SampleCount(), 17);
  }
}

}  // namespace
