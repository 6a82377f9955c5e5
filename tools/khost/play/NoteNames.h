// Note bytes by name, as song files and timelines write them: octave × 16 + semitone + 1, so "C-5"
// is octave 5's C (81) and "C#5" its C sharp (82); "off" is 255.
#pragma once

#include <cstdint>
#include <string>

namespace khost {

// The name of a note byte; a byte that is no note comes back as its number.
std::string NoteName(std::int32_t noteByte);
// A name of three characters (C-5, C#5) or "off", letter case aside.
bool ParseNoteName(const std::string& text, std::int32_t& noteByte);

}  // namespace khost
