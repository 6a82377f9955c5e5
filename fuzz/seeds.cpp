// Writes the seeds of fuzz/corpus/host_calls: one short sequence of the validator's operations for
// each kind of hostile song, in the bytes the host-call fuzzer reads. Run again when that form
// changes: fuzz_seeds fuzz/corpus/host_calls
#include <array>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "khost/Description.h"
#include "tessary/SavedTargets.h"
#include "validate/world/Bench.h"
#include "validate/world/Ops.h"

extern "C" const khost::CMachineInfo* GetInfo();

namespace {

using khost::validate::Op;
namespace op = khost::validate::op;
using Action = khost::validate::Callback::Action;

// Read on first use and kept, so that every tick is laid out from the same description.
const khost::MachineDesc& Desc() {
  static const khost::MachineDesc desc = khost::ReadDescription(*GetInfo());
  return desc;
}

// A machine of the library with this saved data, or a new one, with four tracks.
op::Add Add(const std::string& name, const std::vector<std::uint8_t>& data,
            khost::CurrentAnswer current = khost::CurrentAnswer::kOwnRecord) {
  // The functions here share their names with the structs they fill; the op:: prefix tells the two
  // apart.
  op::Add o;
  o.machine = name;
  o.tracks = 4;
  // Empty data stands for a new machine, so a load of zero bytes cannot be asked for through this
  // function.
  o.fresh = data.empty();
  o.current = current;
  o.savedData = data;
  return o;
}

// The bytes come from the validator's own bench, so the seeds need not spell out the saved form.
std::vector<std::uint8_t> To(const std::string& target) {
  return khost::validate::Bench::DataFor(target);
}

// A tick of `samples` a tick with the Trigger at `trigger` and a note in each of `rows` rows.
op::Tick Tick(const std::string& machine, std::int32_t samples, std::int32_t trigger, int rows) {
  // The values lie flat, the globals first and then row after row, in the description's order. The
  // row count is not stored here; only the length of the list shows it.
  const khost::MachineDesc& d = Desc();
  op::Tick o;
  o.machine = machine;
  o.samplesPerTick = samples;
  o.globals = static_cast<std::int32_t>(d.globals.size());
  o.trackParams = static_cast<std::int32_t>(d.tracks.size());
  // The Trigger is found by its label, and every other global gets its no-value code, so a tick
  // from here changes no other setting.
  for (const khost::ParamDesc& p : d.globals)
    o.values.push_back(p.label == "Trigger" ? trigger : p.valueNone);
  // Notes climb by one a row while parameters of other types get 200: with a note and a velocity
  // to a row, two rows give 81, 200, 82, 200.
  for (int r = 0; r < rows; ++r)
    for (const khost::ParamDesc& p : d.tracks)
      o.values.push_back(p.type == khost::kNote ? 81 + r : 200);
  return o;
}

// These short forms fill their structs by position, so they depend on the order of the members.
// From Midi to SaveLoad the machine is fixed as "Seq0"; a seed that drives another one has to use
// Work or Tick.
op::Work Work(const std::string& machine, std::int32_t samples) { return {machine, samples}; }
op::Midi Midi(std::int32_t note, std::int32_t velocity) { return {"Seq0", 0, note, velocity}; }
op::Text Text(std::int32_t param, std::int32_t value) { return {"Seq0", param, value}; }
op::Channel Channel(std::int32_t value) { return {"Seq0", value}; }
op::Tracks Tracks(std::int32_t count) { return {"Seq0", count}; }
op::SaveLoad SaveLoad() { return {"Seq0"}; }
op::AudioRounding RoundingFrom(khost::validate::Rounding mode) { return {mode}; }
op::Askers Askers(bool on) { return {on}; }

// The note a global's first entry, the velocity a track's second, of `machine`.
op::Choice Choose(const std::string& machine) { return {machine, {'G', 0}, {'T', 1}}; }

op::Assign Assign(const std::string& machine) {
  op::Assign o;
  o.machine = "Seq0";
  o.choice = Choose(machine);
  o.ok = true;
  return o;
}

// Three times from its call `from`.
op::Callback Callback(const std::string& target, khost::BuiltinMachine::CallKind from,
                      Action action, std::array<std::int32_t, 3> args,
                      const std::string& other = {}) {
  // What `args` holds depends on the action: a note and its velocity come last for kMidi, a sample
  // count first for kWork.
  op::Callback o;
  o.machine = target;
  o.from = from;
  o.action = action;
  o.times = 3;
  o.args = args;
  // Only an assignment needs a choice; with any other action `other` is ignored.
  if (action == Action::kAssign) o.choice = Choose(other);
  return o;
}

// The name becomes the file's name in the output folder, so it must be unique: a second seed of
// the same name would overwrite the first.
struct Seed {
  const char* name;
  std::vector<Op> ops;
};

// Operations run in the order listed. Callbacks, added targets and the box's answer stand before
// the Add they are meant to affect, so that they are already in place when the machine arrives.
std::vector<Seed> Seeds() {
  using From = khost::BuiltinMachine::CallKind;
  using khost::validate::Rounding;
  // Most seeds put this between Add and the first Tick, because the machine checks its targets at
  // a tick only after its first work call.
  const op::Work work = Work("Seq0", 256);
  return {
      {"tick-and-work", {Add("Seq0", To("Synth")), work, Tick("Seq0", 1000, 0, 4), work, work}},
      {"assign-and-midi",
       {Add("Seq0", {}), Assign("Synth"), Channel(1), work, Midi(60, 100), work, Midi(60, 0)}},
      {"rename-remove-save",
       {Add("Seq0", To("Synth")), work, Tick("Seq0", 1000, 0, 1), op::Rename{"Synth", "Renamed0"},
        SaveLoad(), op::Remove{"OddWord", false}, Tick("Seq0", 1000, 0, 1), work}},
      {"backlog-hang",
       [&] {
         // Built in a lambda called on the spot, since the steps need a loop. The tick before the
         // storm has 0 samples, the storm itself the largest int32, and a block of 1048576 samples
         // follows.
         op::Storm storm;
         storm.machine = "Seq0";
         storm.samplesPerTick = 2147483647;
         // Of the 16 steps, the six at 0, 3, 6, 9, 12 and 15 carry 0 and the other ten 255.
         for (int i = 0; i < 16; ++i) storm.steps.push_back({i % 3 == 0 ? 0 : 255, 1});
         return std::vector<Op>{Add("Seq0", To("Rows256")), work, Tick("Seq0", 0, 0, 8), storm,
                                Work("Seq0", 1 << 20)};
       }()},
      {"backlog-out-of-memory",
       {Add("Seq0", To("Synth")), work, Tick("Seq0", 1, 0, 16), Work("Seq0", 1 << 16),
        Tracks(2147483647), Work("Seq0", 1 << 16)}},
      {"callback-dialog-from-tick",
       {Callback("Synth", From::kProcessTick, Action::kAssign, {1, 0, 0}, "OddWord"),
        Add("Seq0", To("Synth")), work, Tick("Seq0", 1000, 0, 4), work, work}},
      {"callback-midi-from-text",
       {Callback("Synth", From::kTextForValue, Action::kMidi, {0, 60, 100}),
        Add("Seq0", To("Synth")), work, Channel(1), Text(9, 81), Text(10, 200), work}},
      {"callback-work-from-tick",
       {Callback("Attrs", From::kProcessTick, Action::kWork, {5000, 0, 0}),
        Callback("Synth", From::kApplyAttributes, Action::kTick, {0, 0, 0}),
        Add("Seq0", To("Attrs")), work, Tick("Seq0", 1000, 0, 4), work, work}},
      {"lying-rows-failing-current",
       {Add("Seq0", To("Rows257")), Add("Seq1", To("RowsMax"), khost::CurrentAnswer::kNull),
        Add("Seq2", To("Liar"), khost::CurrentAnswer::kForeignRecord), work,
        Tick("Seq0", 1000, 0, 4), Work("Seq1", 512), Tick("Seq1", 1000, 0, 4), Work("Seq2", 512),
        Tick("Seq2", 1000, 0, 4), work}},
      {"threads-ask-while-playing",
       {Askers(true), Add("Seq0", To("Synth")), Add("Seq1", To("Seq0")), work,
        Tick("Seq0", 1000, 0, 4), work, Midi(60, 100), Tracks(9), Work("Seq1", 256),
        Tick("Seq1", 1000, 0, 2), work, Askers(false), work}},
      {"rounding-modes",
       {Add("Seq0", To("OddWord")), work, RoundingFrom(Rounding::kTowardZero),
        Tick("Seq0", 1000, 0, 4), work, RoundingFrom(Rounding::kUpward), Tick("Seq0", 1000, 1, 4),
        work, RoundingFrom(Rounding::kDownward), Tick("Seq0", 1000, 2, 4), work}},
      {"past-the-end",
       [&] {
         std::vector<Op> ops;
         const std::vector<std::uint8_t> whole = To("Synth");
         // Four machines, "Seq0" to "Seq3", get the same first five bytes and differ only in what
         // the host delivers past them. The cut data is not empty, so each is still a load and not
         // a new machine. Only "Seq0" is played afterwards.
         for (int end = 0; end < 4; ++end) {
           op::Add add = Add("Seq" + std::to_string(end), {whole.begin(), whole.begin() + 5});
           add.pastEnd = khost::validate::PastEndOf(end);
           ops.push_back(add);
         }
         ops.push_back(work);
         ops.push_back(Tick("Seq0", 1000, 0, 1));
         ops.push_back(work);
         return ops;
       }()},
      {"ok-inside-the-box",
       {op::BoxAssign{true, Choose("Synth")},
        Add("Seq0",
            khost::tessary::EncodeTargets(
                khost::tessary::SavedTarget::To("Missing", khost::tessary::kGlobalTarget, 0),
                khost::tessary::SavedTarget::To("Lost", khost::tessary::kTrackTarget, 1))),
        work, Tick("Seq0", 1000, 0, 4), work}},
      {"names-in-case",
       {op::AddTarget{"SYNTH", 0}, Add("Seq0", To("SYNTH")), work, Tick("Seq0", 1000, 0, 2), work,
        SaveLoad(), Assign("SYNTH"), work}},
      {"replace-remove-clean",
       {Add("Seq0", To("Synth")), work, Tick("Seq0", 1000, 0, 2), work, op::Replace{"Synth", 5},
        work, Text(9, 81), op::Remove{"Synth", true}, Tick("Seq0", 1000, 0, 2), work}},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "fuzz_seeds: give the folder to write into\n";
    return 2;
  }
  for (const Seed& s : Seeds()) {
    const std::vector<std::uint8_t> bytes = khost::validate::EncodeOps(s.ops);
    // An existing file is replaced, but the file of a seed since taken off the list stays in the
    // folder. Binary mode keeps the bytes from being translated as line ends. The folder must
    // exist, as the stream does not create it.
    std::ofstream out(std::string(argv[1]) + "/" + s.name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Flushing here brings out a failed write before success is printed. A file that could not be
    // opened ends here too, because the stream is already in a failed state. Seeds written earlier
    // remain.
    if (!out.flush()) {
      std::cerr << "fuzz_seeds: cannot write " << s.name << "\n";
      return 1;
    }
    std::cout << s.name << ": " << s.ops.size() << " operations, " << bytes.size() << " bytes\n";
  }
  return 0;
}
