// Message boxes: the line they are printed as, and their capture while a machine call runs.
#include <gtest/gtest.h>

#include <cstdio>

#include "khost/MessageBoxes.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace khost {
namespace {

struct LineCase {
  const char* name;
  MessageBoxRecord box;
  const char* line;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class MessageBoxLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(MessageBoxLineTest, FormatsAndParsesBack) {
  const LineCase& c = GetParam();
  EXPECT_EQ(FormatMessageBox(c.box), c.line);
  MessageBoxRecord parsed;
  ASSERT_TRUE(ParseMessageBoxLine(c.line, parsed));
  EXPECT_EQ(parsed, c.box);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MessageBoxLineTest,
    ::testing::Values(
        LineCase{
            "OneLine", {"Error", "Incompatible data"}, "message box \"Error\": Incompatible data"},
        LineCase{"Newlines", {"Error", "a\nb\n* c"}, "message box \"Error\": a\\nb\\n* c"},
        LineCase{"QuotesAndColons", {"About", "x: \"y\""}, "message box \"About\": x: \"y\""},
        LineCase{"Empty", {"", ""}, "message box \"\": "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MessageBoxLineTest, OtherLinesAreNotMessageBoxes) {
  MessageBoxRecord box;
  EXPECT_FALSE(ParseMessageBoxLine("message box Error: x", box));
  EXPECT_FALSE(ParseMessageBoxLine("[ RUN      ] x", box));
  EXPECT_FALSE(ParseMessageBoxLine("message box \"Error\" x", box));
}

// Raises a box the way the machine does on this platform.
void Raise(const char* caption, const char* text) {
#ifdef _WIN32
  EXPECT_EQ(MessageBoxA(nullptr, text, caption, MB_OK), IDOK);
#else
  MessageBoxRecord box{caption, text};
  std::fprintf(stderr, "%s\n", FormatMessageBox(box).c_str());
#endif
}

TEST(MessageBoxCaptureTest, BoxesRaisedDuringACaptureAreRecordedInOrder) {
  std::vector<MessageBoxRecord> boxes;
  {
    MessageBoxCapture capture(boxes);
    Raise("Error", "Incompatible data");
    {
      MessageBoxCapture inner(boxes);
      Raise("About", "Korvex\nline two");
    }
    std::fprintf(stderr, "not a box\n");
  }
  EXPECT_EQ(boxes, (std::vector<MessageBoxRecord>{{"Error", "Incompatible data"},
                                                  {"About", "Korvex\nline two"}}));
}

#ifndef _WIN32
// Natively only: on Windows a box raised with no capture of ours waits for a watcher of its own.
TEST(MessageBoxCaptureTest, CaptureThatIsOffRecordsNothing) {
  std::vector<MessageBoxRecord> boxes;
  {
    MessageBoxCapture off(boxes, false);
    Raise("Error", "Incompatible data");
  }
  EXPECT_TRUE(boxes.empty());
}
#endif

}  // namespace
}  // namespace khost
