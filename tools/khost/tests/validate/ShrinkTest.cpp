// Shrinking keeps what a failure needs and nothing else; the sequences are drawn from the seed
// alone, the same on every build.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <variant>

#include "khost/Library.h"
#include "tessary/Tessary.h"
#include "validate/Shrink.h"
#include "validate/world/Ops.h"

namespace validatetest {
namespace {

using khost::validate::FormatOp;
using khost::validate::Op;
namespace op = khost::validate::op;
using Ops = std::vector<Op>;

Op Work(int samples) {
  op::Work w;
  w.machine = "Seq0";
  w.samples = samples;
  return w;
}

// A tick of one global and `rows` track rows of two values.
Op Tick(int rows) {
  op::Tick t;
  t.machine = "Seq0";
  t.globals = 1;
  t.trackParams = 2;
  t.values.assign(1 + 2 * static_cast<std::size_t>(rows), 7);
  return t;
}

// A work block's samples, else minus the values of a tick.
int Size(const Op& o) {
  if (const auto* t = std::get_if<op::Tick>(&o)) return -static_cast<int>(t->values.size());
  return std::get<op::Work>(o).samples;
}

std::vector<int> Samples(const Ops& ops) {
  std::vector<int> out;
  for (const Op& o : ops) out.push_back(Size(o));
  return out;
}

struct ShrinkCase {
  const char* name;
  std::function<bool(const Ops&)> fails;
  // What is left: work blocks by their samples, ticks as minus their value count.
  std::vector<int> left;
};

void PrintTo(const ShrinkCase& c, std::ostream* os) { *os << c.name; }

bool Has(const Ops& ops, int samples) {
  for (const Op& o : ops)
    if (std::holds_alternative<op::Work>(o) && Size(o) == samples) return true;
  return false;
}

// Forty operations: work blocks of 1 to 40 samples, with a tick of six rows in the middle.
Ops Sequence() {
  Ops ops;
  for (int i = 1; i <= 40; ++i) {
    ops.push_back(Work(i));
    if (i == 20) ops.push_back(Tick(6));
  }
  return ops;
}

class ShrinkTest : public ::testing::TestWithParam<ShrinkCase> {};

TEST_P(ShrinkTest, LeavesOnlyWhatTheFailureNeeds) {
  const ShrinkCase& c = GetParam();
  const auto s = khost::validate::Shrink(Sequence(), c.fails, khost::validate::SimplerForms);
  EXPECT_EQ(Samples(s.ops), c.left);
  EXPECT_TRUE(c.fails(s.ops));
  // Nothing more can go: without any one of what is left, it passes.
  for (std::size_t i = 0; i < s.ops.size(); ++i) {
    Ops without = s.ops;
    without.erase(without.begin() + static_cast<std::ptrdiff_t>(i));
    EXPECT_FALSE(c.fails(without)) << "operation " << i << " is not needed";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShrinkTest,
    ::testing::Values(
        ShrinkCase{"OneOperation", [](const Ops& o) { return Has(o, 33); }, {33}},
        ShrinkCase{"TwoFarApart", [](const Ops& o) { return Has(o, 3) && Has(o, 38); }, {3, 38}},
        // Blocks of at least 60 samples in all: the first pair found that makes it.
        ShrinkCase{"ASum",
                   [](const Ops& o) {
                     int sum = 0;
                     for (const Op& each : o) sum += std::max(Size(each), 0);
                     return sum >= 60;
                   },
                   {37, 38}},
        // Any tick with two rows or more: the tick alone, cut to two rows.
        ShrinkCase{"ATickOfTwoRows",
                   [](const Ops& o) {
                     for (const Op& each : o)
                       if (Size(each) <= -5) return true;
                     return false;
                   },
                   {-5}},
        ShrinkCase{"AlwaysFails", [](const Ops&) { return true; }, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShrinkTest, StopsAtItsBudgetWithASequenceThatStillFails) {
  int runs = 0;
  const auto fails = [&](const Ops& o) {
    ++runs;
    return Has(o, 3) && Has(o, 38);
  };
  const auto s = khost::validate::Shrink(Sequence(), fails, khost::validate::SimplerForms, 5);
  EXPECT_EQ(s.attempts, 5);
  EXPECT_EQ(runs, 5);
  EXPECT_TRUE(Has(s.ops, 3) && Has(s.ops, 38));
}

// The same seed gives the same sequence; the texts of a few of seed 1's operations are written
// down here, so that a build whose draws differ fails on them.
TEST(GenerateOpsTest, AreTheSameForASeedOnEveryBuild) {
  std::string error;
  auto lib = khost::Library::Open(khost::BesideExecutable(khost::tessary::LibraryFile()), error);
  ASSERT_TRUE(lib) << error;
  const auto ops = khost::validate::GenerateOps(1, 400, lib->Description());
  const auto again = khost::validate::GenerateOps(1, 400, lib->Description());
  const auto other = khost::validate::GenerateOps(2, 400, lib->Description());
  ASSERT_EQ(ops.size(), 400u);
  std::string a, b, c;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    a += FormatOp(ops[i]) + "\n";
    b += FormatOp(again[i]) + "\n";
    c += FormatOp(other[i]) + "\n";
  }
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(FormatOp(ops[2]), "text \"Seq0\" parameter 11 value 167739021");
  EXPECT_EQ(FormatOp(ops[3]),
            "trigger storm on \"Seq0\" at 13446 samples a tick: 49/4 255/50 26/17 41/16 25/35 "
            "26/41 195/63 255/37 255/58 136/35 143/24 243/11 255/33 183/50 128/62 52/7 219/12 "
            "255/9 43/31 255/8 57/61 13/24 135/25 148/13 60/25 97/45");
  EXPECT_EQ(FormatOp(ops[4]),
            "tick \"Seq0\" at 88856 samples a tick: globals 214 0 0 1 255 133 255 118 255");
}

}  // namespace
}  // namespace validatetest
