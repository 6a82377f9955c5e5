// Assign steps through the machine's own dialog: the real one on Windows, worked from another
// thread, and the stand-in's natively. What a step changes is read back from the machine's saved
// data, the form in which its targets leave it.
#include <gtest/gtest.h>

#include "khost/Song.h"
#include "play/AssignStep.h"
#include "tessary/Tessary.h"

namespace khost {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Button = AssignChoice::Button;

// The saved form of one target: version 1, then unassigned, or the machine's name, index, kind.
Bytes Target(const std::string& machine = "", std::uint8_t index = 0, std::uint8_t kind = 0) {
  // An unassigned target is two bytes, with neither name, index nor kind after them.
  if (machine.empty()) return {0x01, 0x00};
  Bytes b{0x01, 0xFF};
  b.insert(b.end(), machine.begin(), machine.end());
  // The name's NUL, then index and kind as four bytes each, lowest byte first. Target("Synth", 1,
  // 2) is 01 FF, "Synth", 00, 01 00 00 00, 02 00 00 00: 16 bytes in all.
  b.insert(b.end(), {0x00, index, 0, 0, 0, kind, 0, 0, 0});
  return b;
}

// The note's target comes first and the velocity's follows directly; swapping them would make
// every assigned case fail.
Bytes Targets(const Bytes& note, const Bytes& velocity) {
  Bytes b = note;
  b.insert(b.end(), velocity.begin(), velocity.end());
  return b;
}

// A note or velocity of nullopt leaves the dialog's selection as it is, an empty string clears it,
// and other text picks the entry that begins with it. An empty machine name leaves the machine box
// alone.
AssignChoice Choice(std::string machine, std::optional<std::string> note,
                    std::optional<std::string> velocity, Button button) {
  AssignChoice c;
  c.machine = std::move(machine);
  c.note = std::move(note);
  c.velocity = std::move(velocity);
  c.button = button;
  return c;
}

struct StepCase {
  const char* name;
  AssignChoice choice;
  Bytes saved;         // afterwards
  AssignOutcome seen;  // what the dialog showed and what stood chosen at the button
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

// The info text is that of a Seq with nothing assigned; a test that starts from an assignment has
// to replace it.
AssignOutcome Seen(std::string machine, std::string note, std::string velocity,
                   std::vector<std::string> misses = {}) {
  AssignOutcome o;
  o.shown = true;
  o.info = "Seq\nCurrent assign: None";
  o.machine = std::move(machine);
  o.note = std::move(note);
  o.velocity = std::move(velocity);
  o.misses = std::move(misses);
  return o;
}

class AssignStepTest : public ::testing::TestWithParam<StepCase> {
 protected:
  void SetUp() override {
    std::string error;
    library = Library::Open(BesideExecutable(tessary::LibraryFile()), error);
    // A failed assertion in SetUp keeps the test body from running, so seq is not used while null.
    ASSERT_TRUE(library) << error;
    // The two machines the dialog can offer as targets. Seq is in the song as well, but its own
    // dialog leaves it out.
    song.AddBuiltin(BuiltinSpec::Synth(), "Synth");
    song.AddBuiltin(BuiltinSpec::OddWord(), "OddWord");
    MachineOptions options;
    options.tracks = 1;
    seq = song.AddMachine(library, "Seq", options);
    ASSERT_NE(seq, nullptr);
  }

  AssignOutcome Step(const AssignChoice& choice) { return RunAssignStep(*seq, *library, choice); }

  // Declared before song, so the opened library is released only after the fixture's song is gone.
  std::shared_ptr<Library> library;
  Song song;
  Machine* seq = nullptr;
};

// Compares field by field, so that a failure names the part of the dialog that differs.
void ExpectSeen(const AssignOutcome& got, const AssignOutcome& want) {
  EXPECT_TRUE(got.shown);
  EXPECT_EQ(got.info, want.info);
  EXPECT_EQ(got.machine, want.machine);
  EXPECT_EQ(got.note, want.note);
  EXPECT_EQ(got.velocity, want.velocity);
  EXPECT_EQ(got.misses, want.misses);
}

TEST_P(AssignStepTest, OnANewMachine) {
  const StepCase& c = GetParam();
  ExpectSeen(Step(c.choice), c.seen);
  // Cancel and close have to be checked here: the dialog shows the same selections as for OK, and
  // only the saved data tells them apart.
  EXPECT_EQ(seq->SaveMachineData(), c.saved);
  EXPECT_TRUE(song.MessageBoxes().empty()) << "the dialog is worked, never left to the watcher";
}

const Bytes kNone = Targets(Target(), Target());

// Entries marked [G] are saved with kind 1 and those marked [T] with kind 2. A miss does not stop
// the step: with "[G] 7" missing, OK still assigns the velocity. With no machine chosen neither
// list has a matching entry, so both are reported. The Seq case asks for no note or velocity, so
// only the machine is missed.
INSTANTIATE_TEST_SUITE_P(
    Cases, AssignStepTest,
    ::testing::Values(
        StepCase{"OkAssignsBoth", Choice("Synth", "[G] 0", "[T] 1", Button::kOk),
                 Targets(Target("Synth", 0, 1), Target("Synth", 1, 2)),
                 Seen("Synth", "[G] 0: Note", "[T] 1: Velocity")},
        StepCase{"EntriesAreFoundByTheirBeginningLetterCaseAside",
                 Choice("oddword", "[t] 0: n", "[G] 1", Button::kOk),
                 Targets(Target("OddWord", 0, 2), Target("OddWord", 1, 1)),
                 Seen("OddWord", "[T] 0: Note", "[G] 1: Cutoff")},
        StepCase{"CancelChangesNothing", Choice("Synth", "[G] 0", "[T] 1", Button::kCancel), kNone,
                 Seen("Synth", "[G] 0: Note", "[T] 1: Velocity")},
        StepCase{"ClosingChangesNothing", Choice("Synth", "[G] 0", "[T] 1", Button::kClose), kNone,
                 Seen("Synth", "[G] 0: Note", "[T] 1: Velocity")},
        StepCase{"AnEntryTheListLacksLeavesItsTargetUnassigned",
                 Choice("Synth", "[G] 7", "[T] 1", Button::kOk),
                 Targets(Target(), Target("Synth", 1, 2)),
                 Seen("Synth", "", "[T] 1: Velocity", {"no note entry begins with \"[G] 7\""})},
        StepCase{"OkWithNoMachineChosenChangesNothing", Choice("", "[G] 0", "[T] 1", Button::kOk),
                 kNone,
                 Seen("", "", "",
                      {"no note entry begins with \"[G] 0\"",
                       "no velocity entry begins with \"[T] 1\""})},
        StepCase{"TheOwnMachineIsNotOffered",
                 Choice("Seq", std::nullopt, std::nullopt, Button::kOk), kNone,
                 Seen("", "", "", {"no machine \"Seq\" in the machine box"})}),
    [](const auto& info) { return std::string(info.param.name); });

// Four dialogs on the same machine, each opening on what the one before left: assign, cancel on
// another machine, OK without touching anything, then OK with the velocity cleared.
TEST_F(AssignStepTest, TheNextDialogShowsTheAssignmentAndCancelKeepsIt) {
  Step(Choice("Synth", "[G] 0", "[T] 1", Button::kOk));
  const Bytes assigned = seq->SaveMachineData();
  const std::string info = "Seq\nCurrent assign: Machine 'Synth',\n Note->Note, Vel->Velocity";
  AssignOutcome other = Seen("OddWord", "[T] 0: Note", "[G] 2: Mute");
  // The info describes the assignment in force when the dialog opened, not the selections then
  // made in it, so it still names Synth while OddWord is chosen.
  other.info = info;
  ExpectSeen(Step(Choice("OddWord", "[T] 0", "[G] 2", Button::kCancel)), other);
  EXPECT_EQ(seq->SaveMachineData(), assigned);
  // Had the cancelled choice been kept, this dialog would open on OddWord.
  AssignOutcome want = Seen("Synth", "[G] 0: Note", "[T] 1: Velocity");
  want.info = info;
  ExpectSeen(Step(Choice("", std::nullopt, std::nullopt, Button::kOk)), want);
  EXPECT_EQ(seq->SaveMachineData(), assigned) << "OK on the selections it opened with";
  // The empty string clears the velocity alone: its target goes back to two bytes while the note's
  // stays assigned to Synth.
  want.velocity = "";
  ExpectSeen(Step(Choice("", std::nullopt, "", Button::kOk)), want);
  EXPECT_EQ(seq->SaveMachineData(), Targets(Target("Synth", 0, 1), Target()));
}

}  // namespace
}  // namespace khost
