// The dialog's choices through the handover, one at a time in a fixed order: each OK offers only
// the target it changed, and whatever order the offers land and the machine takes them in, every
// change stands, with the latest OK of each target winning. The same at once, on threads, is in
// tests/ui/ThreadsTest.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "machine/TargetHandover.h"

namespace {

// A record on a machine of no song (the handover never asks the host), told apart by its index;
// -1 is an unassigned one.
CTargetParam Record(int32_t index) {
  CTargetParam r;
  r.assigned = index >= 0;
  r.pending = false;
  r.machine = reinterpret_cast<CHostMachine*>(uintptr_t{0x1000});
  r.kind = tkTrack;
  r.paramIndex = index >= 0 ? index : 0;
  return r;
}

std::string Shown(const CTargetParam& r) {
  return r.assigned ? std::to_string(r.paramIndex) : std::string("-");
}

// What the record an offer does not change holds: it must never land.
constexpr int32_t kNotChanged = 99;

enum class Op {
  kOkNote,     // an OK that changes only the note target, to `index`
  kOkVel,      // an OK that changes only the velocity target
  kTake,       // the machine's next call takes what waits
  kMachineVel  // the machine changes the velocity target itself (a check lets it go) and shows it
};

struct Step {
  Op op;
  int32_t index;
};

struct Case {
  const char* what;
  std::vector<Step> steps;
  const char* seen;  // "note / velocity" read while it waits, and held once taken
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class TargetHandoverOrder : public ::testing::TestWithParam<Case> {};

TEST_P(TargetHandoverOrder, KeepsEveryChange) {
  const Case& c = GetParam();
  TargetHandover handover;
  CTargetParam note = Record(0), vel = Record(0);
  handover.Publish(note, vel);
  for (const Step& s : c.steps) {
    switch (s.op) {
      case Op::kOkNote:
        handover.Offer(Record(s.index), Record(kNotChanged), cmNote);
        break;
      case Op::kOkVel:
        handover.Offer(Record(kNotChanged), Record(s.index), cmVelocity);
        break;
      case Op::kTake:
        EXPECT_TRUE(handover.TryTake(note, vel));
        break;
      case Op::kMachineVel:
        vel = Record(s.index);
        handover.Publish(note, vel);
        break;
    }
  }
  CTargetParam readNote, readVel;
  handover.Read(readNote, readVel);
  EXPECT_EQ(Shown(readNote) + " / " + Shown(readVel), c.seen) << "read while it waits";
  while (handover.Offered()) ASSERT_TRUE(handover.TryTake(note, vel));
  EXPECT_EQ(Shown(note) + " / " + Shown(vel), c.seen) << "the records once taken";
  handover.Read(readNote, readVel);
  EXPECT_EQ(Shown(readNote) + " / " + Shown(readVel), c.seen) << "read once taken";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TargetHandoverOrder,
    ::testing::Values(
        Case{"NoteThenVelocity", {{Op::kOkNote, 1}, {Op::kOkVel, 2}}, "1 / 2"},
        Case{"VelocityThenNote", {{Op::kOkVel, 2}, {Op::kOkNote, 1}}, "1 / 2"},
        Case{"TakenBetween", {{Op::kOkNote, 1}, {Op::kTake, 0}, {Op::kOkVel, 2}}, "1 / 2"},
        Case{"TheLaterOkOfATargetWins",
             {{Op::kOkNote, 1}, {Op::kOkVel, 2}, {Op::kOkNote, 3}},
             "3 / 2"},
        // Seven offers, none taken: more than the slots the offers land through.
        Case{"MoreOksThanSlots",
             {{Op::kOkNote, 1},
              {Op::kOkVel, 2},
              {Op::kOkNote, 3},
              {Op::kOkVel, 4},
              {Op::kOkNote, 5},
              {Op::kOkVel, 6},
              {Op::kOkNote, 7}},
             "7 / 6"},
        Case{"TheMachinesOwnChangeToTheOtherTargetStands",
             {{Op::kOkNote, 1}, {Op::kMachineVel, -1}},
             "1 / -"},
        Case{"ATakenChoiceIsNotOfferedAgain",
             {{Op::kOkVel, 2}, {Op::kTake, 0}, {Op::kMachineVel, -1}, {Op::kOkNote, 1}},
             "1 / -"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

}  // namespace
