// The host calls of the sequence checks, as data: generated from a seed, run against a song (see
// validate/world/World.h), printed one per line, and dropped chunk by chunk when a failing sequence
// is shrunk. An operation is one type per kind, each with its own named fields. Every operation
// names the machine it acts on (those that set a mode of the song excepted), so that one whose
// machine is missing (its adding was dropped, or it was removed) does nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "khost/Builtin.h"
#include "khost/Description.h"
#include "khost/Song.h"
#include "khost/Streams.h"
#include "validate/Rounding.h"
#include "validate/world/Targets.h"

namespace khost::validate {
namespace op {

// An entry of the Assign dialog's lists, by its kind letter ('G', 'T', 'A') and index; letter 0
// chooses none.
struct Entry {
  std::int32_t letter = 0;
  std::int32_t index = 0;
  auto Tie() const { return std::tie(letter, index); }
};

// What the user picks in the Assign dialog.
struct Choice {
  std::string machine;
  Entry note, velocity;
  auto Tie() const { return std::tie(machine, note, velocity); }
};

// A machine of the library, in place of one of that name.
struct Add {
  std::string machine;
  bool fresh = false;  // a new machine, else one loaded from savedData
  std::vector<std::uint8_t> savedData;
  EndOfData pastEnd = EndOfData::kZeroFill;           // what reads past the end of savedData give
  std::int32_t tracks = 0;                            // SetTrackCount after loading, when above 0
  CurrentAnswer current = CurrentAnswer::kOwnRecord;  // what CurrentMachine answers it
  auto Tie() const { return std::tie(machine, fresh, savedData, pastEnd, tracks, current); }
};

// A built-in machine: TargetPresets()[preset] under the name `machine`.
struct AddTarget {
  std::string machine;
  std::int32_t preset = 0;
  auto Tie() const { return std::tie(machine, preset); }
};

struct Remove {
  std::string machine;
  bool cleanUp = false;  // and cleaned up after: interface word cleared, null info and name
  auto Tie() const { return std::tie(machine, cleanUp); }
};

struct Rename {
  std::string machine;
  std::string to;
  auto Tie() const { return std::tie(machine, to); }
};

// The host answers null for the machine's name while `null`.
struct NullName {
  std::string machine;
  bool null = false;
  auto Tie() const { return std::tie(machine, null); }
};

struct Tracks {
  std::string machine;
  std::int32_t count = 0;
  auto Tie() const { return std::tie(machine, count); }
};

// A tick: `values` holds the globals, then rows of the track values, as the description counts
// them (globals, trackParams); a row may be cut short.
struct Tick {
  std::string machine;
  std::int32_t samplesPerTick = 0;
  std::vector<std::int32_t> values;
  std::int32_t globals = 0;
  std::int32_t trackParams = 0;
  auto Tie() const { return std::tie(machine, samplesPerTick, values, globals, trackParams); }
};

struct Work {
  std::string machine;
  std::int32_t samples = 0;
  auto Tie() const { return std::tie(machine, samples); }
};

struct Midi {
  std::string machine;
  std::int32_t channel = 0, note = 0, velocity = 0;
  auto Tie() const { return std::tie(machine, channel, note, velocity); }
};

// Attribute 0 set to `value`, then ApplyAttributes.
struct Channel {
  std::string machine;
  std::int32_t value = 0;
  auto Tie() const { return std::tie(machine, value); }
};

struct Stop {
  std::string machine;
  auto Tie() const { return std::tie(machine); }
};

// TextForValue(param, value).
struct Text {
  std::string machine;
  std::int32_t param = 0, value = 0;
  auto Tie() const { return std::tie(machine, param, value); }
};

// RunCommand(index); "Assign" (0) is cancelled.
struct Command {
  std::string machine;
  std::int32_t index = 0;
  auto Tie() const { return std::tie(machine, index); }
};

// The Assign dialog, worked through as the user chooses, then OK or Cancel.
struct Assign {
  std::string machine;
  Choice choice;
  bool ok = false;
  auto Tie() const { return std::tie(machine, choice, ok); }
};

// Saves, loads the bytes into a new machine, and saves that.
struct SaveLoad {
  std::string machine;
  auto Tie() const { return std::tie(machine); }
};

struct StormStep {
  std::int32_t trigger = 0;  // the Trigger value of a tick
  std::int32_t block = 0;    // the work block after it
  auto Tie() const { return std::tie(trigger, block); }
};

// Ticks in quick succession, with short work blocks in between.
struct Storm {
  std::string machine;
  std::int32_t samplesPerTick = 0;
  std::vector<StormStep> steps;
  auto Tie() const { return std::tie(machine, samplesPerTick, steps); }
};

// From now on the built-in `machine` calls back from its call `from`, `times` times: `action`
// with `args` as validate::Callback's a, b and c (validate/world/Targets.h), and for an assign
// `choice`. No call or no action (an input out of their range) clears its call back.
struct Callback {
  std::string machine;
  std::optional<BuiltinMachine::CallKind> from;
  std::optional<validate::Callback::Action> action;
  std::int32_t times = 0;
  std::array<std::int32_t, 3> args{};
  Choice choice;
  auto Tie() const { return std::tie(machine, from, action, times, args, choice); }
};

// The built-in `machine` gets a new description (VariedDescription of `generation`) and its old
// one is freed.
struct Replace {
  std::string machine;
  std::int32_t generation = 0;
  auto Tie() const { return std::tie(machine, generation); }
};

// From now on ticks, work and MIDI run with this rounding mode, as a host's audio thread may have
// left it.
struct AudioRounding {
  Rounding mode = Rounding::kNearest;
  auto Tie() const { return std::tie(mode); }
};

// While on, two more threads ask the machine's texts and save it during each of its ticks, work
// calls and MIDI notes, as a host's user interface does.
struct Askers {
  bool on = false;
  auto Tie() const { return std::tie(on); }
};

// While on, the user answers a could-not-be-found box by opening that machine's Assign dialog from
// the box's loop (as in a host whose message loop runs there), choosing `choice`, then OK.
struct BoxAssign {
  bool on = false;
  Choice choice;
  auto Tie() const { return std::tie(on, choice); }
};

template <typename T>
auto operator==(const T& a, const T& b) -> decltype(a.Tie() == b.Tie()) {
  return a.Tie() == b.Tie();
}

}  // namespace op

// In the order of their bytes (OpBytes.cpp): a kind's place here is its kind byte.
using Op = std::variant<op::Add, op::AddTarget, op::Remove, op::Rename, op::NullName, op::Tracks,
                        op::Tick, op::Work, op::Midi, op::Channel, op::Stop, op::Text, op::Command,
                        op::Assign, op::SaveLoad, op::Storm, op::Callback, op::Replace,
                        op::AudioRounding, op::Askers, op::BoxAssign>;

// The machine an operation acts on; empty for those that set a mode of the song.
const std::string& MachineOf(const Op& op);

// The numbers the operations' inputs give a choice, each mapped here alone: what reads past the
// end of saved data give (0 zeros, 1 untouched, 2 0xFF, 3 0xCD; others zeros), what CurrentMachine
// answers (0 the machine's record, 1 null, 2 a record without it; others the record), the rounding
// mode (modulo 4: to nearest, toward zero, upward, downward).
EndOfData PastEndOf(std::int32_t code);
std::int32_t CodeOf(EndOfData end);
CurrentAnswer CurrentOf(std::int32_t code);
std::int32_t CodeOf(CurrentAnswer answer);
Rounding RoundingOf(std::int32_t code);
std::int32_t CodeOf(Rounding mode);

// The start of the entry's text in the dialog's lists; empty for none.
std::string EntryStart(const op::Entry& entry);

std::string FormatOp(const Op& op);

// Smaller forms of one operation, smallest first: a new machine for one loaded from saved data, a
// tick with fewer track rows, a storm with fewer triggers. Shrinking tries them once no operation
// can be dropped.
std::vector<Op> SimplerForms(const Op& op);

// The names the sequences give the library's machines.
const std::vector<std::string>& SequencerNames();
// Every name a song of the battery may hold (the presets', the sequencers', Probe's), and "Missing"
// and "" that none holds.
const std::vector<std::string>& SongNames();
// The names a rename gives that no song holds otherwise: the ith of kRenamedNames.
constexpr int kRenamedNames = 4;
std::string RenamedName(int i);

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
