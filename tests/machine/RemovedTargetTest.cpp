// A target machine the host removes and cleans up between ticks: its record's interface word is
// cleared and neither its description nor its name is given any more. Until the next tick lets
// the target go, steps write nothing into it, its texts are none and the dialog shows no label of
// it; the other target plays on.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/standin/MemoryDialog.h"
#include "support/MessageWatcher.h"
#include "support/PlaybackSong.h"
#include "ui/AssignDialog.h"

namespace {

constexpr uint8_t kPattern = 0x77;

struct Case {
  const char* what;
  const char* noteOn;  // the note target's machine (track Note), and the velocity target's
  const char* velOn;   // (track Velocity): "Synth" is removed, "Other" stays
  const char* infoBeforeTheTick;
  const char* infoAfterIt;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class RemovedTarget : public playback::PlaybackSong, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    PlaybackSong::SetUp();
    other = &host.Add("Other", fake::SynthDescription());
  }

  std::string Info() {
    MemoryDialog d;
    InitAssignDialog(d, *m);
    // Nothing of the removed machine is offered or selected.
    EXPECT_EQ(d.FindMachineExact("Synth"), -1);
    return d.InfoText();
  }

  // The step due now plays: what the other machine gets, and that the removed one gets nothing.
  void StepPlays(int32_t step) {
    Work(1);
    EXPECT_TRUE(synth->calls.empty());
    EXPECT_EQ(synth->tracks.Snapshot(), std::vector<uint8_t>(synth->tracks.size(), kPattern));
    EXPECT_EQ(synth->globals.Snapshot(), std::vector<uint8_t>(synth->globals.size(), kPattern));
    EXPECT_TRUE(synth->GuardsIntact());
    ASSERT_EQ(other->calls.size(), NoteRemoved() && VelRemoved() ? 0u : 1u);
    if (!NoteRemoved()) {
      EXPECT_EQ(other->calls[0].tracks[0], playback::kFirstNote + step);
    }
    if (!VelRemoved()) {
      EXPECT_EQ(other->calls[0].tracks[1], 254);
    }
    other->calls.clear();
  }

  // The texts of a target on the removed machine are none, and it is asked for nothing.
  void TextsOfTheRemovedAreNone() {
    EXPECT_EQ(m->TextForValue(ppNote, 60) == nullptr, NoteRemoved());
    EXPECT_EQ(m->TextForValue(ppVelocity, 200) == nullptr, VelRemoved());
    EXPECT_TRUE(synth->textRequests.empty());
  }

  static bool NoteRemoved() { return std::string(GetParam().noteOn) == "Synth"; }
  static bool VelRemoved() { return std::string(GetParam().velOn) == "Synth"; }

  support::MessageWatcher messages;
  fake::TestMachine* other = nullptr;
};

TEST_P(RemovedTarget, NothingReachesItAndTheNextTickLetsItGoQuietly) {
  const Case& c = GetParam();
  m->noteTarget->Assign(c.noteOn, tkTrack, 0);
  m->velTarget->Assign(c.velOn, tkTrack, 1);
  Trigger(0, 10);
  host.RemoveAndClean("Synth");
  synth->Fill(kPattern);

  // Before the next tick the records still name the removed machine.
  ASSERT_TRUE(m->noteTarget->Usable() && m->velTarget->Usable());
  StepPlays(0);
  TextsOfTheRemovedAreNone();
  EXPECT_EQ(Info(), c.infoBeforeTheTick);

  Trigger(1, 10);
  EXPECT_EQ(m->noteTarget->assigned, !NoteRemoved());
  EXPECT_EQ(m->velTarget->assigned, !VelRemoved());
  EXPECT_TRUE(messages.Shown().empty());
  StepPlays(1);
  TextsOfTheRemovedAreNone();
  EXPECT_EQ(Info(), c.infoAfterIt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemovedTarget,
    ::testing::Values(Case{"Both", "Synth", "Synth",
                           "Seq\nCurrent assign: Machine '',\n Note->, Vel->",
                           "Seq\nCurrent assign: None"},
                      Case{"Note", "Synth", "Other",
                           "Seq\nCurrent assign: Machine '',\n Note->, Vel->Velocity",
                           "Seq\nCurrent assign: Machine 'Other',\n No note assign, Vel->Velocity"},
                      Case{"Velocity", "Other", "Synth",
                           "Seq\nCurrent assign: Machine 'Other',\n Note->Note, Vel->",
                           "Seq\nCurrent assign: Machine 'Other',\n Note->Note, No vel assign"}),
    [](const auto& info) { return std::string(info.param.what) + "OnTheRemovedMachine"; });

}  // namespace
