#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "machine/Sequencer.h"
#include "support/PlaybackSong.h"

namespace {

using playback::Steps;

TEST(NoteByteFromMidi, OctaveTimesSixteenPlusSemitonePlusOne) {
  const std::pair<int32_t, int32_t> table[] = {{0, 1},     {11, 12},   {12, 17},  {60, 81},
                                               {119, 156}, {120, 161}, {127, 168}};
  for (auto [midi, note] : table) EXPECT_EQ(NoteByteFromMidi(midi), note) << midi;
}

// Four steps, all free, on MIDI channel 1 (the host's channel 0), playing into Synth.
class MidiInput : public playback::PlaybackSong {
 protected:
  void SetUp() override {
    PlaybackSong::SetUp();
    AssignToSynth();
    m->SetTrackCount(4);
    ticks::Steps(*m, {kNoteOff, kNoteOff, kNoteOff, kNoteOff});
    m->avals = 1;
    host.timing.samplesPerTick = 10;
    m->ProcessTick();  // steps of 10 samples
  }
  void Key(int32_t note, int32_t velocity) { m->MidiNoteIn(0, note, velocity); }
  Steps HeldNotes() const {
    Steps held;
    for (int32_t i = 0; i < 4; ++i) held.push_back(m->Steps().StepNote(i));
    return held;
  }
};

TEST_F(MidiInput, TakenOnlyOnTheChosenChannel) {
  struct Case {
    int32_t midiChannel, channel;
    bool taken;
  };
  const Case cases[] = {
      {0, 0, false},
      {0, 15, false},
      {0, -1, false},  // 0 takes nothing, on any channel
      {1, 0, true},
      {1, 1, false},
      {16, 15, true},
      {16, 0, false},
      {1, std::numeric_limits<int32_t>::max(), false},
  };
  for (const Case& c : cases) {
    m->avals = c.midiChannel;
    m->StopPlayback();
    ticks::Step(*m, 0, kNoteOff);
    m->MidiNoteIn(c.channel, 60, 100);
    EXPECT_EQ(m->Steps().StepNote(0) == 81, c.taken) << c.midiChannel << " " << c.channel;
    EXPECT_EQ(m->Steps().Playing(), c.taken) << c.midiChannel << " " << c.channel;
  }
}

TEST_F(MidiInput, FirstKeyFromStoppedPlaysAtOnce) {
  Key(60, 100);
  EXPECT_EQ(HeldNotes(), (Steps{81, 255, 255, 255}));
  EXPECT_EQ(m->Steps().StepVel(0), 200);
  EXPECT_TRUE(m->Steps().Playing());
  EXPECT_EQ(m->Steps().CurStep(), 0);
  EXPECT_EQ(m->Steps().SampleCount(), 0);
  ASSERT_EQ(synth->calls.size(), 1u);
  EXPECT_EQ(synth->calls[0].tracks[0], 81);
  EXPECT_EQ(synth->calls[0].tracks[1], 199);
  synth->calls.clear();

  // The next step falls due once more than a step length has been counted.
  Work(10);
  EXPECT_TRUE(synth->calls.empty());
  Work(1);
  EXPECT_EQ(m->Steps().CurStep(), 1);
}

TEST_F(MidiInput, HeldKeysFillFreeStepsAndReleasesFreeThem) {
  Key(60, 100);
  synth->calls.clear();
  Key(62, 50);  // while playing: stored, not played at once
  EXPECT_EQ(HeldNotes(), (Steps{81, 83, 255, 255}));
  EXPECT_EQ(m->Steps().StepVel(1), 100);
  EXPECT_TRUE(synth->calls.empty());

  Key(62, 0);
  EXPECT_EQ(HeldNotes(), (Steps{81, 255, 255, 255}));
  EXPECT_TRUE(m->Steps().Playing());
  Key(64, 1);  // the lowest free step, before keys held longer
  Key(67, 1);
  EXPECT_EQ(HeldNotes(), (Steps{81, 85, 88, 255}));
  Key(64, 0);
  Key(67, 0);
  Key(60, 0);
  EXPECT_FALSE(m->Steps().Playing());
  EXPECT_TRUE(synth->calls.empty()) << "stopping sends nothing";
}

TEST_F(MidiInput, OneReleaseClearsEveryStepHoldingTheNote) {
  ticks::Step(*m, 3, 81);  // from the tracks
  Key(60, 100);
  Key(60, 100);
  EXPECT_EQ(HeldNotes(), (Steps{81, 81, 255, 81}));
  Key(60, 0);
  EXPECT_EQ(HeldNotes(), (Steps{255, 255, 255, 255}));
  EXPECT_FALSE(m->Steps().Playing());
}

TEST_F(MidiInput, ANoteFromTheTracksKeepsPlaybackRunning) {
  ticks::Step(*m, 2, 40);
  Key(60, 100);
  Key(60, 0);
  EXPECT_TRUE(m->Steps().Playing());
}

// No free step: the key is dropped; a stopped machine stays stopped and no step at or beyond the
// track count is read or played.
TEST_F(MidiInput, NoFreeStep) {
  m->SetTrackCount(5);
  ticks::Step(*m, 4, 99);
  m->SetTrackCount(4);
  ticks::Steps(*m, {1, 2, 3, 4});
  for (bool playing : {false, true}) {
    if (playing)
      ticks::Give(*m, &GlobalValues::trigger, 0);
    else
      m->StopPlayback();
    ASSERT_EQ(m->Steps().Playing(), playing);
    Key(60, 100);
    EXPECT_EQ(HeldNotes(), (Steps{1, 2, 3, 4})) << playing;
    EXPECT_EQ(m->Steps().StepNote(4), 99) << playing;
    EXPECT_EQ(m->Steps().Playing(), playing);
    EXPECT_TRUE(synth->calls.empty()) << playing;
  }
}

TEST_F(MidiInput, WithoutTracksNothingIsTakenAndAReleaseStops) {
  for (int32_t tracks : {0, -1}) {
    m->SetTrackCount(tracks);
    m->StopPlayback();
    Key(60, 100);
    EXPECT_FALSE(m->Steps().Playing()) << tracks;
    EXPECT_EQ(m->Steps().StepNote(0), kNoteOff) << tracks;
    // Playing when the count went: armed with four tracks first.
    m->SetTrackCount(4);
    ticks::Give(*m, &GlobalValues::trigger, 0);
    m->SetTrackCount(tracks);
    ASSERT_TRUE(m->Steps().Playing()) << tracks;
    Key(60, 0);
    EXPECT_FALSE(m->Steps().Playing()) << tracks;
  }
  EXPECT_TRUE(synth->calls.empty());
}

// A key taken into a step beyond Num Steps plays at once; advancing never comes back to it.
TEST_F(MidiInput, AKeyBeyondNumStepsPlaysOnce) {
  for (bool looping : {true, false}) {
    m->StopPlayback();
    ticks::Steps(*m, {40, 41, kNoteOff});
    ticks::Give(*m, &GlobalValues::numSteps, 2);
    ticks::Give(*m, &GlobalValues::loop, looping);
    Key(60, 100);
    for (int i = 0; i < 3; ++i) Work(11);
    EXPECT_EQ(PlayedNotes(), looping ? Steps({81, 40, 41, 40}) : Steps{81}) << looping;
    EXPECT_EQ(m->Steps().Playing(), looping) << "keys still held";
    Key(60, 0);
  }
}

TEST_F(MidiInput, KeysWithSkipPlayInTurn) {
  ticks::Give(*m, &GlobalValues::offMode, kOffModeSkip);
  ticks::Give(*m, &GlobalValues::numSteps, 4);
  Key(60, 100);
  Key(64, 100);
  for (int i = 0; i < 4; ++i) Work(10);
  EXPECT_EQ(PlayedNotes(), (Steps{81, 85, 81, 85}));
}

// A key on a machine that has had no tick: nothing has set the step's length, so the steps after
// the key's own last one tick each at the host's tempo of that moment (the defaults Step Length 1,
// Step Len Div 1), not one sample each.
TEST(MidiBeforeTheFirstTick, StepsLastOneTick) {
  struct Case {
    int32_t samplesPerTick, block, blocks;
    Steps played;  // the key's own step (81) at once, then the steps that fall due
  };
  const Case cases[] = {
      {10, 11, 3, {81, 85, 81, 85}}, {10, 5, 4, {81, 85}},      {10, 10, 1, {81}},
      {1000, 999, 2, {81, 85}},      {1000, 1001, 1, {81, 85}},
  };
  for (const Case& c : cases) {
    fake::Host host;
    fake::TestMachine& synth = host.Add("Synth", fake::SynthDescription());
    mi& m = host.AddSequencer("Seq");
    m.SetTrackCount(2);
    m.avals = 1;
    m.noteTarget->Assign("Synth", tkTrack, 0);
    m.OnSamples(nullptr, 1, 0);  // the first work call
    host.timing.samplesPerTick = c.samplesPerTick;
    m.MidiNoteIn(0, 60, 100);
    m.MidiNoteIn(0, 64, 100);
    for (int32_t i = 0; i < c.blocks; ++i) m.OnSamples(nullptr, c.block, 0);
    Steps played;
    for (const fake::Call& call : synth.calls) played.push_back(call.tracks[0]);
    EXPECT_EQ(played, c.played) << c.samplesPerTick << " a tick, " << c.blocks << " blocks of "
                                << c.block;
  }
}

}  // namespace
