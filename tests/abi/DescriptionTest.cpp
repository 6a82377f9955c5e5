// The machine description as the host reads it: the raw record returned by GetInfo, field by
// field at the positions the host expects.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "MachineLibrary.h"

namespace abitest {
namespace {

using khost::CAttributeInfo;
using khost::CMachineInfo;
using khost::CParameterInfo;

// Fetches the record anew for each test. The pointer is only borrowed from the library, so no test
// frees it.
class DescriptionTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    info = library->GetInfo();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can read through
    // info without checking it again.
    ASSERT_NE(info, nullptr);
  }
  const CMachineInfo* info = nullptr;
};

TEST_F(DescriptionTest, GetInfoGivesTheSameRecordEveryTimeAlsoBeforeAnyMachine) {
  // The library's first GetInfo ran at opening, before any machine existed.
  const CMachineInfo* atOpening = library->Info();
  // This machine is created directly, outside the song, so the test has to destroy it itself.
  void* machine = library->CreateMachine();
  ASSERT_NE(machine, nullptr);
  EXPECT_EQ(library->GetInfo(), atOpening);
  EXPECT_EQ(library->GetInfo(), info);
  khost::MachineCalls(machine).Destroy(1);
  // Asked once more after the destruction: the record must not depend on a machine being alive.
  EXPECT_EQ(library->GetInfo(), atOpening);
}

TEST_F(DescriptionTest, HeaderFields) {
  EXPECT_EQ(info->machineKind, 1);
  EXPECT_EQ(info->interfaceVersion, 15);
  EXPECT_EQ(info->infoFlags, 0x20);
  EXPECT_EQ(info->trackMin, 1);
  EXPECT_EQ(info->trackMax, 128);
  EXPECT_EQ(info->globalParamCount, 9);
  EXPECT_EQ(info->trackParamCount, 2);
  EXPECT_EQ(info->attrCount, 1);
  EXPECT_STREQ(info->fullName, "Korvex Tessary");
  EXPECT_STREQ(info->shortLabel, "Tessary");
  EXPECT_STREQ(info->authorText, "Orvander (Korvex)");
  EXPECT_STREQ(info->commandList, "Assign\nAbout...");
  EXPECT_EQ(info->auxPointer, nullptr);
}

TEST_F(DescriptionTest, ListsEndInNullRightAfterTheirCounts) {
  ASSERT_NE(info->paramList, nullptr);
  // 11 is the 9 global plus the 2 track parameters of the header, all in one list, so index 11
  // must hold the closing null.
  for (int i = 0; i < 11; ++i) EXPECT_NE(info->paramList[i], nullptr) << i;
  EXPECT_EQ(info->paramList[11], nullptr);
  ASSERT_NE(info->attrList, nullptr);
  EXPECT_NE(info->attrList[0], nullptr);
  EXPECT_EQ(info->attrList[1], nullptr);
}

TEST_F(DescriptionTest, Attribute) {
  const CAttributeInfo* a = info->attrList[0];
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->label, "MIDI channel (0=off)");
  EXPECT_EQ(a->lowest, 0);
  EXPECT_EQ(a->highest, 16);
  EXPECT_EQ(a->valueDefault, 0);
}

// One expected row, compared field by field; the texts are compared by content, not by address.
struct Descriptor {
  std::int32_t type;
  const char* label;
  const char* description;
  std::int32_t lowest, highest, valueNone, flags, valueDefault;
};

// The row number is the index in paramList, so the order matters: rows 0 to 8 are the global
// parameters, rows 9 and 10 the track parameters.
const Descriptor kDescriptors[] = {
    {2, "Step Length", "Step length", 1, 255, 0, 2, 1},
    {2, "Step Len Div", "Step length divisor", 1, 255, 0, 2, 1},
    {2, "Num Steps", "Number of steps", 1, 128, 0, 2, 128},
    {1, "Loop", "Loop", -1, -1, 255, 2, 1},
    {2, "'off' Mode", "'off' Mode", 0, 2, 255, 2, 0},
    {1, "'...' = 'off'", "Is '...' interpreted as 'off'?", -1, -1, 255, 2, 0},
    {2, "Target Track", "Target track", 0, 254, 255, 2, 0},
    {2, "Vel Mult", "Velocity multiplier", 0, 254, 255, 2, 128},
    {2, "Trigger", "Trigger (step number, or >= numTracks for Off)", 0, 128, 255, 0, 128},
    {0, "Note", "Note", 1, 156, 0, 0, 255},
    {2, "Velocity", "Velocity", 0, 254, 255, 0, 128},
};

class ParameterTest : public DescriptionTest, public ::testing::WithParamInterface<int> {};

TEST_P(ParameterTest, DescriptorFields) {
  const Descriptor& want = kDescriptors[GetParam()];
  const CParameterInfo* p = info->paramList[GetParam()];
  // Fatal, because every check below reads through p.
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->paramType, want.type);
  EXPECT_STREQ(p->label, want.label);
  EXPECT_STREQ(p->description, want.description);
  EXPECT_EQ(p->lowest, want.lowest);
  EXPECT_EQ(p->highest, want.highest);
  EXPECT_EQ(p->valueNone, want.valueNone);
  EXPECT_EQ(p->paramFlags, want.flags);
  EXPECT_EQ(p->valueDefault, want.valueDefault);
}

// Range leaves out its end, so the indices are 0 to 10, one for each row of kDescriptors. A new
// row needs a larger end here.
INSTANTIATE_TEST_SUITE_P(Positions, ParameterTest, ::testing::Range(0, 11), [](const auto& i) {
  std::string name;
  // GoogleTest test names may hold only letters, digits and underscores, so everything else is
  // dropped from the label. Row 5, "'...' = 'off'", becomes "5_off"; the leading index keeps names
  // distinct even if two labels shrink to the same letters.
  for (const char* c = kDescriptors[i.param].label; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return std::to_string(i.param) + "_" + name;
});

}  // namespace
}  // namespace abitest
