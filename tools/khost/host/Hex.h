// Bytes and numbers in hexadecimal, as every part of khost prints them: saved data in a timeline,
// in the validator's findings, and the flags of a description.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace khost {

struct HexStyle {
  // Runs of three or more printable bytes (a target's machine name) stand as "text".
  bool textRuns = false;
  // Bytes from this many on are left out, and their count told.
  std::size_t most = static_cast<std::size_t>(-1);
  // What no bytes at all show as.
  const char* none = "";
};

// "01 FF 41 62 63" (or `01 FF "Abc"` with text runs), two upper-case digits a byte.
std::string HexBytes(const std::vector<std::uint8_t>& bytes, const HexStyle& style = {});

// "0x1F".
std::string HexNumber(std::uint32_t value);

}  // namespace khost
