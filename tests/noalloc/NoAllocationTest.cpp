// Playing allocates nothing: this program counts with khost's replaced global operator new and
// delete (validate/CountingNew.h), on the test's own thread, so it stands apart from the other test
// programs.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#include "support/PlaybackSong.h"
#include "support/Ticks.h"
#include "validate/CountingNew.h"

namespace {

class NoAllocation : public playback::PlaybackSong {
 protected:
  void SetUp() override {
    PlaybackSong::SetUp();
    other = &host.Add("Other", fake::SynthDescription());
    synth->capture = false;
    other->capture = false;
    m->avals = 1;
    host.timing.samplesPerTick = 100;
    ticks::Steps(*m, {kNoteOff, kNoteOff, kNoteOff, kNoteOff}, {}, 4);  // free for MIDI keys
  }

  // A stretch of playing: ticks that bring notes and a Trigger, work calls in which steps fall
  // due, and MIDI keys pressed (from stopped, so that they play at once) and released, in each
  // 'off' Mode.
  void Play() {
    for (int round = 0; round < 12; ++round) {
      TrackValues& row = m->tvals[round % 4];
      m->gvals.offMode = static_cast<uint8_t>(round % 3);
      m->gvals.trigger = round % 4 == 0 ? 0 : 255;
      m->gvals.stepLenDiv = static_cast<uint8_t>(1 + round % 4);
      row = TrackValues{static_cast<uint8_t>(1 + round), static_cast<uint8_t>(20 * round)};
      m->ProcessTick();
      row = TrackValues{0, 255};
      for (int block = 0; block < 4; ++block) m->Work(0, 256, 0);
      if (round % 2 == 1) m->StopPlayback();
      m->MidiNoteIn(0, 60 + round, 100);
      m->Work(0, 256, 0);
      m->MidiNoteIn(0, 60 + round, 0);
    }
  }

  // Counts what the calls of f allocate and release.
  template <typename F>
  std::pair<int, int> Counted(F f) {
    khost::counting::Begin();
    f();
    const khost::counting::Counts counts = khost::counting::End();
    return {static_cast<int>(counts.allocations), static_cast<int>(counts.releases)};
  }

  fake::TestMachine* other = nullptr;
};

TEST_F(NoAllocation, CountingSeesAnAllocation) {
  // Through a volatile pointer, so that the compiler may not leave the pair out.
  int* volatile p = nullptr;
  const auto counted = Counted([&p] {
    p = new int(1);
    delete p;
  });
  EXPECT_EQ(counted, std::make_pair(1, 1));
}

TEST_F(NoAllocation, BothTargetsOnOneMachine) {
  AssignToSynth();
  EXPECT_EQ(Counted([this] { Play(); }), std::make_pair(0, 0));
  EXPECT_GT(synth->callCount, 50);
}

TEST_F(NoAllocation, TargetsOnTwoMachines) {
  m->noteTarget->Assign("Synth", tkTrack, 0);
  m->velTarget->Assign("Other", tkTrack, 1);
  EXPECT_EQ(Counted([this] { Play(); }), std::make_pair(0, 0));
  EXPECT_GT(synth->callCount, 50);
  EXPECT_EQ(other->callCount, synth->callCount);
}

}  // namespace
