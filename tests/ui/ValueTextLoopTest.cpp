// Machines of this kind can be each other's targets (the dialog lists every other machine, and a
// song's saved data may name the machine itself). Their Note and Velocity texts are borrowed from
// the target, so a loop of such machines would ask itself for the same text for ever: the text
// asked for again while it is being made is none.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "support/FakeSong.h"
#include "target/TargetParam.h"

namespace {

struct Loop {
  const char* what;
  // The note and velocity targets of A and B: machine, kind, index (empty machine: unassigned).
  struct Target {
    const char* machine;
    int32_t kind;
    int32_t index;
  } aNote, aVel, bNote, bVel;
  // Asked of A: the text of Note or Velocity (positions 9 and 10) for value 60.
  int32_t position;
  const char* text;  // null: none
};

void PrintTo(const Loop& c, std::ostream* os) { *os << c.what; }

class ValueTextLoop : public ::testing::TestWithParam<Loop> {};

TEST_P(ValueTextLoop, EndsWithoutAText) {
  const Loop& c = GetParam();
  fake::Host host;
  host.Add("Synth", fake::SynthDescription());
  mi& a = host.AddSequencer("A");
  mi& b = host.AddSequencer("B");
  auto assign = [](CTargetParam* t, const Loop::Target& to) {
    if (to.machine != nullptr) t->Assign(to.machine, to.kind, to.index);
  };
  assign(a.noteTarget, c.aNote);
  assign(a.velTarget, c.aVel);
  assign(b.noteTarget, c.bNote);
  assign(b.velTarget, c.bVel);
  const char* text = a.TextForValue(c.position, 60);
  if (c.text == nullptr)
    EXPECT_EQ(text, nullptr);
  else
    EXPECT_STREQ(text, c.text);
  // And nothing is left half-done: the texts of A itself still come, and the same text again.
  EXPECT_STREQ(a.TextForValue(0, 3), "3 divs");
  const char* again = a.TextForValue(c.position, 60);
  if (c.text == nullptr)
    EXPECT_EQ(again, nullptr);
  else
    EXPECT_STREQ(again, c.text);
}

constexpr Loop::Target kNone{nullptr, 0, 0};
constexpr Loop::Target kANote{"A", tkTrack, 0};
constexpr Loop::Target kBNote{"B", tkTrack, 0};
constexpr Loop::Target kBVelocity{"B", tkTrack, 1};
constexpr Loop::Target kAVelocity{"A", tkTrack, 1};
constexpr Loop::Target kSynthNote{"Synth", tkTrack, 0};
constexpr Loop::Target kSynthVelocity{"Synth", tkTrack, 1};

INSTANTIATE_TEST_SUITE_P(
    Cases, ValueTextLoop,
    ::testing::Values(
        Loop{"its own note", kANote, kNone, kNone, kNone, 9, nullptr},
        Loop{"its own velocity", kNone, kAVelocity, kNone, kNone, 10, nullptr},
        Loop{"each other's note", kBNote, kNone, kANote, kNone, 9, nullptr},
        Loop{"each other's velocity", kNone, kBVelocity, kNone, kAVelocity, 10, nullptr},
        // No loop: B's note text is Synth's own.
        Loop{"a chain that ends in Synth", kBNote, kNone, kSynthNote, kNone, 9, "p1=60"},
        // A chain that passes A again for its other text is no loop. 60 scaled onto
        // A's or B's Note (1 to 156) is 37; onto Synth's Velocity (0 to 254), 60.
        Loop{"its velocity on its own note", kSynthNote, kANote, kNone, kNone, 10, "p1=37"},
        Loop{"its note on its own velocity", kAVelocity, kSynthVelocity, kNone, kNone, 9, "p2=60"},
        Loop{"its velocity on B's note, and B's on its note", kSynthNote, kBNote, kANote, kNone, 10,
             "p1=37"},
        Loop{"its note on its velocity, its velocity on its note", kAVelocity, kANote, kNone, kNone,
             9, nullptr}),
    [](const auto& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

}  // namespace
