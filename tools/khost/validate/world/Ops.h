// The host calls of the sequence checks, as data: generated from a seed, run against a song (see
// ValidateWorld.h), printed one per line, and dropped chunk by chunk when a failing sequence is
// shrunk. Every operation names the machine it acts on, so that one whose machine is missing
// (its adding was dropped, or it was removed) does nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "khost/Description.h"
#include "validate/Rng.h"

namespace khost::validate {

enum class OpKind {
  kAdd,        // a machine of the library, in place of one of that name: bytes = its saved data
               // unless c is 1 (a new machine);
               // a = what reads past the end give (0 zeros, 1 untouched, 2 0xFF, 3 0xCD),
               // b = tracks (0: none set),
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
  // The built-in `machine` calls back from its call a (0 ProcessTick, 1 ApplyAttributes,
  // 2 TextForValue) c times: action b (Callback::Action); values: its a, b, c, then for an assign
  // the note and velocity entries as kAssign's, `other` the machine.
  kCallback,
  // The built-in `machine` gets a new description (VariedDescription of generation a) and its old
  // one is freed.
  kReplace,
  // From now on ticks, work and MIDI run with the thread's rounding mode a (modulo 4: to nearest,
  // toward zero, upward, downward), as a host's audio thread may have left it.
  kRounding,
  // While a is 1, two more threads ask the machine's texts and save it during each of its ticks,
  // work calls and MIDI notes, as a host's user interface does.
  kAskers,
  // While a is 1, the user answers a could-not-be-found box by opening that machine's Assign
  // dialog from the box's loop (as in a host whose message loop runs there) and choosing machine
  // `other`, entries as kAssign's values, then OK.
  kBoxAssign,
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

bool operator==(const Op& a, const Op& b);

std::string FormatOp(const Op& op);

// Smaller forms of one operation, smallest first: a new machine for one loaded from saved data, a
// tick with fewer track rows, a storm with fewer triggers. Shrinking tries them once no operation
// can be dropped.
std::vector<Op> SimplerForms(const Op& op);

// The names the sequences give the library's machines.
const std::vector<std::string>& SequencerNames();

// `count` operations for a library with this description, drawn from `seed` alone (the draws are
// the same on every platform).
std::vector<Op> GenerateOps(std::uint32_t seed, int count, const MachineDesc& desc);

// Operations as bytes: the input of the host-call fuzzer and of `khost validate --sequence`, so
// that what the fuzzer finds runs, shrinks and prints as a sequence of the battery. Any bytes
// decode: one byte picks the kind, then each field the kind has follows (OpBytes.cpp). At most
// this many operations, as in a sequence of the battery.
constexpr int kMostDecodedOps = 1000;
std::vector<Op> DecodeOps(const std::vector<std::uint8_t>& bytes, const MachineDesc& desc);
// The bytes that decode to `ops` (a tick's counts are the description's, as GenerateOps makes
// them).
std::vector<std::uint8_t> EncodeOps(const std::vector<Op>& ops);

}  // namespace khost::validate
