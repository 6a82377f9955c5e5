// The data streams khost hands to machines, driven through position 0 of their tables as a machine
// drives them.
#include <gtest/gtest.h>

#include <vector>

#include "khost/Calls.h"
#include "khost/Streams.h"

namespace khost {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What a machine's ReadBytes call would leave in a destination that held 0xEE before.
struct ReadCase {
  const char* name;
  Bytes data;
  // The size of each ReadBytes call, in order; a size may go beyond what is left in data.
  std::vector<int> reads;
  EndOfData end;
  Bytes expected;  // every read's destination, one after the other
  // Bytes asked for beyond the data, added up over all reads. It does not depend on what end puts
  // in their place.
  std::size_t pastEnd;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class InputStreamTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(InputStreamTest, ReadBytesDeliversTheNextBytes) {
  const ReadCase& c = GetParam();
  InputStream in(c.data, c.end);
  Bytes got;
  for (int count : c.reads) {
    // A new destination for each read, filled with 0xEE so that bytes left untouched can be told
    // from bytes filled with 0, 0xFF or 0xCD.
    Bytes dest(count, 0xEE);
    CallPosition<void>(in.Raw(), stream::kTransfer, static_cast<void*>(dest.data()), count);
    got.insert(got.end(), dest.begin(), dest.end());
  }
  EXPECT_EQ(got, c.expected);
  EXPECT_EQ(in.BytesPastEnd(), c.pastEnd);
  // The stream keeps the sizes asked for, not the number of bytes it could deliver.
  EXPECT_EQ(in.ReadSizes(), c.reads);
}

// In the Ended cases the data runs out between reads: from {7} the first read takes the only byte,
// and the reads of 1 and 4 that follow are wholly past the end, which makes 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputStreamTest,
    ::testing::Values(
        ReadCase{"InOrder", {1, 2, 3, 4, 5}, {1, 4}, EndOfData::kZeroFill, {1, 2, 3, 4, 5}, 0},
        ReadCase{"ShortReadZeroFills", {1, 2}, {4}, EndOfData::kZeroFill, {1, 2, 0, 0}, 2},
        ReadCase{"ShortReadLeavesTheRest",
                 {1, 2},
                 {4},
                 EndOfData::kLeaveUntouched,
                 {1, 2, 0xEE, 0xEE},
                 2},
        ReadCase{"EndedZeroFills", {7}, {1, 1, 4}, EndOfData::kZeroFill, {7, 0, 0, 0, 0, 0}, 5},
        ReadCase{"EndedLeavesUntouched",
                 {7},
                 {1, 1, 4},
                 EndOfData::kLeaveUntouched,
                 {7, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE},
                 5},
        ReadCase{"EmptyLeavesUntouched", {}, {1}, EndOfData::kLeaveUntouched, {0xEE}, 1},
        ReadCase{"ShortReadFillsFF", {1, 2}, {4}, EndOfData::kFillFF, {1, 2, 0xFF, 0xFF}, 2},
        ReadCase{"EndedFillsCD", {7}, {1, 2}, EndOfData::kFillCD, {7, 0xCD, 0xCD}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OutputStreamTest, WriteBytesAppendsInOrderAndKeepsTheCounts) {
  OutputStream out;
  const std::uint8_t a[] = {1, 2, 3};
  const std::uint8_t b[] = {9};
  CallPosition<void>(out.Raw(), stream::kTransfer, static_cast<const void*>(a), 3);
  // A write of no bytes adds nothing to the data but is still kept as a call, hence the 0 in the
  // sizes.
  CallPosition<void>(out.Raw(), stream::kTransfer, static_cast<const void*>(b), 0);
  CallPosition<void>(out.Raw(), stream::kTransfer, static_cast<const void*>(b), 1);
  EXPECT_EQ(out.Bytes(), (Bytes{1, 2, 3, 9}));
  EXPECT_EQ(out.WriteSizes(), (std::vector<int>{3, 0, 1}));
}

}  // namespace
}  // namespace khost
