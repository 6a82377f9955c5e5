/*
 * Converts target records to the machine's saved bytes and back. AppendTarget and ReadTarget hold
 * the two sides of one block layout and must change together. ReadTarget moves a shared position
 * through the bytes, and DecodeTargets succeeds when two blocks end exactly at the last byte.
 */
#include "SavedTargets.h"

#include "host/Hex.h"

namespace khost::tessary {
namespace {

void AppendInt32(std::vector<std::uint8_t>& out, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  // Lowest byte first: 65 becomes 41 00 00 00 in hexadecimal.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(u >> shift));
}

bool ReadTarget(const std::vector<std::uint8_t>& in, std::size_t& at, SavedTarget& t) {
  if (at + 2 > in.size() || in[at] != 1) return false;
  t = SavedTarget{};
  t.assigned = in[at + 1] != 0;
  at += 2;
  if (!t.assigned) return true;
  while (at < in.size() && in[at] != 0) t.name += static_cast<char>(in[at++]);
  // Nine bytes are the NUL and two int32 values. A name without a NUL has run to the end by now,
  // so it is refused here too.
  if (at + 9 > in.size()) return false;
  ++at;
  auto int32 = [&] {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(in[at++]) << (8 * i);
    return static_cast<std::int32_t>(u);
  };
  t.index = int32();
  t.kind = int32();
  return true;
}

}  // namespace

void AppendTarget(std::vector<std::uint8_t>& out, const SavedTarget& t) {
  out.push_back(1);
  out.push_back(t.assigned ? 0xFF : 0x00);
  if (!t.assigned) return;
  // Reading stops at the first NUL, so the name must not contain one.
  out.insert(out.end(), t.name.begin(), t.name.end());
  out.push_back(0);
  AppendInt32(out, t.index);
  AppendInt32(out, t.kind);
}

std::vector<std::uint8_t> EncodeTargets(const SavedTarget& note, const SavedTarget& velocity) {
  std::vector<std::uint8_t> out;
  AppendTarget(out, note);
  AppendTarget(out, velocity);
  return out;
}

bool DecodeTargets(const std::vector<std::uint8_t>& bytes, SavedTarget& note,
                   SavedTarget& velocity) {
  // After a false result the outputs may hold partly read values.
  std::size_t at = 0;
  return ReadTarget(bytes, at, note) && ReadTarget(bytes, at, velocity) && at == bytes.size();
}

std::vector<std::uint8_t> WithNamesCut(const std::vector<std::uint8_t>& bytes) {
  SavedTarget note, velocity;
  if (!DecodeTargets(bytes, note, velocity)) return bytes;
  for (SavedTarget* t : {&note, &velocity})
    if (t->name.size() > kSavedNameMost) t->name.resize(kSavedNameMost);
  return EncodeTargets(note, velocity);
}

std::string SavedDataText(const std::vector<std::uint8_t>& bytes, std::size_t most) {
  HexStyle style;
  style.textRuns = true;
  style.most = most;
  return HexBytes(bytes, style);
}

}  // namespace khost::tessary
