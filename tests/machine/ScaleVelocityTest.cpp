#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "support/PlaybackSong.h"

namespace {

// Velocity targets of several ranges on one machine: global parameters 0 (byte 0 to 254),
// 1 (word 0 to 65534), 2 (switch), 3 (byte 10 to 20) and attribute 0 (0 to 16).
class ScaleVelocity : public playback::PlaybackSong {
 protected:
  void SetUp() override {
    PlaybackSong::SetUp();
    host.Add("Ranges",
             std::make_shared<fake::Description>(
                 std::vector<fake::Param>{{ptByte, "Byte", 0, 254, 255},
                                          {ptWord, "Word", 0, 65534, 65535},
                                          {ptSwitch, "Switch", 0, 1, 255},
                                          {ptByte, "Narrow", 10, 20, 255}},
                 std::vector<fake::Param>{}, std::vector<fake::Attr>{{"Attr", 0, 16, 0}}, 1));
  }
  int32_t Scaled(int32_t kind, int32_t index, uint8_t velMult, int32_t v) {
    m->velTarget->Assign("Ranges", kind, index);
    EXPECT_TRUE(m->velTarget->Usable());
    m->velScale = static_cast<float>(velMult * 0.0078125);
    return m->ScaleVelocity(v);
  }
};

// Two single-precision roundings shift some results by one against exact arithmetic (128 at Vel
// Mult 128 gives 127): the same table must come out of both builds.
TEST_F(ScaleVelocity, ByteRangeTable) {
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

TEST_F(ScaleVelocity, OtherRangesAndTypes) {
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

TEST_F(ScaleVelocity, WithoutAUsableTargetTheVelocityIsUnchanged) {
  m->velScale = 0.5f;
  EXPECT_EQ(m->ScaleVelocity(200), 200) << "unassigned";
  m->velTarget->Assign("Ranges", tkGlobal, 0);
  m->velTarget->pending = true;
  EXPECT_EQ(m->ScaleVelocity(200), 200) << "pending";
  m->velTarget->pending = false;
  m->velTarget->paramIndex = 99;
  EXPECT_EQ(m->ScaleVelocity(200), 200) << "no such parameter in the description";
  delete m->velTarget;
  m->velTarget = nullptr;
  EXPECT_EQ(m->ScaleVelocity(200), 200) << "no record";
}

}  // namespace
