/*
 * Goes between note bytes and names by way of a MIDI key: the key divided by 12 gives the octave
 * digit, and the remainder picks the name from a table that both directions share.
 */
#include "play/NoteNames.h"

#include <cctype>

#include "NoCase.h"
#include "khost/NoteBytes.h"

namespace khost {
namespace {

constexpr const char* kSemitones[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                        "F#", "G-", "G#", "A-", "A#", "B-"};

}  // namespace

std::string NoteName(std::int32_t noteByte) {
  if (noteByte == kNoteOffByte) return "off";
  if (!IsNoteByte(noteByte)) return std::to_string(noteByte);
  const int key = MidiKey(noteByte);
  return std::string(kSemitones[key % 12]) + std::to_string(key / 12);
}

bool ParseNoteName(const std::string& text, std::int32_t& noteByte) {
  if (EqualNoCase(text, "off")) {
    noteByte = kNoteOffByte;
    return true;
  }
  if (text.size() != 3 || !std::isdigit(static_cast<unsigned char>(text[2]))) return false;
  for (int s = 0; s < 12; ++s) {
    if (!EqualNoCase(text.substr(0, 2), kSemitones[s])) continue;
    // For "C#5", 5 * 12 + 1 is key 61, which becomes note byte 82.
    noteByte = NoteByteOfKey((text[2] - '0') * 12 + s);
    return true;
  }
  return false;
}

}  // namespace khost
