// The host calls of the sequence checks, as data: generated from a seed, run against a song (see
// ValidateWorld.h), printed one per line, and dropped chunk by chunk when a failing sequence is
// shrunk. Every operation names the machine it acts on, so that one whose machine is missing
// (its adding was dropped, or it was removed) does nothing.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "khost/Description.h"

namespace khost::validate {

enum class OpKind {
  kAdd,        // a machine of the library, in place of one of that name: bytes = its saved data
               // unless c is 1 (a new machine);
               // a = what reads past the end give (0 zeros, 1 untouched), b = tracks (0: none set),
               // d = what CurrentMachine answers it (0 its record, 1 null, 2 a record without it)
  kAddTarget,  // a built-in machine: preset a under the name `machine`
  kRemove,     // a = 1: and cleaned up after (interface word cleared, null info and name)
  kRename,     // to `other`
  kNullName,   // the host answers null for the machine's name while a is 1
  kTracks,     // SetTrackCount(a)
  kTick,       // samplesPerTick a; values: b globals, then rows of c track values
  kWork,       // a work call for a block of a samples
  kMidi,       // MidiNoteIn(a, b, c)
  kChannel,    // attribute 0 = a, then ApplyAttributes
  kStop,       // StopPlayback
  kText,       // TextForValue(a, b)
  kCommand,    // RunCommand(a); "Assign" (0) is cancelled
  kAssign,     // the Assign dialog: machine `other`; values: note and velocity entry as kind letter
               // and index (letter 0: select none); OK when c
  kSaveLoad,   // saves, loads the bytes into a new machine, and saves that
  kStorm,      // samplesPerTick a; values: pairs of a Trigger value and a work block
  kCallback,   // the built-in `machine` calls back from its call a (0 ProcessTick, 1 ApplyAttributes,
               // 2 TextForValue) c times: action b (Callback::Action); values: its a, b, c, then
               // for an assign the note and velocity entries as kAssign's, `other` the machine
  kReplace,    // the built-in `machine` gets a new description (VariedDescription of generation a)
               // and its old one is freed
};

struct Op {
  OpKind kind = OpKind::kWork;
  std::string machine;
  std::string other;
  std::vector<std::uint8_t> bytes;
  std::vector<std::int32_t> values;
  std::int32_t a = 0;
  std::int32_t b = 0;
  std::int32_t c = 0;
  std::int32_t d = 0;
};

std::string FormatOp(const Op& op);

// Smaller forms of one operation, smallest first: a new machine for one loaded from saved data, a
// tick with fewer track rows, a storm with fewer triggers. Shrinking tries them once no operation can be dropped.
std::vector<Op> SimplerForms(const Op& op);

// The names the sequences give the library's machines.
const std::vector<std::string>& SequencerNames();

// `count` operations for a library with this description, drawn from `seed` alone (the draws are
// the same on every platform).
std::vector<Op> GenerateOps(std::uint32_t seed, int count, const MachineDesc& desc);

// The draws, shared with the other checks. std::mt19937's sequence is fixed by the standard; the
// distributions are not, so none is used.
class Rng {
 public:
  explicit Rng(std::uint32_t seed) : engine_(seed) {}
  std::uint32_t Next() { return static_cast<std::uint32_t>(engine_()); }
  // 0 to n - 1.
  int Below(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
  // lowest to highest inclusive.
  std::int32_t Range(std::int64_t lowest, std::int64_t highest);
  bool Chance(int percent) { return Below(100) < percent; }
  template <typename T>
  const T& Pick(const std::vector<T>& from) {
    return from[static_cast<std::size_t>(Below(static_cast<int>(from.size())))];
  }

 private:
  std::mt19937 engine_;
};

}  // namespace khost::validate
