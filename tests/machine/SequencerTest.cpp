// The sequencer on its own, with no song and no host: it is given ticks (value blocks), blocks
// (sample counts) and keys, and the steps it plays are read from the player it calls.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "machine/Sequencer.h"

namespace {

struct Recorder final : StepPlayer {
  void Play(const PlayedStep& step) override {
    played.push_back(step);
    if (onPlay) onPlay(step);
  }
  void OutsideCalls() override { ++outside; }

  std::vector<PlayedStep> played;
  std::function<void(const PlayedStep&)> onPlay;
  int outside = 0;
};

class SequencerAlone : public ::testing::Test {
 protected:
  // A tick of the given globals; tracks 0 … give their notes and velocities (0 and 255: none).
  void Tick(const GlobalValues& globals, const std::vector<TrackValues>& rows = {},
            int32_t samplesPerTick = 1024) {
    gvals = globals;
    for (TrackValues& row : tvals) row = NoTrackValues();
    for (size_t i = 0; i < rows.size(); ++i) tvals[i] = rows[i];
    Sequencer<>::Call call{*seq};
    seq->Tick(gvals, tvals, samplesPerTick);
  }
  static GlobalValues Only(uint8_t GlobalValues::*field, uint8_t value) {
    GlobalValues g = NoGlobalValues();
    g.*field = value;
    return g;
  }
  // A fresh sequencer of `tracks` steps, past its first work call, armed at step 0 by a tick with
  // steps of Step Length 1 over Step Len Div `div`.
  void Armed(int32_t tracks, uint8_t div, const std::vector<TrackValues>& rows,
             int32_t samplesPerTick) {
    Fresh();
    seq->SetTrackCount(tracks);
    GlobalValues g = NoGlobalValues();
    g.stepLength = 1;
    g.stepLenDiv = div;
    g.trigger = 0;
    Tick(g, rows, samplesPerTick);
    seq->Block(1);  // the first work call counts nothing
    ASSERT_TRUE(player.played.empty());
  }
  // The steps played since the last look.
  std::vector<int32_t> Played() {
    std::vector<int32_t> steps;
    for (const PlayedStep& p : player.played) steps.push_back(p.step);
    player.played.clear();
    return steps;
  }

  Recorder player;
  // A fresh sequencer for each case that needs one.
  void Fresh() { seq = std::make_unique<Sequencer<>>(player); }
  std::unique_ptr<Sequencer<>> seq = std::make_unique<Sequencer<>>(player);
  GlobalValues gvals = NoGlobalValues();
  TrackValues tvals[kMaxTracks];
};

using Steps = std::vector<int32_t>;

// Step Length 1 over Step Len Div 4 of a 1024-sample tick: steps of 256 samples. The step armed by
// a Trigger plays in the first work call that counts samples (not the very first work call), and
// each later step once more than a step's length has been counted since the one before.
TEST_F(SequencerAlone, BlocksPlayTheStepsThatFallDue) {
  struct Case {
    std::vector<int32_t> blocks;  // after the first work call
    std::vector<Steps> played;
    int32_t countAfter;
  };
  const Case cases[] = {
      {{256, 256, 256, 256, 256}, {{0}, {1}, {2}, {3}, {0}}, 256},
      {{128, 128, 128, 128}, {{0}, {}, {1}, {}}, 256},
      {{1, 255, 1}, {{0}, {}, {1}}, 1},
      // Several steps in one block: 3 × 256 + 1 samples after the Trigger play steps 0 to 3.
      {{3 * 256 + 1}, {{0, 1, 2, 3}}, 1},
      {{3 * 256}, {{0, 1, 2}}, 256},
  };
  for (const Case& c : cases) {
    Armed(4, 4, {{81, 200}, {85, 201}, {88, 202}, {93, 203}}, 1024);
    ASSERT_EQ(seq->SamplesPerStep(), 256);
    for (size_t b = 0; b < c.blocks.size(); ++b) {
      seq->Block(c.blocks[b]);
      EXPECT_EQ(Played(), c.played[b]) << "block " << b;
    }
    EXPECT_EQ(seq->SampleCount(), c.countAfter);
  }
}

// What a step hands the player: its note after 'off' Mode, its velocity as stored, Vel Mult ÷ 128
// and Target Track.
TEST_F(SequencerAlone, AStepCarriesItsNoteVelocityScaleAndTrack) {
  seq->SetTrackCount(2);
  GlobalValues g = NoGlobalValues();
  g.velMult = 64;
  g.targetTrack = 5;
  g.trigger = kMaxTracks;  // stays stopped
  Tick(g, {{60, 17}, {kNoteOff, 18}});
  struct Case {
    uint8_t offMode;
    int32_t step, note;
  };
  const Case cases[] = {{0, 0, 60}, {0, 1, 255}, {1, 1, 0}, {2, 1, 0}, {3, 1, 255}, {1, 0, 60}};
  for (const Case& c : cases) {
    Tick(Only(&GlobalValues::offMode, c.offMode));
    seq->PlayStep(c.step);
    ASSERT_EQ(player.played.size(), 1u);
    const PlayedStep& p = player.played[0];
    EXPECT_EQ(p.step, c.step);
    EXPECT_EQ(p.note, c.note) << "'off' Mode " << int(c.offMode) << " step " << c.step;
    EXPECT_EQ(p.velocity, 17 + c.step);
    EXPECT_EQ(p.scale, 0.5f);
    EXPECT_EQ(p.track, 5);
    player.played.clear();
  }
  // Outside the track count nothing plays.
  for (int32_t step : {2, 127, 128, -1}) seq->PlayStep(step);
  EXPECT_TRUE(player.played.empty());
}

// A key on the chosen channel takes the first free step and, from stopped, plays it inside the
// key's own call; a second key waits for its turn.
TEST_F(SequencerAlone, KeysFillFreeStepsAndStartAtOnce) {
  seq->SetTrackCount(4);
  Tick(Only(&GlobalValues::trigger, kMaxTracks));
  seq->Block(1);  // work has begun
  seq->Key(0, 60, 100, 1, 1000);
  ASSERT_EQ(player.played.size(), 1u);
  EXPECT_EQ(player.played[0].step, 0);
  EXPECT_EQ(player.played[0].note, 81);
  EXPECT_EQ(player.played[0].velocity, 200);
  EXPECT_TRUE(seq->Playing());
  player.played.clear();
  seq->Key(0, 64, 50, 1, 1000);
  EXPECT_TRUE(player.played.empty()) << "playing: the new step plays in its turn";
  EXPECT_EQ(seq->StepNote(1), 85);
  EXPECT_EQ(seq->StepVel(1), 100);
  seq->Key(1, 67, 50, 1, 1000);
  EXPECT_EQ(seq->StepNote(2), kNoteOff) << "another channel";
  seq->Key(0, 64, 0, 1, 1000);
  EXPECT_TRUE(seq->Playing());
  seq->Key(0, 60, 0, 1, 1000);
  EXPECT_FALSE(seq->Playing()) << "the last key released";
  EXPECT_TRUE(player.played.empty()) << "stopping plays nothing";
}

// The player may call back into the sequencer from inside a step, as a target machine's own tick
// may: a work call then counts nothing, a step plays nothing, and a tick or a stop ends the
// block's loop. The player hears of the outermost call's edges only.
TEST_F(SequencerAlone, CallsBackFromInsideAStep) {
  enum class Back { kBlock, kStep, kTick, kStop };
  struct Case {
    Back back;
    Steps played;  // in one block that owes four steps
    bool playingAfter;
  };
  const Case cases[] = {
      {Back::kBlock, {0, 1, 2, 3}, true},
      {Back::kStep, {0, 1, 2, 3}, true},
      {Back::kTick, {0}, true},
      {Back::kStop, {0}, false},
  };
  for (const Case& c : cases) {
    Armed(8, 1, {}, 100);
    int32_t countBefore = -1, countAfter = -2;
    player.onPlay = [&](const PlayedStep&) {
      switch (c.back) {
        case Back::kBlock:
          countBefore = seq->SampleCount();
          seq->Block(1000);
          countAfter = seq->SampleCount();
          break;
        case Back::kStep:
          seq->PlayStep(7);
          break;
        case Back::kTick:
          Tick(NoGlobalValues(), {}, 100);
          break;
        case Back::kStop:
          seq->Stop();
          break;
      }
    };
    player.outside = 0;
    seq->Block(301);  // 100 + 301: four steps due
    player.onPlay = nullptr;
    EXPECT_EQ(Played(), c.played);
    EXPECT_EQ(seq->Playing(), c.playingAfter);
    EXPECT_EQ(player.outside, 2) << "the block's call begins and ends, nothing nested";
    if (c.back == Back::kBlock) {
      EXPECT_EQ(countAfter, countBefore) << "a nested work call counts nothing";
    }
  }
}

}  // namespace
