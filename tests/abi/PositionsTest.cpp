// The machine's table positions, called by number: base behaviours, the kit pass-ons, and (on
// 32-bit Windows) that every position takes exactly the arguments the host pushes.
#include <gtest/gtest.h>

#include <functional>

#include "MachineLibrary.h"
#include "StackCheck.h"

namespace abitest {
namespace {

using khost::ExtensionCalls;
using khost::Machine;
using khost::MachineCalls;
using khost::Word;

// Gives each test its own machine with four tracks, already ticked once. Tests that count calls
// must therefore compare with a count taken beforehand, since setting up may have left calls on
// record.
class PositionsTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    khost::MachineOptions options;
    options.tracks = 4;
    machine = song.AddMachine(library, "Tessary", options);
    ASSERT_NE(machine, nullptr);
    machine->Tick();  // the blocks hold values from here on
  }

  // Asks the machine for its extension object on each use, so it may only be called once SetUp has
  // created the machine.
  ExtensionCalls Extension() { return ExtensionCalls(machine->Calls().GetExtension()); }

  Machine* machine = nullptr;
};

// A position whose base behaviour the machine keeps: its result, and that it asks nothing of the
// host or the kit.
struct BaseCase {
  const char* name;
  // Takes both call wrappers, so that one table can hold positions of the machine and of its
  // extension; each row uses one and ignores the other. Every result is brought to a Word for a
  // single comparison.
  std::function<Word(MachineCalls, ExtensionCalls)> call;
  Word expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in its messages, instead
// of the bytes of the struct.
void PrintTo(const BaseCase& c, std::ostream* os) { *os << c.name; }

class BaseBehaviourTest : public PositionsTest, public ::testing::WithParamInterface<BaseCase> {};

TEST_P(BaseBehaviourTest, ResultAndNoCallsOut) {
  const BaseCase& c = GetParam();
  // Fetched before the counts are taken, so that whatever GetExtension does is not charged to the
  // position under test.
  ExtensionCalls ex = Extension();
  const auto hostCalls = machine->Host().TotalCalls();
  const auto kitCalls = machine->Kit().Calls().size();
  EXPECT_EQ(c.call(machine->Calls(), ex), c.expected);
  EXPECT_EQ(machine->Host().TotalCalls(), hostCalls);
  EXPECT_EQ(machine->Kit().Calls().size(), kitCalls);
}

// Brings addresses to the integer type of the recorded arguments and results, so that both compare
// directly; the rows for Mi15 and Miex0 expect a null pointer as 0.
Word Pointer(const void* p) { return reinterpret_cast<Word>(p); }

using M = MachineCalls;
using E = ExtensionCalls;

// The number in a name is the table position. Where a lambda ends in ", 0" the position's result
// is not looked at: the comma operator supplies the 0, and such a row checks only that the call
// returns and that nothing reaches the host or the kit. Mi18 is the one row that expects something
// other than 0.
INSTANTIATE_TEST_SUITE_P(
    Positions, BaseBehaviourTest,
    ::testing::Values(BaseCase{"Mi7", [](M m, E) { return m.ApplyAttributes(), 0; }, 0},
                      BaseCase{"Mi10", [](M m, E) { return m.Position10(7), 0; }, 0},
                      BaseCase{"Mi11", [](M m, E) { return Word{m.Position11(7)}; }, 0},
                      BaseCase{"Mi13", [](M m, E) { return m.Position13(7), 0; }, 0},
                      BaseCase{"Mi15", [](M m, E) { return Pointer(m.Position15()); }, 0},
                      BaseCase{"Mi16", [](M m, E) { return Word{m.Position16(1, 2, 3)}; }, 0},
                      BaseCase{"Mi17", [](M m, E) { return m.Position17(), 0; }, 0},
                      BaseCase{"Mi18", [](M m, E) { return Word{m.Position18(7)}; }, -1},
                      BaseCase{"Mi20", [](M m, E) { return m.Hook20(7), 0; }, 0},
                      BaseCase{"Mi22", [](M m, E) { return Word{m.Hook22(1, 2, 3)}; }, 0},
                      BaseCase{"Miex0", [](M, E e) { return Pointer(e.Position0(7)); }, 0},
                      BaseCase{"Miex1", [](M, E e) { return Word{e.Position1(7)}; }, 0},
                      BaseCase{"Miex2", [](M, E e) { return e.Position2(1, 2), 0; }, 0},
                      BaseCase{"Miex7", [](M, E e) { return e.Position7(1, 2, 3), 0; }, 0},
                      BaseCase{"Miex9", [](M, E e) { return Word{e.Position9(1, 2, 3)}; }, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Extension positions that the kit base passes on: the kit position they reach, with the same
// arguments, and the kit's result handed back.
struct PassOnCase {
  const char* name;
  std::function<khost::WordResult(ExtensionCalls)> call;
  int kitPosition;
  // The arguments the kit must receive, in order. They have to repeat the values written in the
  // row's lambda.
  std::vector<Word> args;
};

void PrintTo(const PassOnCase& c, std::ostream* os) { *os << c.name; }

class PassOnTest : public PositionsTest, public ::testing::WithParamInterface<PassOnCase> {};

TEST_P(PassOnTest, ReachesTheKitWithTheSameArgumentsAndResult) {
  const PassOnCase& c = GetParam();
  // A value unlike 0 and unlike the arguments in the rows, so a position that drops the kit's
  // result or hands back an argument fails.
  machine->Kit().SetPassOnResult(0x13572468);
  const auto before = machine->Kit().Calls().size();
  EXPECT_EQ(c.call(Extension()), 0x13572468u);
  const auto& calls = machine->Kit().Calls();
  // Exactly one more kit call: none would mean the position was not passed on, two that it was
  // passed on twice. It is fatal because the lines below read the last call.
  ASSERT_EQ(calls.size(), before + 1);
  EXPECT_EQ(calls.back().position, c.kitPosition);
  // Compares only the arguments the row lists. The record has room for four words, and what stands
  // in the rest is not checked.
  for (std::size_t i = 0; i < c.args.size(); ++i) EXPECT_EQ(calls.back().args[i], c.args[i]) << i;
}

// The values differ within a row and from row to row, so swapped arguments show up, as does a call
// that lands on another kit position.
INSTANTIATE_TEST_SUITE_P(
    Positions, PassOnTest,
    ::testing::Values(PassOnCase{"Miex3",
                                 [](ExtensionCalls e) { return e.Position3(11, 12); },
                                 khost::kit::kExtension3,
                                 {11, 12}},
                      PassOnCase{"Miex4",
                                 [](ExtensionCalls e) { return e.Position4(21); },
                                 khost::kit::kExtension4,
                                 {21}},
                      PassOnCase{"Miex5",
                                 [](ExtensionCalls e) { return e.Position5(31, 32); },
                                 khost::kit::kExtension5,
                                 {31, 32}},
                      PassOnCase{"Miex8",
                                 [](ExtensionCalls e) { return e.Position8(41, 42); },
                                 khost::kit::kExtension8,
                                 {41, 42}},
                      PassOnCase{"Miex6",
                                 [](ExtensionCalls e) { return e.Position6(51, 52, 53); },
                                 khost::kit::kExtension6,
                                 {51, 52, 53}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PositionsTest, WorkCallsReachTheKitWithTheirArguments) {
  float mono[16] = {};
  float in[16] = {}, out[16] = {};
  khost::OutputStream saved;
  machine->Calls().Work(mono, 16, 2);
  machine->Calls().WorkStereo(Pointer(in), Pointer(out), 16, 3);
  machine->Calls().Save(saved.Raw());
  const auto& calls = machine->Kit().Calls();
  ASSERT_GE(calls.size(), 3u);
  // Counts back from the end because setting up may have recorded kit calls already. The three
  // records must be the last ones and adjacent: a further kit call between or after them would
  // shift this window and fail the checks on position.
  const auto* c = &calls[calls.size() - 3];
  EXPECT_EQ(c[0].position, khost::kit::kWork);
  EXPECT_EQ(c[0].args[0], Pointer(mono));
  EXPECT_EQ(c[0].args[1], 16);
  EXPECT_EQ(c[0].args[2], 2);
  EXPECT_EQ(c[1].position, khost::kit::kWorkStereo);
  EXPECT_EQ(c[1].args, (std::array<Word, 4>{Pointer(in), Pointer(out), 16, 3}));
  EXPECT_EQ(c[2].position, khost::kit::kSave);
  EXPECT_EQ(c[2].args[0], Pointer(saved.Raw()));
}

// Runs two blocks, so an answer or a write that appears only after the first one is caught too;
// the buffer is looked at after both.
TEST_F(PositionsTest, OnSamplesLeavesTheBufferAndAnswersFalse) {
  EXPECT_FALSE(machine->Work(256));
  EXPECT_FALSE(machine->Work(256));
  EXPECT_TRUE(machine->WorkBufferUntouched());
}

#if defined(_WIN32) && defined(__i386__)

// Each position with arguments of the count the host pushes; the callee must pop all of them.
struct PopCase {
  const char* name;
  int position;
  // A function rather than a ready list: the parameter table is built before the tests run, while
  // the arguments are put together inside the test that uses them.
  std::function<std::vector<std::uint32_t>(PositionsTest&)> args;
};

void PrintTo(const PopCase& c, std::ostream* os) { *os << c.name; }

// Narrowing to 32 bits loses nothing here, as this block is compiled only for 32-bit Windows,
// where a pointer has that size.
std::uint32_t U(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<Word>(p)); }

// These live at namespace scope because the argument functions return only addresses: a buffer
// local to such a function would be gone before the call is made.
float gBuffer[64];
float gBuffer2[64];
khost::OutputStream gOut;

class StackPopTest : public PositionsTest, public ::testing::WithParamInterface<PopCase> {};

TEST_P(StackPopTest, CalleePopsExactlyItsArguments) {
  const PopCase& c = GetParam();
  const std::vector<std::uint32_t> args = c.args(*this);
  const CountedResult r = CountedCall(machine->Interface(), c.position, args);
  // Each argument takes 4 bytes on the stack, so three arguments must give 12 and none must give
  // 0. The object itself is not in the list and does not count. A callee that popped another
  // amount would leave its caller's stack pointer wrong after the call.
  EXPECT_EQ(r.popped, static_cast<int>(4 * args.size()));
}

using A = std::vector<std::uint32_t>;
// Shared lists for positions where only the number of arguments matters to the check.
auto None = [](PositionsTest&) { return A{}; };
auto One = [](PositionsTest&) { return A{7}; };
auto Three = [](PositionsTest&) { return A{1, 2, 3}; };

// Covers positions 2 to 22 and 24; the ones that start or end a machine's life are left to the
// next test. RunCommand gets index 2, which is neither menu entry, because 0 or 1 would open a
// window and hold the test until someone closed it. GoogleTest builds a new fixture for each row,
// so StopPlayback or SetTrackCount cannot affect another row.
INSTANTIATE_TEST_SUITE_P(
    Positions, StackPopTest,
    ::testing::Values(PopCase{"ProcessTick", 2, None},
                      PopCase{"Work", 3,
                              [](PositionsTest&) {
                                return A{U(gBuffer), 64, 2};
                              }},
                      PopCase{"WorkStereo", 4,
                              [](PositionsTest&) {
                                return A{U(gBuffer), U(gBuffer2), 64, 2};
                              }},
                      PopCase{"StopPlayback", 5, None},
                      PopCase{"Save", 6, [](PositionsTest&) { return A{U(gOut.Raw())}; }},
                      PopCase{"ApplyAttributes", 7, None},
                      PopCase{"RunCommandOutOfRange", 8, [](PositionsTest&) { return A{2}; }},
                      PopCase{"SetTrackCount", 9, [](PositionsTest&) { return A{4}; }},
                      PopCase{"Position10", 10, One}, PopCase{"Position11", 11, One},
                      PopCase{"MidiNoteIn", 12,
                              [](PositionsTest&) {
                                return A{0, 60, 0};
                              }},
                      PopCase{"Position13", 13, One},
                      PopCase{"TextForValue", 14,
                              [](PositionsTest&) {
                                return A{0, 3};
                              }},
                      PopCase{"Position15", 15, None}, PopCase{"Position16", 16, Three},
                      PopCase{"Position17", 17, None}, PopCase{"Position18", 18, One},
                      PopCase{"GetExtension", 19, None}, PopCase{"Hook20", 20, One},
                      PopCase{"OnSamples", 21,
                              [](PositionsTest&) {
                                return A{U(gBuffer), 64, 2};
                              }},
                      PopCase{"Hook22", 22, Three},
                      PopCase{"OnSave", 24, [](PositionsTest&) { return A{U(gOut.Raw())}; }}),
    [](const auto& info) { return std::string(info.param.name); });

// The positions that start and end a machine's life, each on a machine of its own.
TEST_F(PositionsTest, LifePositionsPopTheirOneArgument) {
  void* fresh = library->CreateMachine();
  ASSERT_NE(fresh, nullptr);
  // The counted call is itself the destruction, so fresh must not be used or destroyed again
  // afterwards.
  EXPECT_EQ(CountedCall(fresh, khost::mi::kDestroy, {1}).popped, 4);

  // The options are given by place, so this line depends on the order of the members of
  // MachineOptions.
  Machine* uninitialised = song.AddMachine(library, "Late", {std::nullopt, {}, false, 0});
  ASSERT_NE(uninitialised, nullptr);
  EXPECT_EQ(CountedCall(uninitialised->Interface(), khost::mi::kInitialise, {0}).popped, 4);

  // OnInitialise outside the kit's Initialise builds the target records a second time; this
  // machine is only for the count.
  Machine* again = song.AddMachine(library, "Again");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(CountedCall(again->Interface(), khost::mi::kOnInitialise, {0}).popped, 4);
}

TEST_F(PositionsTest, ExtensionPositionsPopTheirArguments) {
  // The calls below go through the extension object's own table, whose numbering is separate from
  // the machine's: position 2 here takes two arguments, while the machine's position 2 takes none.
  void* ex = machine->Calls().GetExtension();
  // The number of values in each row is what is tested, and it matches the calls made through
  // ExtensionCalls in the tables above.
  const std::pair<int, A> cases[] = {{0, {7}},    {1, {7}},      {2, {1, 2}},    {3, {1, 2}},
                                     {4, {1}},    {5, {1, 2}},   {6, {1, 2, 3}}, {7, {1, 2, 3}},
                                     {8, {1, 2}}, {9, {1, 2, 3}}};
  // All positions share one test, so the message names the position, and a mismatch does not stop
  // the remaining ones from being tried.
  for (const auto& [position, args] : cases)
    EXPECT_EQ(CountedCall(ex, position, args).popped, static_cast<int>(4 * args.size()))
        << "extension position " << position;
}

#endif

}  // namespace
}  // namespace abitest
