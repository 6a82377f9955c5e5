// A sequencer whose velocity target is a parameter of "Ranges", a machine of several ranges and
// types: global parameters 0 (byte 0 to 254), 1 (word 0 to 65534), 2 (switch) and 3 (byte 10 to
// 20), attributes 0 (0 to 16) and 1 (-2,000,000,000 to 2,000,000,000). What a played step sent
// there is read back from Ranges' tick, what the Velocity text asked from its text.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "support/PlaybackSong.h"
#include "support/Ticks.h"

namespace velocity {

class VelocityTargets : public playback::PlaybackSong {
 protected:
  void SetUp() override {
    PlaybackSong::SetUp();
    ranges = &host.Add(
        "Ranges",
        std::make_shared<fake::Description>(
            std::vector<fake::Param>{{ptByte, "Byte", 0, 254, 255},
                                     {ptWord, "Word", 0, 65534, 65535},
                                     {ptSwitch, "Switch", 0, 1, 255},
                                     {ptByte, "Narrow", 10, 20, 255}},
            std::vector<fake::Param>{},
            std::vector<fake::Attr>{{"Attr", 0, 16, 0}, {"Wide", -2000000000, 2000000000, 0}}, 1));
  }

  // What step 0 of velocity v sent to the velocity target (kind, index), as Ranges' blocks held it
  // at its tick.
  int32_t Sent(int32_t kind, int32_t index, int32_t v) {
    ticks::Step(*m, 0, kNoteNone, v);
    ranges->calls.clear();
    m->PlayStep(0);
    EXPECT_EQ(ranges->calls.size(), 1u);
    if (ranges->calls.empty()) return INT32_MIN;
    const fake::Call& c = ranges->calls.back();
    if (kind == tkAttribute) return c.attrs[static_cast<size_t>(index)];
    // Byte at 0, word at 1 and 2, switch at 3, byte at 4.
    if (index == 1) return c.globals[1] | c.globals[2] << 8;
    return c.globals[static_cast<size_t>(index == 0 ? 0 : index + 1)];
  }

  // The value the Velocity text asks the target's own text for.
  int32_t InText(int32_t v) {
    ranges->textRequests.clear();
    m->TextForValue(ppVelocity, v);
    EXPECT_EQ(ranges->textRequests.size(), 1u);
    return ranges->textRequests.empty() ? INT32_MIN : ranges->textRequests.back().second;
  }

  fake::TestMachine* ranges = nullptr;
};

}  // namespace velocity
