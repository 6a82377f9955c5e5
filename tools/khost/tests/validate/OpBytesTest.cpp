// Operations as bytes, the fuzzer's input and --sequence's: what the battery draws comes back from
// its bytes, and any bytes at all decode to operations the battery can run and print.
#include <gtest/gtest.h>

#include <array>

#include "khost/Library.h"
#include "tessary/Tessary.h"
#include "validate/Rng.h"
#include "validate/world/Ops.h"
#include "validate/world/Targets.h"

namespace validatetest {
namespace {

using khost::validate::DecodeOps;
using khost::validate::EncodeOps;
using khost::validate::FormatOp;
using khost::validate::Op;
namespace op = khost::validate::op;

// Opens the real library once, on the first call, and keeps its description for every test here. A
// library that cannot be opened gives an empty description instead of a null dereference, and the
// first assertion of DrawnSequencesComeBackFromTheirBytes turns that into a failure.
const khost::MachineDesc& Desc() {
  // The static holds its own MachineDesc by value, because the handle `lib` is local to the
  // initialiser and ends with it.
  static const khost::MachineDesc desc = [] {
    std::string error;
    auto lib = khost::Library::Open(khost::BesideExecutable(khost::tessary::LibraryFile()), error);
    return lib ? lib->Description() : khost::MachineDesc{};
  }();
  return desc;
}

// Round trip over long drawn sequences: GenerateOps draws, EncodeOps writes, DecodeOps reads back.
// The seeds are fixed, so a failure repeats with the same operations.
TEST(OpBytesTest, DrawnSequencesComeBackFromTheirBytes) {
  ASSERT_FALSE(Desc().globals.empty());
  for (std::uint32_t seed : {1u, 2u, 77u}) {
    const std::vector<Op> ops = khost::validate::GenerateOps(seed, 1000, Desc());
    // Decoding needs the description as well as the bytes: an encoded tick holds its values but
    // neither its number of globals nor its row width.
    const std::vector<Op> back = DecodeOps(EncodeOps(ops), Desc());
    // Sizes must agree before the loop, which indexes `back` by positions of `ops`.
    ASSERT_EQ(back.size(), ops.size()) << "seed " << seed;
    // Stops at the first difference: one misread length shifts all that follows, so later
    // mismatches would say nothing new.
    for (std::size_t i = 0; i < ops.size(); ++i)
      ASSERT_TRUE(back[i] == ops[i]) << "seed " << seed << ", operation " << i << ": "
                                     << FormatOp(ops[i]) << "\ncame back as " << FormatOp(back[i]);
  }
}

// Input for the decoder alone. These bytes need not be what the encoder would write, so short and
// out-of-range input can be given here, which a round trip does not produce.
struct ByteCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  // Compared as text, so a field that FormatOp leaves out is not checked by these cases.
  std::vector<std::string> ops;  // as FormatOp prints them
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the struct as raw bytes.
void PrintTo(const ByteCase& c, std::ostream* os) { *os << c.name; }

class DecodeTest : public ::testing::TestWithParam<ByteCase> {};

TEST_P(DecodeTest, GivesTheseOperations) {
  std::vector<std::string> got;
  for (const Op& op : DecodeOps(GetParam().bytes, Desc())) got.push_back(FormatOp(op));
  EXPECT_EQ(got, GetParam().ops);
}

// Name byte n is the nth name of the battery's songs: its targets, then Seq0 to Seq3.
std::uint8_t Seq(int i) {
  // The KindCase bytes below spell the same names as literals, 0x11 for Seq0 up to 0x14 for Seq3,
  // which holds while there are 17 presets. Adding a preset moves the cases that use Seq() along,
  // but those literals must then be changed by hand.
  return static_cast<std::uint8_t>(khost::validate::TargetPresets().size() + i);
}

// Numbers take one byte when small, with the sign in the lowest bit: 128 is 64, 1 is -1. 0xF8
// announces one plain byte (200 stays 200), 0xF9 two and 0xFA four, lowest byte first, so 00 00 00
// 80 is the smallest 32-bit integer. In the wrapped case 7 + 18 = 25 comes back to kind 7, work,
// and its absent length reads as 0. In the last case 0xFD 0x01 asks for rounding mode -1, which
// wraps to 3, downward.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeTest,
    ::testing::Values(
        ByteCase{"Nothing", {}, {}},
        ByteCase{"WorkOfSmallAndWholeNumbers",
                 {7, Seq(0), 128, 7, Seq(1), 0xF8, 200, 7, Seq(1), 0xFA, 0x00, 0x00, 0x00, 0x80},
                 {"work \"Seq0\" 64 samples", "work \"Seq1\" 200 samples",
                  "work \"Seq1\" -2147483648 samples"}},
        ByteCase{
            "KindsWrapAndReadsPastTheEndAreZeros", {7 + 18, Seq(0)}, {"work \"Seq0\" 0 samples"}},
        ByteCase{
            "ANameSpeltOut", {3, Seq(0), 0xFF, 6, 'Q', 'u', 'i'}, {"rename \"Seq0\" to \"Qui\""}},
        ByteCase{"ABuiltInByAnyIndex",
                 {1, 0, 0xFA, 0xFF, 0xFF, 0xFF, 0xFF},
                 {"add the built-in \"Overlongoooo...\" (200 characters) as \"Synth\""}},
        // Codes beyond a choice's: reads past the end give zeros, CurrentMachine answers the
        // record, the rounding mode wraps, a call or action out of range clears the call back, an
        // entry without its index is none, and a flag is on at 1 alone.
        ByteCase{
            "CodesBeyondTheirChoices",
            {0x00, Seq(0), 0x0E, 0x00, 0x00, 0x12, 0x02, 0x02, 0xFD, 0x01, 0x10,
             0x00, 0x00,   0x0A, 0x12, 0x02, 0x00, 0x10, 0x00, 0x00, 0x00, 0x0E,
             0x02, 0x08,   0x02, 0x00, 0x00, 0x8E, 0x04, 0x00, 0x04},
            {"add \"Seq0\" with saved data [02]", "from now on the audio thread rounds downward",
             "target \"Synth\" calls back from its ? (1 times): ?",
             "target \"Synth\" calls back from its ProcessTick (1 times): assign dialog, "
             "machine \"Synth\", note none, velocity none, OK",
             "answer the name of \"Synth\""}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each kind with its fields: the bytes it encodes to, which decode back to it, and its text.
struct KindCase {
  const char* name;
  // Compared whole with ==, so it can catch a lost field that the text does not show.
  Op op;
  // Written out literally, so a change made to the encoder and the decoder in step, which a round
  // trip would not notice, still fails here. Stored sequences depend on these bytes keeping their
  // meaning.
  std::vector<std::uint8_t> bytes;
  const char* text;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class KindTest : public ::testing::TestWithParam<KindCase> {};

// Checks three directions on one operation: to bytes, to text, and from bytes back to the
// operation. Decoding starts from the expected bytes and not from the encoder's result, so an
// encoder fault does not hide or cause a decoder one.
TEST_P(KindTest, EncodesDecodesAndPrints) {
  const KindCase& c = GetParam();
  EXPECT_EQ(EncodeOps({c.op}), c.bytes);
  EXPECT_EQ(FormatOp(c.op), c.text);
  const std::vector<Op> back = DecodeOps(c.bytes, Desc());
  // Must stop the test on a wrong count, since back[0] is read next.
  ASSERT_EQ(back.size(), 1u);
  EXPECT_TRUE(back[0] == c.op) << FormatOp(back[0]);
}

// The parameters are not in byte order. An add is encoded as kind, name, past-end code, tracks,
// fresh flag, CurrentMachine code, data length, data. AddSavedFF shows it: after name 0x12 come
// 0x04 (code 2), 0x00 tracks, 0x00 not fresh, 0x02 (code 1, null), 0x06 (three bytes) and the
// bytes 02 00 41 as they are.
op::Add Added(const char* machine, bool fresh, std::vector<std::uint8_t> data, khost::EndOfData end,
              std::int32_t tracks, khost::CurrentAnswer current) {
  op::Add o;
  o.machine = machine;
  o.fresh = fresh;
  o.savedData = std::move(data);
  o.pastEnd = end;
  o.tracks = tracks;
  o.current = current;
  return o;
}

// The machine's description: nine globals, rows of two; the last row is cut short.
op::Tick CutRow() {
  op::Tick o;
  o.machine = "Seq0";
  o.samplesPerTick = 1000;
  o.globals = 9;
  o.trackParams = 2;
  // Fourteen values are nine globals, 0 to 24, and five left for rows of two: 27 30, 33 36, and 39
  // alone. The encoder writes the count 14 as 0x1C, then each value doubled, ending in 0x4E for
  // 39.
  for (std::int32_t i = 0; i < 14; ++i) o.values.push_back(3 * i);
  return o;
}

// The bytes hold both names first, the target's and the choice's, then call, action, times, and a
// counted list of numbers. The list is the three arguments, followed in the assign case by the
// note and velocity pairs: CallbackMidi has the count 0x06 for 3, CallbackAssign 0x0E for 7. A
// choice left at its default is written with the name byte 0x17, the empty name.
op::Callback CallingBack(const char* machine, khost::BuiltinMachine::CallKind from,
                         khost::validate::Callback::Action action, std::int32_t times,
                         std::array<std::int32_t, 3> args, op::Choice choice = {}) {
  op::Callback o;
  o.machine = machine;
  o.from = from;
  o.action = action;
  o.times = times;
  o.args = args;
  o.choice = std::move(choice);
  return o;
}

using End = khost::EndOfData;
using Current = khost::CurrentAnswer;
using From = khost::BuiltinMachine::CallKind;
using Action = khost::validate::Callback::Action;
using khost::validate::Rounding;

// Counts are of numbers, not of groups: Storm writes 0x08, four numbers, for its two pairs.
// Letters are numbers too, so 'G' (71) becomes 0x8E. AssignOK gives its velocity an index 7
// without a letter: it prints as none, yet the 7 is encoded as 0x0E and must come back. 0xFF has
// two meanings by position: as a kind it is BoxAssign, as a name byte it says that a length and
// the letters follow, as in Rename, where 0x10 means eight letters.
INSTANTIATE_TEST_SUITE_P(
    Kinds, KindTest,
    ::testing::Values(
        KindCase{"AddNew",
                 Added("Seq0", true, {}, End::kZeroFill, 4, Current::kOwnRecord),
                 {0x00, 0x11, 0x00, 0x08, 0x02, 0x00, 0x00},
                 "add \"Seq0\" as a new machine, 4 tracks"},
        KindCase{"AddSavedFF",
                 Added("Seq1", false, {2, 0, 0x41}, End::kFillFF, 0, Current::kNull),
                 {0x00, 0x12, 0x04, 0x00, 0x00, 0x02, 0x06, 0x02, 0x00, 0x41},
                 "add \"Seq1\" with saved data [02 00 41] (reads past the end give 0xFF), "
                 "CurrentMachine answering null"},
        KindCase{"AddSavedCD",
                 Added("Seq2", false, {2}, End::kFillCD, 1, Current::kForeignRecord),
                 {0x00, 0x13, 0x06, 0x02, 0x00, 0x04, 0x02, 0x02},
                 "add \"Seq2\" with saved data [02] (reads past the end give 0xCD), 1 track, "
                 "CurrentMachine answering a record without its pointer"},
        KindCase{"AddSavedUntouched",
                 Added("Seq3", false, {}, End::kLeaveUntouched, 0, Current::kOwnRecord),
                 {0x00, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00},
                 "add \"Seq3\" with saved data [] (reads past the end leave the destination "
                 "alone)"},
        KindCase{"AddTarget",
                 op::AddTarget{"Renamed0", 1},
                 {0x01, 0x18, 0x02},
                 "add the built-in \"OddWord\" as \"Renamed0\""},
        KindCase{"RemoveAndCleanUp",
                 op::Remove{"Synth", true},
                 {0x02, 0x00, 0x02},
                 "remove \"Synth\" and clean up after it"},
        KindCase{"Remove", op::Remove{"Seq1", false}, {0x02, 0x12, 0x00}, "remove \"Seq1\""},
        KindCase{"Rename",
                 op::Rename{"Seq0", "Odd name"},
                 {0x03, 0x11, 0xFF, 0x10, 0x4F, 0x64, 0x64, 0x20, 0x6E, 0x61, 0x6D, 0x65},
                 "rename \"Seq0\" to \"Odd name\""},
        KindCase{"NullName",
                 op::NullName{"Synth", true},
                 {0x04, 0x00, 0x02},
                 "answer null for the name of \"Synth\""},
        KindCase{"Tracks", op::Tracks{"Seq0", -1}, {0x05, 0x11, 0x01}, "tracks \"Seq0\" -1"},
        KindCase{"TickWithACutRow",
                 CutRow(),
                 {0x06, 0x11, 0xF9, 0xE8, 0x03, 0x1C, 0x00, 0x06, 0x0C, 0x12,
                  0x18, 0x1E, 0x24, 0x2A, 0x30, 0x36, 0x3C, 0x42, 0x48, 0x4E},
                 "tick \"Seq0\" at 1000 samples a tick: globals 0 3 6 9 12 15 18 21 24; rows 27 "
                 "30, 33 36, 39"},
        KindCase{"Work",
                 op::Work{"Seq1", 1 << 20},
                 {0x07, 0x12, 0xFA, 0x00, 0x00, 0x10, 0x00},
                 "work \"Seq1\" 1048576 samples"},
        KindCase{"Midi",
                 op::Midi{"Seq0", 15, 60, 127},
                 {0x08, 0x11, 0x1E, 0x78, 0xF8, 0x7F},
                 "midi \"Seq0\" channel 15 note 60 velocity 127"},
        KindCase{
            "Channel", op::Channel{"Seq0", 2}, {0x09, 0x11, 0x04}, "attribute 0 of \"Seq0\" = 2"},
        KindCase{"Stop", op::Stop{"Seq2"}, {0x0A, 0x13}, "stop \"Seq2\""},
        KindCase{"Text",
                 op::Text{"Seq0", 9, -81},
                 {0x0B, 0x11, 0x12, 0xA1},
                 "text \"Seq0\" parameter 9 value -81"},
        KindCase{"Command", op::Command{"Seq0", 1}, {0x0C, 0x11, 0x02}, "command \"Seq0\" 1"},
        KindCase{"AssignOK",
                 op::Assign{"Seq0", {"Synth", {'G', 0}, {0, 7}}, true},
                 {0x0D, 0x11, 0x00, 0x02, 0x08, 0x8E, 0x00, 0x00, 0x0E},
                 "assign dialog of \"Seq0\": machine \"Synth\", note \"[G] 0:\", velocity none, "
                 "OK"},
        KindCase{"AssignCancel",
                 op::Assign{"Seq1", {"Seq0", {'T', 299}, {'A', 1}}, false},
                 {0x0D, 0x12, 0x11, 0x00, 0x08, 0xA8, 0xF9, 0x2B, 0x01, 0x82, 0x02},
                 "assign dialog of \"Seq1\": machine \"Seq0\", note \"[T] 299:\", velocity "
                 "\"[A] 1:\", Cancel"},
        KindCase{"SaveLoad",
                 op::SaveLoad{"Seq3"},
                 {0x0E, 0x14},
                 "save \"Seq3\" and load the bytes into a new machine"},
        KindCase{"Storm",
                 op::Storm{"Seq0", 13446, {{49, 4}, {255, 50}}},
                 {0x0F, 0x11, 0xF9, 0x86, 0x34, 0x08, 0x62, 0x08, 0xF8, 0xFF, 0x64},
                 "trigger storm on \"Seq0\" at 13446 samples a tick: 49/4 255/50"},
        KindCase{"CallbackMidi",
                 CallingBack("Attrs", From::kApplyAttributes, Action::kMidi, 3, {0, 60, 100}),
                 {0x10, 0x02, 0x17, 0x02, 0x04, 0x06, 0x06, 0x00, 0x78, 0xC8},
                 "target \"Attrs\" calls back from its ApplyAttributes (3 times): midi channel 0 "
                 "note 60 velocity 100"},
        KindCase{
            "CallbackAssign",
            CallingBack("Synth", From::kProcessTick, Action::kAssign, 2, {1, 0, 0},
                        {"OddWord", {'G', 0}, {'T', 1}}),
            {0x10, 0x00, 0x01, 0x00, 0x0E, 0x04, 0x0E, 0x02, 0x00, 0x00, 0x8E, 0x00, 0xA8, 0x02},
            "target \"Synth\" calls back from its ProcessTick (2 times): assign dialog, "
            "machine \"OddWord\", note \"[G] 0:\", velocity \"[T] 1:\", OK"},
        KindCase{"CallbackAbout",
                 CallingBack("Synth", From::kTextForValue, Action::kAbout, 1, {0, 0, 0}),
                 {0x10, 0x00, 0x17, 0x04, 0x10, 0x02, 0x06, 0x00, 0x00, 0x00},
                 "target \"Synth\" calls back from its TextForValue (1 times): command 1"},
        KindCase{"Replace",
                 op::Replace{"Attrs", 999},
                 {0x11, 0x02, 0xF9, 0xE7, 0x03},
                 "replace the description of \"Attrs\" (generation 999) and free the old one"},
        KindCase{"RoundingToNearest",
                 op::AudioRounding{Rounding::kNearest},
                 {0xFD, 0x00},
                 "from now on the audio thread rounds to nearest"},
        KindCase{"RoundingTowardZero",
                 op::AudioRounding{Rounding::kTowardZero},
                 {0xFD, 0x02},
                 "from now on the audio thread rounds toward zero"},
        KindCase{"RoundingUpward",
                 op::AudioRounding{Rounding::kUpward},
                 {0xFD, 0x04},
                 "from now on the audio thread rounds upward"},
        KindCase{"RoundingDownward",
                 op::AudioRounding{Rounding::kDownward},
                 {0xFD, 0x06},
                 "from now on the audio thread rounds downward"},
        KindCase{"AskersOn",
                 op::Askers{true},
                 {0xFE, 0x02},
                 "from now on two more threads ask texts and saves during every call"},
        KindCase{"AskersOff", op::Askers{false}, {0xFE, 0x00}, "no more threads ask"},
        KindCase{"BoxAssignOn",
                 op::BoxAssign{true, {"Synth", {'G', 0}, {'T', 1}}},
                 {0xFF, 0x00, 0x02, 0x08, 0x8E, 0x00, 0xA8, 0x02},
                 "from now on the user answers a could-not-be-found box in the box: assign "
                 "dialog, machine \"Synth\", note \"[G] 0:\", velocity \"[T] 1:\", OK"},
        KindCase{"BoxAssignOff",
                 op::BoxAssign{false, {"", {}, {}}},
                 {0xFF, 0x17, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00},
                 "the user answers boxes no more"}),
    [](const auto& info) { return std::string(info.param.name); });

// Feeds the decoder noise, as a fuzzer would: whatever comes out must stay within the limit on
// operations and have a text. The fixed seed makes each of the 200 inputs repeatable.
TEST(OpBytesTest, AnyBytesGiveOperationsThatPrint) {
  khost::validate::Rng rng(5);
  for (int n = 0; n < 200; ++n) {
    std::vector<std::uint8_t> bytes;
    // Counting down draws the length once; a draw in the loop's condition would be repeated at
    // every step.
    for (int i = rng.Range(0, 4000); i > 0; --i)
      bytes.push_back(static_cast<std::uint8_t>(rng.Next()));
    const std::vector<Op> ops = DecodeOps(bytes, Desc());
    EXPECT_LE(static_cast<int>(ops.size()), khost::validate::kMostDecodedOps);
    for (const Op& op : ops) EXPECT_FALSE(FormatOp(op).empty());
  }
}

}  // namespace
}  // namespace validatetest
