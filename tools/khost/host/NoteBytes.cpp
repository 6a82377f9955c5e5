/*
 * Converts between keys and note bytes, which step by sixteen for twelve notes: byte 65 is key 48.
 */
#include "khost/NoteBytes.h"

namespace khost {

bool IsNoteByte(std::int32_t v) { return v >= 1 && v <= 254 && (v - 1) % 16 < 12; }

int MidiKey(std::int32_t noteByte) { return (noteByte - 1) / 16 * 12 + (noteByte - 1) % 16; }

std::int32_t NoteByteOfKey(std::int64_t key) {
  return static_cast<std::int32_t>(key / 12 * 16 + key % 12 + 1);
}

}  // namespace khost
