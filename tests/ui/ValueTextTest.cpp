/*
 * Checks the texts a machine gives for its parameter values. Texts it makes itself are compared
 * with a table, and the number buffer and the Vel Mult rounding behind them are tested separately.
 * Note and Velocity, positions 9 and 10, borrow their text from the assigned target: the fake
 * target records the position and value of a request, so a test sees what was asked as well as
 * what came back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "machine/Machine.h"
#include "machine/ModuleState.h"
#include "support/FakeSong.h"
#include "support/Ticks.h"
#include "target/InterfaceSlot.h"
#include "target/TargetParam.h"
#include "ui/ValueText.h"

namespace {

TEST(ValueText, OwnParameters) {
  mi m;
  struct Case {
    int32_t tracks, position, value;
    const char* text;  // null: no text
  };
  // Vel Mult is value × 100 / 128 with halves rounded away from zero: 4 gives 3.125, shown as
  // 3.13%, and -4 gives -3.13%. Num Steps and Trigger are signed comparisons with the track count:
  // at 16 tracks 15 stays a number while 16 becomes "All (16)" or "Off", and at -1 tracks even 0
  // is "Off" for Trigger. Positions outside the table of texts, negative ones included, give null.
  const Case cases[] = {
      {16, 0, 3, "3 divs"},
      {16, 0, 255, "255 divs"},
      {16, 1, 4, "1/4 ticks"},
      {16, 2, 8, "8"},
      {16, 2, 15, "15"},
      {16, 2, 16, "All (16)"},
      {16, 2, 128, "All (16)"},
      {-1, 2, 1, "All (-1)"},
      {-1, 2, 128, "All (-1)"},
      {16, 3, 0, "Off"},
      {16, 3, 1, "On"},
      {16, 3, -1, "On"},
      {16, 4, 0, "'off'"},
      {16, 4, 1, "'...'"},
      {16, 4, 2, "Skip"},
      {16, 4, 3, "WTF?"},
      {16, 4, -1, "WTF?"},
      {16, 5, 0, "No"},
      {16, 5, 1, "Yes"},
      {16, 6, 0, nullptr},
      {16, 6, 254, nullptr},
      {16, 7, 0, "0.00%"},
      {16, 7, 4, "3.13%"},
      {16, 7, 20, "15.63%"},
      {16, 7, 64, "50.00%"},
      {16, 7, 128, "100.00%"},
      {16, 7, 254, "198.44%"},
      {16, 7, -4, "-3.13%"},
      {16, 7, INT32_MAX, "1677721599.22%"},
      {16, 7, INT32_MIN, "-1677721600.00%"},
      {16, 8, 0, "0"},
      {16, 8, 15, "15"},
      {16, 8, 16, "Off"},
      {16, 8, 128, "Off"},
      {-1, 8, 0, "Off"},
      {16, 8, -1, "-1"},
      {16, 11, 0, nullptr},
      {16, -1, 0, nullptr},
      {16, INT32_MIN, 0, nullptr},
  };
  // One machine serves all the rows, so each sets its own track count before asking.
  for (const Case& c : cases) {
    m.SetTrackCount(c.tracks);
    const char* text = m.TextForValue(c.position, c.value);
    const std::string where = "position " + std::to_string(c.position) + " value " +
                              std::to_string(c.value) + " tracks " + std::to_string(c.tracks);
    if (c.text == nullptr) {
      EXPECT_EQ(text, nullptr) << where;
      continue;
    }
    ASSERT_NE(text, nullptr) << where;
    EXPECT_STREQ(text, c.text) << where;
  }
}

// One buffer per thread, shared by every machine of the library on that thread: another thread's
// texts never land in it.
TEST(ValueText, NumbersAreFormattedIntoTheThreadsOwnBuffer) {
  mi m, other;
  m.SetTrackCount(16);
  other.SetTrackCount(16);
  const char* const mine = DescribeBuffer();
  const char* theirs = nullptr;
  // Joined at once, so the asking thread has ended before its text is compared below.
  std::thread([&] { theirs = other.TextForValue(0, 7); }).join();
  EXPECT_NE(theirs, mine);
  for (int32_t position : {0, 1, 2, 7, 8}) {
    // Both sides are char pointers, so this compares addresses, not characters. Value 1 is below
    // the 16 tracks, which makes position 8 format a number instead of answering "Off".
    EXPECT_EQ(m.TextForValue(position, 1), mine) << position;
    EXPECT_EQ(other.TextForValue(position, 1), mine) << position;
  }
  // Still readable after its thread ended and after ten more texts were made on this one.
  EXPECT_STREQ(theirs, "7 divs");
}

TEST(ValueText, VelMultRoundsExactHalvesUp) {
  // value × 100 / 128 has at most five binary places, so a hair above the exact value never
  // changes a digit except where the exact value ends in a half.
  for (int32_t v = 0; v <= 254; ++v) {
    char expected[32];
    // For 4 the exact value is 3.125, a tie that printf may round down to 3.12; the added hair
    // makes it 3.13.
    std::snprintf(expected, sizeof expected, "%.2f%%", v * 0.78125 + 1e-9);
    char text[32];
    FormatVelMult(text, sizeof text, v);
    EXPECT_STREQ(text, expected) << v;
  }
  // Room for four characters and the terminator: "198.44%" is cut, not written past the end.
  char small[5];
  FormatVelMult(small, sizeof small, 254);
  EXPECT_STREQ(small, "198.");
}

// Texts for Note and Velocity come from the target machine.
class TargetText : public ::testing::Test {
 protected:
  void SetUp() override {
    // Five globals come before the two track parameters, so Level is asked at position 5 and Gate
    // at 6.
    other = &host.Add(
        "Five", std::make_shared<fake::Description>(
                    std::vector<fake::Param>{
                        {ptByte, "A"}, {ptByte, "B"}, {ptNote, "C"}, {ptByte, "D"}, {ptByte, "E"}},
                    std::vector<fake::Param>{{ptByte, "Level", 0, 254}, {ptSwitch, "Gate", -1, -1}},
                    std::vector<fake::Attr>{{"Channel"}}, 8));
    m = &host.AddSequencer("Seq");
    m->SetTrackCount(16);
  }
  fake::Host host;
  fake::TestMachine* other = nullptr;
  mi* m = nullptr;
};

TEST_F(TargetText, AsksTheTargetMachineAtItsOwnPosition) {
  using Arrange = std::function<void(mi&)>;
  struct Case {
    const char* name;
    Arrange arrange;
    int32_t position, value;
    int32_t askedPosition, askedValue;  // -1: the target machine is not asked
  };
  const Arrange noteGlobal2 = [](mi& s) { s.noteTarget->Assign("Five", tkGlobal, 2); };
  const Arrange velLevel = [](mi& s) { s.velTarget->Assign("Five", tkTrack, 0); };
  const Arrange velGate = [](mi& s) { s.velTarget->Assign("Five", tkTrack, 1); };
  // A track target's position is the global count plus its index: track parameter 1 is 5 + 1 = 6.
  // Note values pass unchanged, even 255, while velocities are scaled first. A switch turns on
  // only strictly above the middle: 129 gives 1, 128 gives 0.
  const Case cases[] = {
      {"note on a global", noteGlobal2, 9, 60, 2, 60},
      {"note on a track parameter", [](mi& s) { s.noteTarget->Assign("Five", tkTrack, 1); }, 9, 60,
       6, 60},
      {"note off is not translated",
       [&](mi& s) {
         noteGlobal2(s);
         ticks::Give(s, &GlobalValues::offMode, kOffModeNothing);
       },
       9, 255, 2, 255},
      {"note on an attribute", [](mi& s) { s.noteTarget->Assign("Five", tkAttribute, 0); }, 9, 60,
       -1, -1},
      {"note unassigned", [](mi&) {}, 9, 60, -1, -1},
      {"note pending",
       [&](mi& s) {
         noteGlobal2(s);
         s.noteTarget->pending = true;
       },
       9, 60, -1, -1},
      {"velocity scaled at Vel Mult 128", velLevel, 10, 200, 5, 199},
      {"velocity scaled at Vel Mult 64",
       [&](mi& s) {
         velLevel(s);
         ticks::Give(s, &GlobalValues::velMult, 64);  // 0.5
       },
       10, 200, 5, 99},
      {"switch above the middle", velGate, 10, 129, 6, 1},
      {"switch at the middle", velGate, 10, 128, 6, 0},
      {"velocity unassigned", [](mi&) {}, 10, 200, -1, -1},
      {"velocity asks nothing of the note target", noteGlobal2, 10, 200, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one machine, so what an earlier one assigned, left pending or scaled is
    // undone first.
    m->noteTarget->assigned = false;
    m->noteTarget->pending = false;
    m->velTarget->assigned = false;
    ticks::Give(*m, &GlobalValues::velMult, 128);
    other->textRequests.clear();
    c.arrange(*m);
    // The records were edited directly above, so this follows the last edit and precedes the
    // question.
    m->TargetsChanged();
    const char* text = m->TextForValue(c.position, c.value);
    if (c.askedPosition < 0) {
      EXPECT_EQ(text, nullptr);
      EXPECT_TRUE(other->textRequests.empty());
      continue;
    }
    // Fatal, because the next line reads the first request.
    ASSERT_EQ(other->textRequests.size(), 1u);
    EXPECT_EQ(other->textRequests[0], std::make_pair(c.askedPosition, c.askedValue));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text),
              "p" + std::to_string(c.askedPosition) + "=" + std::to_string(c.askedValue));
  }
}

TEST_F(TargetText, NoTextWithoutTheTargetsInterface) {
  m->noteTarget->Assign("Five", tkGlobal, 0);
  // Shows that the text is there to begin with, so the null below comes from the flag alone.
  ASSERT_NE(m->TextForValue(9, 1), nullptr);

  // The flag outlives this test, so it is put back; the check in between is non-fatal so that the
  // restore is always reached.
  const bool found = interfaceSlotFound;
  interfaceSlotFound = false;
  EXPECT_EQ(m->TextForValue(9, 1), nullptr);
  interfaceSlotFound = found;
  EXPECT_NE(m->TextForValue(9, 1), nullptr);
  // One request before and one after: the call without the interface never reached the target.
  EXPECT_EQ(other->textRequests.size(), 2u);
}

}  // namespace
