#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "support/PlaybackSong.h"
#include "support/Ticks.h"

namespace {

using fake::Call;

// Each step writes its note and its scaled velocity, in an order that lets a target machine's one
// tick see both values when both targets sit on it.
class PlayStep : public playback::PlaybackSong {
 protected:
  void SetUp() override {
    PlaybackSong::SetUp();
    ticks::Step(*m, 2, 60, 200);
  }
  // Synth's track block as a reset leaves it, with the given row 0.
  static std::vector<uint8_t> Rows(uint8_t note, uint8_t velocity) {
    std::vector<uint8_t> rows;
    for (int t = 0; t < 16; ++t) {
      rows.push_back(t == 0 ? note : 0);
      rows.push_back(t == 0 ? velocity : 255);
    }
    return rows;
  }
};

TEST_F(PlayStep, BothTargetsOnOneMachineMakeOneTickThatSeesBoth) {
  AssignToSynth();
  synth->Fill(0x77);
  m->PlayStep(2);
  ASSERT_EQ(synth->calls.size(), 1u);
  const Call& c = synth->calls[0];
  EXPECT_EQ(c.kind, Call::kTick);
  EXPECT_EQ(c.globals, std::vector<uint8_t>{0}) << "Root at its no-value code";
  EXPECT_EQ(c.tracks, Rows(60, 199));
  EXPECT_TRUE(synth->GuardsIntact());
}

TEST_F(PlayStep, TwoMachinesAreEachCalledOnceTheNotesFirst) {
  fake::TestMachine& other = host.Add("Other", fake::SynthDescription());
  m->noteTarget->Assign("Synth", tkGlobal, 0);
  m->velTarget->Assign("Other", tkTrack, 1);
  other.Fill(0x77);
  m->PlayStep(2);
  ASSERT_EQ(synth->calls.size(), 1u);
  ASSERT_EQ(other.calls.size(), 1u);
  EXPECT_LT(synth->calls[0].order, other.calls[0].order);
  EXPECT_EQ(synth->calls[0].globals, std::vector<uint8_t>{60});
  EXPECT_EQ(other.calls[0].globals, std::vector<uint8_t>{0}) << "its own blocks are reset too";
  EXPECT_EQ(other.calls[0].tracks, Rows(0, 199));
}

// Each send asks the host for its machine's description once and keeps nothing of it: a step
// asks twice, whether its targets sit on one machine or on two.
TEST_F(PlayStep, EachSendAsksTheHostOnce) {
  AssignToSynth();
  int queries = host.infoQueries;
  m->PlayStep(2);
  EXPECT_EQ(host.infoQueries - queries, 2) << "one machine";
  host.Add("Other", fake::SynthDescription());
  m->velTarget->Assign("Other", tkTrack, 1);
  queries = host.infoQueries;
  m->PlayStep(2);
  EXPECT_EQ(host.infoQueries - queries, 2) << "two machines";
}

// The note's machine, in its tick, has the velocity's machine given another description (the old
// one freed at once): the velocity is scaled onto the range its own send finds.
TEST_F(PlayStep, TheVelocityFollowsTheDescriptionItsSendFinds) {
  fake::TestMachine& other = host.Add("Other", fake::SynthDescription());
  m->noteTarget->Assign("Synth", tkTrack, 0);
  m->velTarget->Assign("Other", tkTrack, 1);
  synth->onTick = [this] {
    host.Replace("Other", std::make_shared<fake::Description>(
                              std::vector<fake::Param>{{ptNote, "Root", 1, 156, 0}},
                              std::vector<fake::Param>{{ptNote, "Note", 1, 156, 0},
                                                       {ptByte, "Level", 0, 100, 255}},
                              std::vector<fake::Attr>{}, 16));
  };
  m->PlayStep(2);
  ASSERT_EQ(other.calls.size(), 1u);
  EXPECT_EQ(other.calls[0].tracks[1], 78) << "200 of 254 onto 0 to 100";
}

// Only one target usable, or none: an unassigned record, a pending one, and one that could not be
// allocated all count as not usable.
TEST_F(PlayStep, OnlyUsableTargetsAreWritten) {
  enum Spoil { kUnassigned, kPending, kMissing };
  for (Spoil spoil : {kUnassigned, kPending, kMissing}) {
    for (bool spoilNote : {true, false}) {
      AssignToSynth();
      CTargetParam*& spoilt = spoilNote ? m->noteTarget : m->velTarget;
      CTargetParam* kept = spoilt;
      if (spoil == kUnassigned) spoilt->assigned = false;
      if (spoil == kPending) spoilt->pending = true;
      if (spoil == kMissing) spoilt = nullptr;
      m->PlayStep(2);
      ASSERT_EQ(synth->calls.size(), 1u) << spoil << " " << spoilNote;
      // The remaining send resets first and makes its own call.
      EXPECT_EQ(synth->calls[0].tracks, spoilNote ? Rows(0, 199) : Rows(60, 255)) << spoil;
      synth->calls.clear();
      spoilt = kept;
    }
  }
  m->noteTarget->assigned = false;
  m->velTarget->pending = true;
  synth->Fill(0x77);
  const int queries = host.infoQueries;
  m->PlayStep(2);
  EXPECT_TRUE(synth->calls.empty());
  EXPECT_EQ(host.infoQueries, queries);
  EXPECT_EQ(synth->tracks.Snapshot(), std::vector<uint8_t>(32, 0x77));
}

TEST_F(PlayStep, OffStepNoteByOffMode) {
  AssignToSynth();
  ticks::Step(*m, 2, kNoteOff);
  const std::pair<int32_t, uint8_t> cases[] = {{0, 255}, {1, 0}, {2, 0}, {3, 255}, {254, 255}};
  for (auto [mode, note] : cases) {
    ticks::Give(*m, &GlobalValues::offMode, static_cast<uint8_t>(mode));
    synth->calls.clear();
    m->PlayStep(2);
    ASSERT_EQ(synth->calls.size(), 1u) << mode;
    EXPECT_EQ(synth->calls[0].tracks, Rows(note, 199)) << "mode " << mode;
    synth->calls.clear();
  }
  ticks::Step(*m, 2, 61);
  ticks::Give(*m, &GlobalValues::offMode, kOffModeNothing);
  m->PlayStep(2);
  EXPECT_EQ(PlayedNotes(), std::vector<int32_t>{61});
}

TEST_F(PlayStep, TargetTrackChoosesTheRowAndRowsBeyondTheMachineAreSkipped) {
  // Synth has 16 tracks.
  struct Case {
    int32_t noteKind, noteIndex, destTrack;
    size_t calls;
    std::vector<uint8_t> globals;
    int writtenRow;  // row holding the note and velocity, -1 for none
  };
  const Case cases[] = {
      {tkTrack, 0, 15, 1, {0}, 15},
      {tkTrack, 0, 16, 0, {0x77}, -1},  // neither is written and nothing is called
      {tkTrack, 0, -1, 0, {0x77}, -1},
      // The note is a global parameter: written, but the velocity's skipped send makes no call.
      {tkGlobal, 0, 16, 0, {60}, -1},
  };
  for (const Case& c : cases) {
    m->noteTarget->Assign("Synth", c.noteKind, c.noteIndex);
    m->velTarget->Assign("Synth", tkTrack, 1);
    ticks::Give(*m, &GlobalValues::targetTrack, static_cast<uint8_t>(c.destTrack));
    synth->Fill(0x77);
    m->PlayStep(2);
    EXPECT_EQ(synth->calls.size(), c.calls) << c.destTrack;
    EXPECT_EQ(synth->globals.Snapshot(), c.globals) << c.destTrack;
    if (c.writtenRow >= 0) {
      EXPECT_EQ(synth->tracks.data()[2 * c.writtenRow], 60) << c.destTrack;
      EXPECT_EQ(synth->tracks.data()[2 * c.writtenRow + 1], 199) << c.destTrack;
    } else if (c.noteKind == tkTrack) {
      EXPECT_EQ(synth->tracks.Snapshot(), std::vector<uint8_t>(32, 0x77)) << c.destTrack;
    }
    EXPECT_TRUE(synth->GuardsIntact());
    synth->calls.clear();
  }
}

TEST_F(PlayStep, OneParameterAsBothTargetsTakesTheVelocity) {
  m->noteTarget->Assign("Synth", tkTrack, 1);
  m->velTarget->Assign("Synth", tkTrack, 1);
  m->PlayStep(2);
  ASSERT_EQ(synth->calls.size(), 1u);
  EXPECT_EQ(synth->calls[0].tracks, Rows(0, 199));
}

TEST_F(PlayStep, NoteIntoAnAttributeIsStoredWithoutItsOwnCall) {
  auto description = std::make_shared<fake::Description>(
      std::vector<fake::Param>{{ptByte, "Volume", 0, 254, 255}},
      std::vector<fake::Param>{{ptByte, "Velocity", 0, 254, 255}},
      std::vector<fake::Attr>{{"Tune", 0, 1000, 0}}, 4);
  fake::TestMachine& sampler = host.Add("Sampler", description);
  m->noteTarget->Assign("Sampler", tkAttribute, 0);
  struct Case {
    int32_t velKind;
    Call::Kind call;
  };
  for (const Case& c : {Case{tkGlobal, Call::kTick}, Case{tkAttribute, Call::kApplyAttributes}}) {
    m->velTarget->Assign("Sampler", c.velKind, 0);
    sampler.Fill(0x77);
    m->PlayStep(2);
    ASSERT_EQ(sampler.calls.size(), 1u) << c.velKind;
    const Call& call = sampler.calls[0];
    EXPECT_EQ(call.kind, c.call);
    // Neither send resets: the note's send asks for it, but an attribute has no reset.
    EXPECT_EQ(call.tracks, std::vector<uint8_t>(4, 0x77));
    if (c.velKind == tkGlobal) {
      EXPECT_EQ(call.attrs, std::vector<int32_t>{60});
      EXPECT_EQ(call.globals, std::vector<uint8_t>{199});
    } else {
      // Scaled onto the attribute's own range, then overwriting the note.
      EXPECT_EQ(call.attrs, std::vector<int32_t>{787});
    }
    sampler.calls.clear();
  }
}

TEST_F(PlayStep, StepsOutsideTheTrackCountPlayNothing) {
  AssignToSynth();
  m->SetTrackCount(9);
  ticks::Step(*m, 8, 60);
  m->SetTrackCount(8);
  for (int32_t step : {8, 127, 128, -1, 1000}) m->PlayStep(step);
  m->SetTrackCount(-1);
  m->PlayStep(0);
  EXPECT_TRUE(synth->calls.empty());
}

}  // namespace
