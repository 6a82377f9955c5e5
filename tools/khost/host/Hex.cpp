/*
 * Writes bytes and 32-bit values as upper-case hex from one digit table; the style decides on
 * quoted text runs, a cap and a word for no bytes.
 */
#include "Hex.h"

namespace khost {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// A quote counts as unprintable, so it cannot appear inside a quoted run.
bool Printable(std::uint8_t b) { return b >= 0x20 && b < 0x7F && b != '"'; }

}  // namespace

std::string HexBytes(const std::vector<std::uint8_t>& bytes, const HexStyle& style) {
  if (bytes.empty()) return style.none;
  std::string out;
  for (std::size_t i = 0; i < bytes.size() && i < style.most;) {
    if (i > 0) out += ' ';
    std::size_t run = 0;
    while (style.textRuns && i + run < bytes.size() && Printable(bytes[i + run])) ++run;
    if (run >= 3) {
      out += '"' +
             std::string(bytes.begin() + static_cast<std::ptrdiff_t>(i),
                         bytes.begin() + static_cast<std::ptrdiff_t>(i + run)) +
             '"';
      i += run;
      continue;
    }
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
    ++i;
  }
  if (bytes.size() > style.most) out += " ... (" + std::to_string(bytes.size()) + " bytes)";
  return out;
}

std::string HexNumber(std::uint32_t value) {
  std::string digits;
  // The body runs once even for zero, giving "0x0"; 0x1F puts F in first, then 1 before it.
  do {
    digits.insert(digits.begin(), kDigits[value & 15]);
    value >>= 4;
  } while (value != 0);
  return "0x" + digits;
}

}  // namespace khost
