// What a played step sends to its velocity target: the step's velocity scaled by Vel Mult onto the
// target's range, as the step player sends it and as the Velocity text asks the target for it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "VelocityTargets.h"

namespace {

class VelocityScaling : public velocity::VelocityTargets {
 protected:
  // What step 0 of velocity v sends at Vel Mult velMult; the Velocity text must ask the target's
  // own text for the same value.
  int32_t Scaled(int32_t kind, int32_t index, uint8_t velMult, int32_t v) {
    m->velTarget->Assign("Ranges", kind, index);
    EXPECT_TRUE(m->velTarget->Usable());
    ticks::Give(*m, &GlobalValues::velMult, velMult);
    // A step holds what a byte of a tick or a key gives; a value beyond that reaches the same
    // scaling only through the Velocity text, which a host may ask for any value.
    if (v < 0 || v > 254) return InText(v);
    const int32_t sent = Sent(kind, index, v);
    if (kind != tkAttribute) {
      EXPECT_EQ(InText(v), sent) << "the text of velocity " << v;
    }
    return sent;
  }

  // Nothing reached Ranges, neither a send nor a question for a text.
  void ExpectNothingSent(const std::string& what) {
    ranges->calls.clear();
    ranges->Fill(0x77);
    m->PlayStep(0);
    EXPECT_TRUE(ranges->calls.empty()) << what;
    EXPECT_EQ(ranges->globals.Snapshot(), std::vector<uint8_t>(ranges->globals.size(), 0x77))
        << what;
  }
};

// Two single-precision roundings shift some results by one against exact arithmetic (128 at Vel
// Mult 128 gives 127): the same table must come out of both builds.
TEST_F(VelocityScaling, ByteRangeTable) {
  struct Row {
    int32_t v, mult128, mult64, mult254;
  };
  const Row table[] = {
      {1, 0, 0, 1},        {2, 1, 0, 3},        {64, 63, 31, 127},   {127, 127, 63, 252},
      {128, 127, 63, 254}, {129, 128, 64, 254}, {200, 199, 99, 254}, {254, 254, 127, 254},
  };
  for (const Row& r : table) {
    EXPECT_EQ(Scaled(tkGlobal, 0, 128, r.v), r.mult128) << r.v;
    EXPECT_EQ(Scaled(tkGlobal, 0, 64, r.v), r.mult64) << r.v;
    EXPECT_EQ(Scaled(tkGlobal, 0, 254, r.v), r.mult254) << r.v;
  }
}

TEST_F(VelocityScaling, OtherRangesAndTypes) {
  struct Case {
    int32_t kind, index;
    uint8_t velMult;
    int32_t v, expected;
  };
  const Case cases[] = {
      {tkGlobal, 1, 128, 1, 258},
      {tkGlobal, 1, 128, 128, 33025},
      {tkGlobal, 1, 128, 254, 65534},
      {tkGlobal, 1, 128, 0, 0},
      // A switch is on above 128, whatever Vel Mult is.
      {tkGlobal, 2, 128, 128, 0},
      {tkGlobal, 2, 128, 129, 1},
      {tkGlobal, 2, 0, 129, 1},
      {tkGlobal, 2, 254, 128, 0},
      // Vel Mult 0 gives the minimum; the result is clamped to the range.
      {tkGlobal, 3, 0, 254, 10},
      {tkGlobal, 3, 254, 254, 20},
      {tkGlobal, 3, 128, 127, 15},
      {tkGlobal, 3, 128, -50, 10},
      {tkGlobal, 0, 128, 100000, 254},
      {tkAttribute, 0, 128, 254, 16},
      {tkAttribute, 0, 128, 127, 8},
      // Where rounding v ÷ 254 to single precision shows: a quotient kept in double precision
      // gives 175, 224 and 9.
      {tkGlobal, 0, 100, 224, 174},
      {tkGlobal, 0, 200, 144, 225},
      {tkGlobal, 0, 192, 6, 8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Scaled(c.kind, c.index, c.velMult, c.v), c.expected)
        << "kind " << c.kind << " index " << c.index << " mult " << int(c.velMult) << " v " << c.v;
}

// A velocity target that is not usable is not scaled onto or sent to; its text is none.
TEST_F(VelocityScaling, WithoutAUsableTargetNothingIsSent) {
  ticks::Give(*m, &GlobalValues::velMult, 64);  // 0.5
  ExpectNothingSent("unassigned");
  m->velTarget->Assign("Ranges", tkGlobal, 0);
  m->velTarget->pending = true;
  m->TargetsChanged();
  ExpectNothingSent("pending");
  m->velTarget->pending = false;
  m->velTarget->paramIndex = 99;
  m->TargetsChanged();
  ExpectNothingSent("no such parameter in the description");
  ranges->textRequests.clear();
  EXPECT_EQ(m->TextForValue(ppVelocity, 200), nullptr);
  EXPECT_TRUE(ranges->textRequests.empty());
  delete m->velTarget;
  m->velTarget = nullptr;
  ExpectNothingSent("no record");
}

}  // namespace
