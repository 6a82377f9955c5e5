// The machine's saved data: two target blocks, the note target's first. A block is a version
// byte (1), an assigned marker (0 or not), and when assigned the machine's name with its NUL, the
// parameter index and the kind, both int32 little-endian. The song reader writes it for a song's
// "assign", the validator writes, reads and damages it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace khost::tessary {

enum TargetKind : std::int32_t { kGlobalTarget = 1, kTrackTarget = 2, kAttributeTarget = 65 };

struct SavedTarget {
  bool assigned = false;
  std::string name;
  std::int32_t index = 0;
  std::int32_t kind = kGlobalTarget;

  static SavedTarget To(std::string name, std::int32_t kind, std::int32_t index) {
    return {true, std::move(name), index, kind};
  }
  bool operator==(const SavedTarget& o) const {
    return assigned == o.assigned &&
           (!assigned || (name == o.name && index == o.index && kind == o.kind));
  }
};

void AppendTarget(std::vector<std::uint8_t>& out, const SavedTarget& target);
std::vector<std::uint8_t> EncodeTargets(const SavedTarget& note, const SavedTarget& velocity);

// Reads exactly two well-formed blocks; false for anything else (a wrong version, bytes missing,
// bytes left over).
bool DecodeTargets(const std::vector<std::uint8_t>& bytes, SavedTarget& note,
                   SavedTarget& velocity);

// A saved name holds at most this many characters once loaded.
constexpr std::size_t kSavedNameMost = 127;

// The bytes with every name cut to what a loaded record holds: what saving the loaded data gives.
// Bytes that are not two well-formed blocks are returned as they are.
std::vector<std::uint8_t> WithNamesCut(const std::vector<std::uint8_t>& bytes);

// Saved data as the validator shows it: hexadecimal with the names as text, the first `most`
// bytes.
std::string SavedDataText(const std::vector<std::uint8_t>& bytes, std::size_t most = 48);

}  // namespace khost::tessary
