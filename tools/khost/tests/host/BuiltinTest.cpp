// Built-in test machines: block packing, what a tick hands them, guard bytes around their blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "khost/Song.h"

namespace khost {
namespace {

// A parameter with nothing but its type set: the expected offsets and sizes follow from the types
// alone.
ParamDesc Typed(std::int32_t type) {
  ParamDesc p;
  p.type = type;
  return p;
}

struct LayoutCase {
  const char* name;
  std::vector<std::int32_t> globals, tracks;
  std::vector<int> globalOffsets, trackOffsets;
  int globalSize, rowSize;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class BlockLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(BlockLayoutTest, PacksInDescriptorOrderWithoutGaps) {
  const LayoutCase& c = GetParam();
  MachineDesc d;
  for (auto t : c.globals) d.globals.push_back(Typed(t));
  for (auto t : c.tracks) d.tracks.push_back(Typed(t));
  // The track block has room for the highest track count, so three tracks of a 4-byte row take 12
  // bytes.
  d.trackMax = 3;
  BlockLayout layout(d);
  EXPECT_EQ(layout.globalOffsets, c.globalOffsets);
  EXPECT_EQ(layout.trackOffsets, c.trackOffsets);
  EXPECT_EQ(layout.globalSize, c.globalSize);
  EXPECT_EQ(layout.rowSize, c.rowSize);
  EXPECT_EQ(layout.TrackBlockSize(), 3 * c.rowSize);
}

// A word takes two bytes and the other types one, with no padding to align words: byte, word,
// switch and note start at 0, 1, 3 and 4 and fill 5 bytes. Without track parameters a row is 0
// bytes long.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockLayoutTest,
    ::testing::Values(LayoutCase{"BytesWordSwitchNote",
                                 {kByte, kWord, kSwitch, kNote},
                                 {kNote, kWord, kByte},
                                 {0, 1, 3, 4},
                                 {0, 1, 3},
                                 5,
                                 4},
                      LayoutCase{"WordsOnly", {kWord, kWord}, {kWord}, {0, 2}, {0}, 4, 2},
                      LayoutCase{"NoTrackParameters", {kNote}, {}, {0}, {}, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BlockLayoutRowTest, TrackOffsetCountsWholeRows) {
  BlockLayout layout(BuiltinMachine(BuiltinSpec::OddWord()).Desc());
  EXPECT_EQ(layout.rowSize, 4);
  // Two whole rows of 4 bytes come first, then parameter 2 at offset 3 in its row, behind a byte
  // and a word: 2 * 4 + 3 = 11.
  EXPECT_EQ(layout.TrackOffset(2, 2), 11);
}

TEST(ValueFrameTest, StartsAtNoValueAndStoresWordsLittleEndianAtOddOffsets) {
  BuiltinMachine odd(BuiltinSpec::OddWord());
  ValueFrame frame(odd.Desc());
  const std::vector<std::uint8_t> none = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(frame.GlobalBytes(), none);
  // Values too large for their type keep their low bytes: 0x12345 becomes the word 0x2345, stored
  // as 0x45, 0x23, and 300 becomes the byte 300 - 256 = 44.
  frame.Global(1, 0x12345).Global(0, 300).Track(1, 1, 0xBEEF);
  EXPECT_EQ(frame.GlobalBytes(), (std::vector<std::uint8_t>{44, 0x45, 0x23, 0xFF}));
  // Rows are 4 bytes long, so track 1 is bytes 4 to 7.
  const std::vector<std::uint8_t> row1(frame.TrackBytes().begin() + 4,
                                       frame.TrackBytes().begin() + 8);
  // The leading 0 is an untouched parameter too: its no-value code is 0, not 0xFF.
  EXPECT_EQ(row1, (std::vector<std::uint8_t>{0, 0xEF, 0xBE, 0xFF}));
}

TEST(BuiltinMachineTest, TickWritesTheBlocksAndTheMachineSeesThemInProcessTick) {
  Song song;
  Machine& odd = *song.AddBuiltin(BuiltinSpec::OddWord(), "Odd");
  odd.Tick(odd.Frame().Global(1, 777).Track(3, 2, 99));
  // A tick given no values must send the no-value codes, not repeat the last ones; the 0xFFFF
  // expected below for the second tick shows that 777 was not kept.
  odd.Tick();
  BuiltinMachine& b = *odd.Builtin();
  ASSERT_EQ(b.Ticks().size(), 2u);
  EXPECT_EQ(b.Global(b.Ticks()[0], 1), 777);
  EXPECT_EQ(b.Track(b.Ticks()[0], 3, 2), 99);
  EXPECT_EQ(b.Track(b.Ticks()[0], 2, 2), 255);
  EXPECT_EQ(b.Global(b.Ticks()[1], 1), 0xFFFF);
  ASSERT_EQ(song.Events().size(), 2u);
  EXPECT_EQ(song.Events()[0].machine, "Odd");
  EXPECT_EQ(song.Events()[0].kind, BuiltinMachine::CallKind::kProcessTick);
}

TEST(BuiltinMachineTest, ApplyAttributesSeesTheAttributeBlock) {
  Song song;
  Machine& m = *song.AddBuiltin(BuiltinSpec::WithAttributes(), "Attrs");
  // The value lies far above the attribute's highest, 65535, and must arrive whole: the host
  // neither clamps nor shortens it. Attribute 0 stays at its default.
  m.SetAttribute(1, 0x12345678);
  ASSERT_EQ(m.Builtin()->AttributeApplies().size(), 1u);
  EXPECT_EQ(m.Builtin()->AttributeApplies()[0].attributes,
            (std::vector<std::int32_t>{0, 0x12345678}));
  EXPECT_TRUE(m.Builtin()->Ticks().empty());
}

TEST(BuiltinMachineTest, TextForValueNamesParameterAndValueAndIsRemembered) {
  Song song;
  Machine& m = *song.AddBuiltin(BuiltinSpec::Synth(), "Synth");
  EXPECT_STREQ(m.TextForValue(2, 199), "Velocity 199");
  EXPECT_STREQ(m.TextForValue(0, 81), "Note 81");
  // Position 3 lies beyond the parameters and has no text, but the request is still recorded.
  EXPECT_EQ(m.TextForValue(3, 1), nullptr);
  EXPECT_EQ(m.Builtin()->TextRequests(),
            (std::vector<std::pair<int, int>>{{2, 199}, {0, 81}, {3, 1}}));
}

TEST(BuiltinMachineTest, TextSourceAnswersEveryPositionAfterTheListener) {
  Song song;
  Machine& m = *song.AddBuiltin(BuiltinSpec::Synth(), "Synth");
  std::vector<std::string> order;
  m.Builtin()->SetListener([&](BuiltinMachine&, BuiltinMachine::CallKind kind) {
    if (kind == BuiltinMachine::CallKind::kTextForValue) order.push_back("listener");
  });
  // Declared outside the function because the source returns a pointer into it, which has to stay
  // valid after the call has returned.
  std::string text;
  m.Builtin()->SetTextSource([&](int position, int value) {
    order.push_back("source");
    text = std::to_string(position) + ":" + std::to_string(value);
    return text.c_str();
  });
  EXPECT_STREQ(m.TextForValue(2, 199), "2:199");
  EXPECT_STREQ(m.TextForValue(3, 1), "3:1");  // beyond the parameters too
  EXPECT_EQ(order, (std::vector<std::string>{"listener", "source", "listener", "source"}));
  // An empty function removes the source, and the machine's own texts come back.
  m.Builtin()->SetTextSource({});
  EXPECT_STREQ(m.TextForValue(2, 199), "Velocity 199");
}

// The caller's record is what machines read, the blocks stay the machine's own.
TEST(BuiltinMachineTest, HandedOutDescriptionIsTheCallersUntilTakenBack) {
  Song song;
  Machine& m = *song.AddBuiltin(BuiltinSpec::Synth(), "Synth");
  const CMachineInfo* own = m.Info();
  MachineDesc desc = m.Desc();
  desc.tracks[1].highest = 100;
  // The machine hands out a pointer into this record, so it has to live until the record is taken
  // back below.
  RawDescription other(desc, "");
  m.Builtin()->HandOut(other.Info());
  EXPECT_EQ(m.Info(), other.Info());
  // The list counts globals before tracks; with one global, track parameter 1 is entry 2.
  EXPECT_EQ(m.Info()->paramList[2]->highest, 100);
  EXPECT_EQ(m.Layout().TrackBlockSize(), 2 * 16);
  m.Builtin()->HandOut(nullptr);
  EXPECT_EQ(m.Info(), own);
}

TEST(BuiltinMachineTest, BasePositionsAnswerNothing) {
  Song song;
  MachineCalls m = song.AddBuiltin(BuiltinSpec::Synth(), "Synth")->Calls();
  EXPECT_FALSE(m.Position11(1));
  EXPECT_EQ(m.Position15(), nullptr);
  EXPECT_FALSE(m.Position16(1, 2, 3));
  EXPECT_EQ(m.Position18(1), -1);
  EXPECT_EQ(m.GetExtension(), nullptr);
}

// A write one byte outside a block lands in its guard and is reported there.
struct StrayCase {
  const char* name;
  const char* block;
  bool after;
};

void PrintTo(const StrayCase& c, std::ostream* os) { *os << c.name; }

class GuardTest : public ::testing::TestWithParam<StrayCase> {};

TEST_P(GuardTest, WriteJustOutsideABlockIsFound) {
  const StrayCase& c = GetParam();
  BuiltinMachine m(BuiltinSpec::WithAttributes());
  ASSERT_TRUE(m.CheckGuards().empty());
  const std::string block = c.block;
  // The attribute block holds 32-bit values, so it is viewed as bytes here and its size below is
  // four times the count. The spec has parameters of both kinds and attributes, so none of the
  // three blocks is empty and each has a first and a last byte to change.
  std::uint8_t* start = block == "global"  ? m.GlobalBlock()
                        : block == "track" ? m.TrackBlock()
                                           : reinterpret_cast<std::uint8_t*>(m.AttributeBlock());
  const int size = block == "global"  ? m.Layout().globalSize
                   : block == "track" ? m.Layout().TrackBlockSize()
                                      : 4 * m.Layout().attrCount;
  // Inside, first and last byte: nothing to report.
  start[0] ^= 0xFF;
  start[size - 1] ^= 0xFF;
  EXPECT_TRUE(m.CheckGuards().empty());

  // Flipping all bits changes the byte whatever it held, so the stray write cannot happen to match
  // the guard's pattern.
  std::uint8_t* stray = c.after ? start + size : start - 1;
  *stray ^= 0xFF;
  const auto damage = m.CheckGuards();
  ASSERT_EQ(damage.size(), 1u);
  EXPECT_EQ(damage[0].block, block);
  EXPECT_EQ(damage[0].after, c.after);
  // Offsets count from the start of the guard. The byte just after a block is its rear guard's
  // first, 0; the byte just before is its front guard's last, kGuardBytes - 1.
  EXPECT_EQ(damage[0].offset, c.after ? 0 : BuiltinMachine::kGuardBytes - 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, GuardTest,
                         ::testing::Values(StrayCase{"BeforeGlobal", "global", false},
                                           StrayCase{"AfterGlobal", "global", true},
                                           StrayCase{"BeforeTrack", "track", false},
                                           StrayCase{"AfterTrack", "track", true},
                                           StrayCase{"BeforeAttribute", "attribute", false},
                                           StrayCase{"AfterAttribute", "attribute", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace khost
