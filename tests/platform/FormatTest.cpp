// The DLL's own formatter gives what the C library's vsnprintf gives, for every conversion the
// machine's texts use, at every buffer size from none to more than enough.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win32/dll/Format.h"

namespace {

// The length returned and the whole buffer: the text, its NUL and what lies past them untouched.
struct Result {
  int length;
  std::string buffer;
};

using Formatter = int (*)(char*, std::size_t, const char*, va_list);

Result Format(Formatter formatter, std::size_t size, const char* format, ...) {
  char buffer[64];
  std::memset(buffer, '#', sizeof buffer);
  va_list args;
  va_start(args, format);
  const int length = formatter(size != 0 ? buffer : nullptr, size, format, args);
  va_end(args);
  return {length, std::string(buffer, sizeof buffer)};
}

// Each case at every size up to 40 bytes: the same length, the same text, cut alike.
#define EXPECT_AS_THE_C_LIBRARY(format, ...)                                       \
  for (std::size_t size = 0; size <= 40; ++size) {                                 \
    const Result ours = Format(platform::FormatText, size, format, __VA_ARGS__);   \
    const Result theirs = Format(std::vsnprintf, size, format, __VA_ARGS__);       \
    EXPECT_EQ(ours.length, theirs.length) << format << " in " << size << " bytes"; \
    EXPECT_EQ(ours.buffer, theirs.buffer) << format << " in " << size << " bytes"; \
  }

TEST(FormatText, GivesTheCLibrarysTextsForTheMachinesConversions) {
  // The machine's own formats.
  EXPECT_AS_THE_C_LIBRARY("%d divs", 3);
  EXPECT_AS_THE_C_LIBRARY("1/%d ticks", 255);
  EXPECT_AS_THE_C_LIBRARY("All (%d)", 128);
  EXPECT_AS_THE_C_LIBRARY("%d", -2147483647 - 1);
  EXPECT_AS_THE_C_LIBRARY("[%s] %d: %s", "T", 1, "Velocity");
  EXPECT_AS_THE_C_LIBRARY("%s%lld.%02lld%%", "-", 198LL, 44LL);
  EXPECT_AS_THE_C_LIBRARY("%s%lld.%02lld%%", "", 100LL, 0LL);
  EXPECT_AS_THE_C_LIBRARY("%s\nCurrent assign:", "Seq");
  EXPECT_AS_THE_C_LIBRARY("%s", "");
  EXPECT_AS_THE_C_LIBRARY("Machine named '%s' not found (%s)", "Synth", "Seq");
  // The rest of what it takes: flags, widths, precisions and the other conversions.
  EXPECT_AS_THE_C_LIBRARY("%5d|%-5d|%05d|%.3d|%5.3d", 42, 42, -42, 7, -7);
  EXPECT_AS_THE_C_LIBRARY("%*d|%-*d|%.*s", 6, 1, 4, 2, 3, "abcdef");
  EXPECT_AS_THE_C_LIBRARY("%u %x %X %08x", 4294967295u, 48879u, 48879u, 255u);
  EXPECT_AS_THE_C_LIBRARY("%c%c%3c", 'a', 'b', 'c');
  EXPECT_AS_THE_C_LIBRARY("%8s|%-8s|%.2s", "ab", "cd", "efgh");
  EXPECT_AS_THE_C_LIBRARY("%lld %llu", -9223372036854775807LL - 1, 18446744073709551615ULL);
  EXPECT_AS_THE_C_LIBRARY("%hd %zu", 12, static_cast<std::size_t>(34));
  EXPECT_AS_THE_C_LIBRARY("100%% %d%%", 5);
}

TEST(FormatText, TakesWindowsSizeI64) {
  EXPECT_EQ(Format(platform::FormatText, 32, "%I64d %02I64d", static_cast<int64_t>(-5000000000LL),
                   static_cast<int64_t>(7))
                .buffer.c_str(),
            std::string("-5000000000 07"));
}

}  // namespace
