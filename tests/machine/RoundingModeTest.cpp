// The velocity scaling rounds to nearest at each of its steps whatever the host's thread runs
// with: every rounding mode, with and without flush-to-zero and denormals-are-zero, gives the
// values of the thread's usual mode, in the sends of a played step and in the Velocity text.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "VelocityTargets.h"
#include "support/ThreadRounding.h"

namespace {

constexpr uint8_t kVelMults[] = {0, 1, 37, 64, 100, 127, 128, 129, 192, 200, 253, 254};

// Velocity targets on "Ranges" (VelocityTargets.h), the last so wide that the double-precision
// step rounds too.
struct Target {
  const char* what;
  int32_t kind, index;
  int32_t lowest, highest;
};
const Target kTargets[] = {
    {"byte 0..254", tkGlobal, 0, 0, 254},
    {"word 0..65534", tkGlobal, 1, 0, 65534},
    {"byte 10..20", tkGlobal, 3, 10, 20},
    {"attribute 0..16", tkAttribute, 0, 0, 16},
    {"attribute -2000000000..2000000000", tkAttribute, 1, -2000000000, 2000000000},
};

// The steps as rounding to nearest works them, while the thread does: v ÷ 254 and its product with
// Vel Mult ÷ 128 to single precision, then onto the range in double precision, truncated.
int32_t Expected(const Target& t, uint8_t velMult, int32_t v) {
  EXPECT_EQ(rounding::Now(), 0u) << "the reference needs the thread rounding to nearest";
  const float scale = static_cast<float>(velMult * 0.0078125);
  const float q = static_cast<float>(v) / 254.0f;
  float x = q * scale;
  if (x < 0.0f) x = 0.0f;
  if (x > 1.0f) x = 1.0f;
  const double min = t.lowest, max = t.highest;
  return static_cast<int32_t>((max - min) * static_cast<double>(x) + min);
}

class RoundingMode : public velocity::VelocityTargets {};

TEST_F(RoundingMode, EveryModeScalesAsRoundingToNearest) {
  for (const Target& t : kTargets) {
    m->velTarget->Assign("Ranges", t.kind, t.index);
    ASSERT_TRUE(m->velTarget->Usable());
    for (const uint8_t velMult : kVelMults) {
      ticks::Give(*m, &GlobalValues::velMult, velMult);
      std::vector<int32_t> expected;
      for (int32_t v = 0; v <= 254; ++v) expected.push_back(Expected(t, velMult, v));
      rounding::InEveryState([&](const std::string& state) {
        rounding::Differences differ;
        for (int32_t v = 0; v <= 254; ++v) {
          const int32_t want = expected[static_cast<size_t>(v)];
          const int32_t sent = Sent(t.kind, t.index, v);
          const int32_t text = t.kind == tkAttribute ? want : InText(v);
          if (sent != want || text != want)
            differ.Add(v, " sends " + std::to_string(sent) + ", texts " + std::to_string(text),
                       want);
        }
        EXPECT_EQ(differ.count, 0) << t.what << ", Vel Mult " << int(velMult) << ", " << state
                                   << "; first " << differ.first;
      });
    }
  }
}

}  // namespace
