// A sequencer of eight steps in a song with "Synth" (global Root, track Note and Velocity, 16
// tracks), past its first work call, for the tests of the step clock, step playing and MIDI input.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "machine/Machine.h"
#include "support/FakeSong.h"
#include "support/Ticks.h"
#include "target/TargetParam.h"

namespace playback {

// Step i holds the note kFirstNote + i, so that a played note names its step.
constexpr int32_t kFirstNote = 100;

class PlaybackSong : public ::testing::Test {
 protected:
  void SetUp() override {
    synth = &host.Add("Synth", fake::SynthDescription());
    m = &host.AddSequencer("Seq");
    m->SetTrackCount(8);
    std::vector<int32_t> notes;
    for (int32_t i = 0; i < 8; ++i) notes.push_back(kFirstNote + i);
    ticks::Steps(*m, notes, std::vector<int32_t>(8, 254));
    m->OnSamples(nullptr, 1, 0);  // the first work call
  }

  // Note into Synth's track Note, velocity into its track Velocity.
  void AssignToSynth() {
    m->noteTarget->Assign("Synth", tkTrack, 0);
    m->velTarget->Assign("Synth", tkTrack, 1);
    ASSERT_TRUE(m->noteTarget->Usable() && m->velTarget->Usable());
  }

  // A tick that brings only a Trigger, with steps of the given length.
  void Trigger(int32_t step, int32_t samplesPerStep) {
    host.timing.samplesPerTick = samplesPerStep;
    m->gvals = GlobalValues{1, 1, 0, 255, 255, 255, 255, 255, static_cast<uint8_t>(step)};
    m->ProcessTick();
    m->gvals.trigger = 255;
  }

  void Work(int32_t samples) { m->OnSamples(nullptr, samples, 0); }

  // The notes Synth's ticks saw in row 0, in order; forgets them.
  std::vector<int32_t> PlayedNotes() {
    std::vector<int32_t> notes;
    for (const fake::Call& c : synth->calls) notes.push_back(c.tracks[0]);
    synth->calls.clear();
    return notes;
  }
  // The same as the steps that played.
  std::vector<int32_t> PlayedSteps() {
    std::vector<int32_t> steps = PlayedNotes();
    for (int32_t& s : steps) s -= kFirstNote;
    return steps;
  }

  fake::Host host;
  fake::TestMachine* synth = nullptr;
  mi* m = nullptr;
};

using Steps = std::vector<int32_t>;

}  // namespace playback
