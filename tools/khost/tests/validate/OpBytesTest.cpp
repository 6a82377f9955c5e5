// Operations as bytes, the fuzzer's input and --sequence's: what the battery draws comes back from
// its bytes, and any bytes at all decode to operations the battery can run and print.
#include <gtest/gtest.h>

#include "khost/Library.h"
#include "tessary/Tessary.h"
#include "validate/world/Ops.h"
#include "validate/world/Targets.h"

namespace validatetest {
namespace {

using khost::validate::DecodeOps;
using khost::validate::EncodeOps;
using khost::validate::FormatOp;
using khost::validate::Op;

const khost::MachineDesc& Desc() {
  static const khost::MachineDesc desc = [] {
    std::string error;
    auto lib = khost::Library::Open(khost::BesideExecutable(khost::tessary::LibraryFile()), error);
    return lib ? lib->Description() : khost::MachineDesc{};
  }();
  return desc;
}

TEST(OpBytesTest, DrawnSequencesComeBackFromTheirBytes) {
  ASSERT_FALSE(Desc().globals.empty());
  for (std::uint32_t seed : {1u, 2u, 77u}) {
    const std::vector<Op> ops = khost::validate::GenerateOps(seed, 1000, Desc());
    const std::vector<Op> back = DecodeOps(EncodeOps(ops), Desc());
    ASSERT_EQ(back.size(), ops.size()) << "seed " << seed;
    for (std::size_t i = 0; i < ops.size(); ++i)
      ASSERT_TRUE(back[i] == ops[i]) << "seed " << seed << ", operation " << i << ": "
                                     << FormatOp(ops[i]) << "\ncame back as " << FormatOp(back[i]);
  }
}

struct ByteCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::vector<std::string> ops;  // as FormatOp prints them
};

void PrintTo(const ByteCase& c, std::ostream* os) { *os << c.name; }

class DecodeTest : public ::testing::TestWithParam<ByteCase> {};

TEST_P(DecodeTest, GivesTheseOperations) {
  std::vector<std::string> got;
  for (const Op& op : DecodeOps(GetParam().bytes, Desc())) got.push_back(FormatOp(op));
  EXPECT_EQ(got, GetParam().ops);
}

// Name byte n is the nth name of the battery's songs: its targets, then Seq0 to Seq3.
std::uint8_t Seq(int i) {
  return static_cast<std::uint8_t>(khost::validate::TargetPresets().size() + i);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeTest,
    ::testing::Values(
        ByteCase{"Nothing", {}, {}},
        ByteCase{"WorkOfSmallAndWholeNumbers",
                 {7, Seq(0), 128, 7, Seq(1), 0xF8, 200, 7, Seq(1), 0xFA, 0x00, 0x00, 0x00, 0x80},
                 {"work \"Seq0\" 64 samples", "work \"Seq1\" 200 samples",
                  "work \"Seq1\" -2147483648 samples"}},
        ByteCase{
            "KindsWrapAndReadsPastTheEndAreZeros", {7 + 18, Seq(0)}, {"work \"Seq0\" 0 samples"}},
        ByteCase{
            "ANameSpeltOut", {3, Seq(0), 0xFF, 6, 'Q', 'u', 'i'}, {"rename \"Seq0\" to \"Qui\""}},
        ByteCase{"ABuiltInByAnyIndex",
                 {1, 0, 0xFA, 0xFF, 0xFF, 0xFF, 0xFF},
                 {"add the built-in \"Overlongoooo...\" (200 characters) as \"Synth\""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpBytesTest, AnyBytesGiveOperationsThatPrint) {
  khost::validate::Rng rng(5);
  for (int n = 0; n < 200; ++n) {
    std::vector<std::uint8_t> bytes;
    for (int i = rng.Range(0, 4000); i > 0; --i)
      bytes.push_back(static_cast<std::uint8_t>(rng.Next()));
    const std::vector<Op> ops = DecodeOps(bytes, Desc());
    EXPECT_LE(static_cast<int>(ops.size()), khost::validate::kMostDecodedOps);
    for (const Op& op : ops) EXPECT_FALSE(FormatOp(op).empty());
  }
}

}  // namespace
}  // namespace validatetest
