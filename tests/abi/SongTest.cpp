// The machine in a song of khost: its message boxes reach the host, and a step it plays lands in a
// built-in machine found through that machine's record.
#include <gtest/gtest.h>

#include "MachineLibrary.h"

namespace abitest {
namespace {

using khost::Machine;
using khost::MessageBoxRecord;
using Bytes = std::vector<std::uint8_t>;

using MachineSongTest = MachineTest;

// Saves of this machine begin with 0x01, so data beginning with 0x02 is refused. The machine is
// still added, with both targets unassigned, and each of those saves as the two bytes 0x01, 0x00.
TEST_F(MachineSongTest, SavedDataOfAnotherVersionRaisesTheErrorBox) {
  khost::MachineOptions options;
  options.savedData = khost::KitImplementation::Framed({0x02, 0x01, 0x00});
  Machine& m = Add("Tessary", options);
  EXPECT_EQ(song.MessageBoxes(), (std::vector<MessageBoxRecord>{{"Error", "Incompatible data"}}));
  EXPECT_EQ(m.SaveMachineData(), (Bytes{0x01, 0x00, 0x01, 0x00}));
}

TEST_F(MachineSongTest, AboutRaisesItsBox) {
  Machine& m = Add("Tessary");
  m.RunCommand(1);
  const auto boxes = song.TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "About");
  // A backward search from position 0 can match only at the very start, so this checks a prefix
  // and leaves the rest of the text free to change.
  EXPECT_EQ(boxes[0].text.rfind("Korvex Tessary v0.0\n", 0), 0u) << boxes[0].text;
  EXPECT_FALSE(boxes[0].dialog);
}

// The menu has command 0, the assignment dialog, and command 1, About, so 2 and -1 are the nearest
// numbers outside it.
TEST_F(MachineSongTest, CommandsOutsideTheMenuRaiseNothing) {
  Machine& m = Add("Tessary");
  m.RunCommand(2);
  m.RunCommand(-1);
  EXPECT_TRUE(song.MessageBoxes().empty());
}

#ifdef _WIN32
// A dialog is recorded as a box with its caption, no text and the dialog flag set, a flag that
// About leaves false.
TEST_F(MachineSongTest, AssignOpensTheDialogWhichTheHostCancels) {
  Machine& m = Add("Tessary");
  m.RunCommand(0);
  EXPECT_EQ(song.MessageBoxes(),
            (std::vector<MessageBoxRecord>{{"Korvex Tessary - Parameter Assignment", "", true}}));
}
#endif

// Saved targets of a song: Synth's global 0 for the note, its track parameter 1 for the velocity.
const Bytes kSavedOnSynth{0x01, 0xFF, 'S', 'y', 'n', 't', 'h', 0x00, 0, 0, 0, 0, 1, 0, 0, 0,  //
                          0x01, 0xFF, 'S', 'y', 'n', 't', 'h', 0x00, 1, 0, 0, 0, 2, 0, 0, 0};

TEST_F(MachineSongTest, LoadedTargetsWaitForWorkToBeginThenResolveAndSaveBackAsLoaded) {
  song.SetSamplesPerTick(1024);
  Machine* synth = song.AddBuiltin(khost::BuiltinSpec::Synth(), "Synth");
  khost::MachineOptions options;
  options.savedData = khost::KitImplementation::Framed(kSavedOnSynth);
  options.tracks = 4;
  Machine& seq = Add("Seq", options);
  // Global 8 arms step 0, and the step's note and velocity arrive in the same tick. Both targets
  // are still pending, so nothing can be sent yet.
  seq.Tick(seq.Frame().Global(8, 0).Track(0, 0, 81).Track(0, 1, 200));
  seq.Tick();
  EXPECT_EQ(seq.SaveMachineData(), kSavedOnSynth) << "pending records save as they were loaded";
  seq.Work(4096);  // the first work call plays nothing, however long
  EXPECT_TRUE(synth->Builtin()->Ticks().empty());
  seq.Tick();  // the first check: both records resolve by name
  // One sample is enough for the armed step and too short to reach the next, so exactly one tick
  // must be logged.
  seq.Work(1);
  const khost::BuiltinMachine& b = *synth->Builtin();
  ASSERT_EQ(b.Ticks().size(), 1u);
  EXPECT_EQ(b.Global(b.Ticks()[0], 0), 81);
  EXPECT_EQ(b.Track(b.Ticks()[0], 0, 1), 199);
  EXPECT_EQ(seq.SaveMachineData(), kSavedOnSynth);
  EXPECT_TRUE(song.MessageBoxes().empty());
}

TEST_F(MachineSongTest, LoadedTargetsNamingAMissingMachineShowTheMessageOncePerRecord) {
  khost::MachineOptions options;
  options.savedData = khost::KitImplementation::Framed(
      {0x01, 0xFF, 'G', 'o', 'n', 'e', 0x00, 0, 0, 0, 0, 1, 0, 0, 0,  //
       0x01, 0xFF, 'G', 'o', 'n', 'e', 0x00, 1, 0, 0, 0, 2, 0, 0, 0});
  Machine& seq = Add("Seq", options);
  seq.Tick();
  seq.Work(256);
  EXPECT_TRUE(song.MessageBoxes().empty()) << "nothing is checked before work has begun";
  // Work has begun, so this tick looks the names up. Each record fails by itself, hence two
  // identical boxes.
  seq.Tick();
  const std::string text =
      "Machine named 'Gone' could not be found.\nHence machine Seq needs reassigning.\nReasons:\n"
      "* the file could be corrupted\n* it is a bug - it happens sometimes :( If you get this "
      "message frequently, please let me know";
  EXPECT_EQ(song.TakeMessageBoxes(),
            (std::vector<MessageBoxRecord>{{"Error", text}, {"Error", text}}));
  // The failed records are unassigned by now, as the save below shows, so another tick has nothing
  // to look up and adds no box to the list just emptied.
  seq.Tick();
  EXPECT_TRUE(song.MessageBoxes().empty());
  EXPECT_EQ(seq.SaveMachineData(), (Bytes{0x01, 0x00, 0x01, 0x00}));
}

// Seq plays into Synth: note target Synth's global 0, velocity target Synth's track parameter 1,
// both resolved by name and playback armed at step 0, which holds note 81 and velocity 200.
class PlayingSongTest : public MachineSongTest {
 protected:
  static constexpr int kSamplesPerStep = 1024;

  void SetUp() override {
    MachineSongTest::SetUp();
    song.SetSamplesPerTick(kSamplesPerStep);
    synth = song.AddBuiltin(khost::BuiltinSpec::Synth(), "Synth");
    khost::MachineOptions options;
    options.savedData = khost::KitImplementation::Framed(
        {0x01, 0xFF, 'S', 'y', 'n', 't', 'h', 0x00, 0, 0, 0, 0, 1, 0, 0, 0,  //
         0x01, 0xFF, 'S', 'y', 'n', 't', 'h', 0x00, 1, 0, 0, 0, 2, 0, 0, 0});
    options.tracks = 4;
    seq = &Add("Seq", options);
    // Globals 0 and 1 at 1 make a step last one tick, which Step() relies on. Global 7 at 128
    // scales velocities by 128 / 128 = 1, and global 8 arms step 0.
    seq->Tick(
        seq->Frame().Global(0, 1).Global(1, 1).Global(7, 128).Global(8, 0).Track(0, 0, 81).Track(
            0, 1, 200));
    seq->Work(256);  // the first work call only starts the clock
    seq->Tick();     // resolves both targets by name
  }

  // One work call in which exactly one step falls due.
  void Step() { seq->Work(kSamplesPerStep); }

  const khost::BuiltinMachine& Target() const { return *synth->Builtin(); }

  Machine* synth = nullptr;
  Machine* seq = nullptr;
};

TEST_F(PlayingSongTest, StepLandsInTheTargetMachineThroughItsRecord) {
  EXPECT_TRUE(Target().Ticks().empty());
  Step();
  const khost::BuiltinMachine& b = Target();
  ASSERT_EQ(b.Ticks().size(), 1u);
  EXPECT_EQ(b.Global(b.Ticks()[0], 0), 81);
  EXPECT_EQ(b.Track(b.Ticks()[0], 0, 0), 0);
  // 200 / 254 as a float falls just short of the true quotient, so multiplied by 254 again it is
  // cut to 199, not 200.
  EXPECT_EQ(b.Track(b.Ticks()[0], 0, 1), 199);
  // Row 1 was sent nothing and stands at the velocity's no-value code, 255. The 0 in row 0 is
  // likewise an empty note, as the note went to the global.
  EXPECT_EQ(b.Track(b.Ticks()[0], 1, 1), 255);
  EXPECT_TRUE(b.CheckGuards().empty());
  EXPECT_TRUE(song.MessageBoxes().empty());
  EXPECT_TRUE(song.Problems().empty());
}

TEST_F(PlayingSongTest, RemovedTargetMachineIsDroppedWithoutAMessage) {
  Step();
  ASSERT_TRUE(song.Remove("Synth"));
  seq->Tick();
  Step();
  Step();
  // The one tick dates from before the removal; the two later steps send nothing. The log is read
  // after Remove, so the machine's object has to outlive it.
  EXPECT_EQ(Target().Ticks().size(), 1u);
  EXPECT_TRUE(Target().CheckGuards().empty());
  EXPECT_TRUE(song.MessageBoxes().empty());
  EXPECT_EQ(seq->SaveMachineData(), (Bytes{0x01, 0x00, 0x01, 0x00}));
  EXPECT_TRUE(song.Problems().empty());
}

// The target was resolved during set-up and is then held as a machine, not as text. Saving writes
// its current name, so both records change to Lead.
TEST_F(PlayingSongTest, RenamedTargetMachineIsFollowedAndSavedUnderItsNewName) {
  ASSERT_TRUE(song.Rename("Synth", "Lead"));
  seq->Tick();
  Step();
  EXPECT_EQ(Target().Ticks().size(), 1u);
  EXPECT_EQ(seq->SaveMachineData(),
            (Bytes{0x01, 0xFF, 'L', 'e', 'a', 'd', 0x00, 0, 0, 0, 0, 1, 0, 0, 0,  //
                   0x01, 0xFF, 'L', 'e', 'a', 'd', 0x00, 1, 0, 0, 0, 2, 0, 0, 0}));
}

// Steps and a save both run while the name is null. The saved bytes are not compared: only intact
// guards and an empty problem list are required.
TEST_F(PlayingSongTest, MachineSurvivesANullNameForItsTarget) {
  synth->AnswerNameAsNull(true);
  seq->Tick();
  Step();
  Step();
  seq->Save();
  EXPECT_TRUE(Target().CheckGuards().empty());
  EXPECT_TRUE(song.Problems().empty());
}

}  // namespace
}  // namespace abitest
