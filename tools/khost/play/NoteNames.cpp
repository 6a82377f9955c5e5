#include "play/NoteNames.h"

#include <cctype>

#include "NoCase.h"

namespace khost {
namespace {

constexpr const char* kSemitones[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                        "F#", "G-", "G#", "A-", "A#", "B-"};

}  // namespace

std::string NoteName(std::int32_t noteByte) {
  if (noteByte == 255) return "off";
  if (noteByte < 1 || noteByte > 254 || (noteByte - 1) % 16 >= 12) return std::to_string(noteByte);
  return std::string(kSemitones[(noteByte - 1) % 16]) + std::to_string((noteByte - 1) / 16);
}

bool ParseNoteName(const std::string& text, std::int32_t& noteByte) {
  if (EqualNoCase(text, "off")) {
    noteByte = 255;
    return true;
  }
  if (text.size() != 3 || !std::isdigit(static_cast<unsigned char>(text[2]))) return false;
  for (int s = 0; s < 12; ++s) {
    if (!EqualNoCase(text.substr(0, 2), kSemitones[s])) continue;
    noteByte = (text[2] - '0') * 16 + s + 1;
    return true;
  }
  return false;
}

}  // namespace khost
