#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "support/PlaybackSong.h"

namespace {

using playback::kFirstNote;
using playback::Steps;

class StepClock : public playback::PlaybackSong {
 protected:
  void SetUp() override {
    PlaybackSong::SetUp();
    AssignToSynth();
  }
  // Sets the step notes from the start; kNoteOff marks an off step.
  void Notes(std::vector<int32_t> notes) { ticks::Steps(*m, notes); }
};

TEST(StepClockFirstWork, FirstWorkCallOnlyMarksThatWorkHasBegun) {
  fake::Host host;
  fake::TestMachine& synth = host.Add("Synth", fake::SynthDescription());
  mi& m = host.AddSequencer("Seq");
  m.SetTrackCount(4);
  m.noteTarget->Assign("Synth", tkTrack, 0);
  host.timing.samplesPerTick = 100;
  m.gvals.trigger = 0;
  m.ProcessTick();

  EXPECT_FALSE(m.OnSamples(nullptr, 1000, 0));
  EXPECT_FALSE(!m.Steps().WorkBegun());
  EXPECT_TRUE(synth.calls.empty());
  EXPECT_EQ(m.Steps().SampleCount(), 100) << "the first call counts nothing";
  EXPECT_EQ(m.Steps().CurStep(), -1);

  EXPECT_FALSE(m.OnSamples(nullptr, 1, 0));
  EXPECT_EQ(synth.calls.size(), 1u);
  EXPECT_EQ(m.Steps().CurStep(), 0);
}

// Which steps each block plays after a trigger at step 0, and the count left at the end.
TEST_F(StepClock, StepsFallDueWhenTheCountStrictlyExceedsTheStepLength) {
  struct Case {
    int32_t samplesPerStep;
    std::vector<int32_t> blocks;
    std::vector<Steps> played;
    int32_t countAfter;
  };
  const Case cases[] = {
      // Block 2 brings the count to exactly 512: not enough.
      {512, {256, 256, 256, 256, 256, 256}, {{0}, {}, {1}, {}, {2}, {}}, 512},
      {100, {301}, {{0, 1, 2, 3}}, 1},
      // The remainder carries over: the average period is exactly the step length.
      {100, {150, 150, 150}, {{0, 1}, {2}, {3, 4}}, 50},
      // Steps of length 0 last one sample: a block of n plays n steps, and the loop ends.
      {0, {1, 3, 1}, {{0}, {1, 2, 3}, {4}}, 0},
  };
  for (const Case& c : cases) {
    Trigger(0, c.samplesPerStep);
    for (size_t b = 0; b < c.blocks.size(); ++b) {
      Work(c.blocks[b]);
      EXPECT_EQ(PlayedSteps(), c.played[b]) << "step length " << c.samplesPerStep << " block " << b;
    }
    EXPECT_EQ(m->Steps().SampleCount(), c.countAfter) << "step length " << c.samplesPerStep;
  }
}

TEST_F(StepClock, BlocksOfNoSamplesOrFewerChangeNothing) {
  Trigger(0, 100);
  for (int32_t n : {0, -1, -100000, std::numeric_limits<int32_t>::min()}) {
    Work(n);
    EXPECT_TRUE(PlayedSteps().empty()) << n;
    EXPECT_EQ(m->Steps().SampleCount(), 100) << n;
    EXPECT_EQ(m->Steps().CurStep(), -1) << n;
  }
}

TEST_F(StepClock, HugeBlocksNeitherOverflowTheCountNorRunAway) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  // The longest step: the count would pass INT32_MAX on the way.
  Trigger(0, kMax);
  Work(kMax);
  EXPECT_EQ(PlayedSteps(), Steps{0});
  EXPECT_EQ(m->Steps().SampleCount(), kMax);

  // Steps of length 0 with Loop off: four steps play, the rest of the block is consumed at once.
  ticks::Give(*m, &GlobalValues::loop, false);
  ticks::Give(*m, &GlobalValues::numSteps, static_cast<uint8_t>(4));
  Trigger(0, 0);
  Work(kMax);
  EXPECT_EQ(PlayedSteps(), (Steps{0, 1, 2, 3}));
  EXPECT_FALSE(m->Steps().Playing());
  EXPECT_EQ(m->Steps().SampleCount(), 0);
}

TEST_F(StepClock, CycleEndsByNumStepsOrTrackCount) {
  struct Case {
    bool looping;
    int32_t stepCount, trigger;
    Steps played;  // one step per block of one step length
    bool playingAfter;
  };
  const Case cases[] = {
      {true, 4, 0, {0, 1, 2, 3, 0, 1}, true},
      {true, 128, 6, {6, 7, 0, 1, 2, 3}, true},  // the track count ends the cycle
      {false, 4, 0, {0, 1, 2, 3}, false},        // then stopped, with nothing sent
      {false, 4, 2, {2, 3}, false},
      // Armed beyond Num Steps: the first advance lands beyond the cycle.
      {true, 4, 6, {0, 1, 2, 3, 0, 1}, true},
      {false, 4, 6, {}, false},
  };
  for (const Case& c : cases) {
    ticks::Give(*m, &GlobalValues::loop, c.looping);
    ticks::Give(*m, &GlobalValues::numSteps, static_cast<uint8_t>(c.stepCount));
    Trigger(c.trigger, 10);
    for (int i = 0; i < 6; ++i) Work(10);
    EXPECT_EQ(PlayedSteps(), c.played) << "loop " << c.looping << " trigger " << c.trigger;
    EXPECT_EQ(m->Steps().Playing(), c.playingAfter)
        << "loop " << c.looping << " trigger " << c.trigger;
  }
}

TEST_F(StepClock, SkipModeLetsOffStepsTakeNoTime) {
  constexpr int32_t off = kNoteOff;
  struct Case {
    std::vector<int32_t> notes;  // of steps 0 to 3; Num Steps 4
    bool looping;
    int32_t trigger;
    Steps played;  // one step per block of one step length
    bool playingAfter;
  };
  const Case cases[] = {
      {{100, off, off, 103}, true, 0, {0, 3, 0, 3, 0, 3}, true},
      // Armed at an off step: the next step that is not off plays in the armed step's slot.
      {{100, off, off, 103}, true, 1, {3, 0, 3, 0, 3, 0}, true},
      {{off, off, off, off}, true, 0, {}, false},
      {{off, off, off, off}, true, 2, {}, false},
      {{100, off, off, off}, false, 0, {0}, false},  // running past the last step stops
      {{off, 101, off, off}, true, 3, {1, 1, 1, 1, 1, 1}, true},
  };
  ticks::Give(*m, &GlobalValues::offMode, static_cast<uint8_t>(2));
  ticks::Give(*m, &GlobalValues::numSteps, static_cast<uint8_t>(4));
  for (const Case& c : cases) {
    Notes(c.notes);
    ticks::Give(*m, &GlobalValues::loop, c.looping);
    Trigger(c.trigger, 10);
    for (int i = 0; i < 6; ++i) Work(10);
    EXPECT_EQ(PlayedSteps(), c.played) << "trigger " << c.trigger;
    EXPECT_EQ(m->Steps().Playing(), c.playingAfter) << "trigger " << c.trigger;
  }
}

TEST_F(StepClock, OffStepsTakeTheirSlotInTheOtherModes) {
  Notes({100, kNoteOff, 102});
  ticks::Give(*m, &GlobalValues::numSteps, static_cast<uint8_t>(3));
  const std::pair<int32_t, std::vector<int32_t>> cases[] = {
      {0, {100, 255, 102, 100}}, {1, {100, 0, 102, 100}}, {7, {100, 255, 102, 100}}};
  for (const auto& [mode, notes] : cases) {
    ticks::Give(*m, &GlobalValues::offMode, static_cast<uint8_t>(mode));
    Trigger(0, 10);
    for (int i = 0; i < 4; ++i) Work(10);
    EXPECT_EQ(PlayedNotes(), notes) << "mode " << mode;
  }
}

// The host may shrink the track count while a run is under way; the cycle follows, and no step
// beyond the tables is ever read, whatever count the host sets.
TEST_F(StepClock, TrackCountChangesWhilePlaying) {
  struct Case {
    int32_t tracks, stepCount, trigger;
    Steps played;  // in three blocks of one step length
    bool playingAfter;
  };
  const Case cases[] = {
      {2, 128, 5, {0, 1, 0}, true},
      {0, 128, 0, {}, false},
      {-1, 128, 0, {}, false},
      // Beyond the tables: the cycle still ends at step 127.
      {300, 255, 126, {126, 127, 0}, true},
  };
  for (const Case& c : cases) {
    for (int32_t mode : {0, 2}) {
      m->SetTrackCount(128);
      for (int32_t step : {0, 1, 126, 127}) ticks::Step(*m, step, kFirstNote + step);
      ticks::Give(*m, &GlobalValues::numSteps, static_cast<uint8_t>(c.stepCount));
      ticks::Give(*m, &GlobalValues::offMode, static_cast<uint8_t>(mode));
      Trigger(c.trigger, 10);
      m->SetTrackCount(c.tracks);
      for (int i = 0; i < 3; ++i) Work(10);
      EXPECT_EQ(PlayedSteps(), c.played) << "tracks " << c.tracks << " mode " << mode;
      EXPECT_EQ(m->Steps().Playing(), c.playingAfter) << "tracks " << c.tracks << " mode " << mode;
    }
  }
}

TEST_F(StepClock, WhileStoppedNothingIsCounted) {
  Trigger(0, 10);
  m->StopPlayback();
  Work(1000);
  EXPECT_TRUE(PlayedSteps().empty());
  EXPECT_EQ(m->Steps().SampleCount(), 10);
}

// A target that works this machine from inside its tick: that work call counts nothing and plays
// nothing; the block that played the step counts on as before.
TEST_F(StepClock, AWorkCallFromInsideASendCountsNothing) {
  Trigger(0, 100);
  int32_t seen = -1;
  synth->onTick = [this, &seen] {
    Work(50);
    seen = m->Steps().SampleCount();
  };
  Work(50);
  EXPECT_EQ(PlayedSteps(), Steps{0});
  EXPECT_EQ(seen, 50) << "the count as the step left it";
  EXPECT_EQ(m->Steps().SampleCount(), 50);
}

}  // namespace
