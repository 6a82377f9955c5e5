// Writes the seeds of fuzz/corpus/host_calls: one short sequence of the validator's operations for
// each kind of hostile song, in the bytes the host-call fuzzer reads. Run again when that form
// changes: fuzz_seeds fuzz/corpus/host_calls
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
using khost::validate::OpKind;
using Action = khost::validate::Callback::Action;

const khost::MachineDesc& Desc() {
  static const khost::MachineDesc desc = khost::ReadDescription(*GetInfo());
  return desc;
}

Op Make(OpKind kind, const std::string& machine, std::int32_t a = 0, std::int32_t b = 0,
        std::int32_t c = 0) {
  Op op;
  op.kind = kind;
  op.machine = machine;
  op.a = a;
  op.b = b;
  op.c = c;
  return op;
}

// A machine of the library with this saved data, or a new one.
Op Add(const std::string& name, const std::vector<std::uint8_t>& data, std::int32_t current = 0) {
  Op op = Make(OpKind::kAdd, name, 0, 4);
  op.c = data.empty() ? 1 : 0;
  op.d = current;
  op.bytes = data;
  return op;
}

std::vector<std::uint8_t> To(const std::string& target) {
  return khost::validate::Bench::DataFor(target);
}

// A tick of `samples` a tick with the Trigger at `trigger` and a note in each of `rows` rows.
Op Tick(const std::string& machine, std::int32_t samples, std::int32_t trigger, int rows) {
  const khost::MachineDesc& d = Desc();
  Op op = Make(OpKind::kTick, machine, samples, static_cast<std::int32_t>(d.globals.size()),
               static_cast<std::int32_t>(d.tracks.size()));
  for (const khost::ParamDesc& p : d.globals)
    op.values.push_back(p.label == "Trigger" ? trigger : p.valueNone);
  for (int r = 0; r < rows; ++r)
    for (const khost::ParamDesc& p : d.tracks)
      op.values.push_back(p.type == khost::kNote ? 81 + r : 200);
  return op;
}

Op Callback(const std::string& target, int from, Action action, std::vector<std::int32_t> values,
            const std::string& other = {}) {
  Op op = Make(OpKind::kCallback, target, from, static_cast<std::int32_t>(action), 3);
  op.values = std::move(values);
  op.other = other;
  return op;
}

struct Seed {
  const char* name;
  std::vector<Op> ops;
};

std::vector<Seed> Seeds() {
  const Op work = Make(OpKind::kWork, "Seq0", 256);
  return {
      {"tick-and-work", {Add("Seq0", To("Synth")), work, Tick("Seq0", 1000, 0, 4), work, work}},
      {"assign-and-midi",
       [&] {
         Op assign = Make(OpKind::kAssign, "Seq0", 0, 0, 1);
         assign.other = "Synth";
         assign.values = {'G', 0, 'T', 1};
         return std::vector<Op>{Add("Seq0", {}),
                                assign,
                                Make(OpKind::kChannel, "Seq0", 1),
                                work,
                                Make(OpKind::kMidi, "Seq0", 0, 60, 100),
                                work,
                                Make(OpKind::kMidi, "Seq0", 0, 60, 0)};
       }()},
      {"rename-remove-save",
       [&] {
         Op rename = Make(OpKind::kRename, "Synth");
         rename.other = "Renamed0";
         return std::vector<Op>{Add("Seq0", To("Synth")),        work,
                                Tick("Seq0", 1000, 0, 1),        rename,
                                Make(OpKind::kSaveLoad, "Seq0"), Make(OpKind::kRemove, "OddWord"),
                                Tick("Seq0", 1000, 0, 1),        work};
       }()},
      {"backlog-hang",
       [&] {
         Op storm = Make(OpKind::kStorm, "Seq0", 2147483647);
         for (int i = 0; i < 16; ++i)
           storm.values.insert(storm.values.end(), {i % 3 == 0 ? 0 : 255, 1});
         return std::vector<Op>{Add("Seq0", To("Rows256")), work, Tick("Seq0", 0, 0, 8), storm,
                                Make(OpKind::kWork, "Seq0", 1 << 20)};
       }()},
      {"backlog-out-of-memory",
       {Add("Seq0", To("Synth")), work, Tick("Seq0", 1, 0, 16),
        Make(OpKind::kWork, "Seq0", 1 << 16), Make(OpKind::kTracks, "Seq0", 2147483647),
        Make(OpKind::kWork, "Seq0", 1 << 16)}},
      {"callback-dialog-from-tick",
       {Callback("Synth", 0, Action::kAssign, {1, 0, 0, 'G', 0, 'T', 1}, "OddWord"),
        Add("Seq0", To("Synth")), work, Tick("Seq0", 1000, 0, 4), work, work}},
      {"callback-midi-from-text",
       {Callback("Synth", 2, Action::kMidi, {0, 60, 100}), Add("Seq0", To("Synth")), work,
        Make(OpKind::kChannel, "Seq0", 1), Make(OpKind::kText, "Seq0", 9, 81),
        Make(OpKind::kText, "Seq0", 10, 200), work}},
      {"callback-work-from-tick",
       {Callback("Attrs", 0, Action::kWork, {5000, 0, 0}),
        Callback("Synth", 1, Action::kTick, {0, 0, 0}), Add("Seq0", To("Attrs")), work,
        Tick("Seq0", 1000, 0, 4), work, work}},
      {"lying-rows-failing-current",
       {Add("Seq0", To("Rows257")), Add("Seq1", To("RowsMax"), 1), Add("Seq2", To("Liar"), 2), work,
        Tick("Seq0", 1000, 0, 4), Make(OpKind::kWork, "Seq1", 512), Tick("Seq1", 1000, 0, 4),
        Make(OpKind::kWork, "Seq2", 512), Tick("Seq2", 1000, 0, 4), work}},
      {"threads-ask-while-playing",
       {Make(OpKind::kAskers, "", 1), Add("Seq0", To("Synth")), Add("Seq1", To("Seq0")), work,
        Tick("Seq0", 1000, 0, 4), work, Make(OpKind::kMidi, "Seq0", 0, 60, 100),
        Make(OpKind::kTracks, "Seq0", 9), Make(OpKind::kWork, "Seq1", 256),
        Tick("Seq1", 1000, 0, 2), work, Make(OpKind::kAskers, "", 0), work}},
      {"rounding-modes",
       {Add("Seq0", To("OddWord")), work, Make(OpKind::kRounding, "", 1), Tick("Seq0", 1000, 0, 4),
        work, Make(OpKind::kRounding, "", 2), Tick("Seq0", 1000, 1, 4), work,
        Make(OpKind::kRounding, "", 3), Tick("Seq0", 1000, 2, 4), work}},
      {"past-the-end",
       [&] {
         std::vector<Op> ops;
         const std::vector<std::uint8_t> whole = To("Synth");
         for (std::int32_t end = 0; end < 4; ++end) {
           Op add = Add("Seq" + std::to_string(end), {whole.begin(), whole.begin() + 5});
           add.a = end;
           ops.push_back(add);
         }
         ops.push_back(work);
         ops.push_back(Tick("Seq0", 1000, 0, 1));
         ops.push_back(work);
         return ops;
       }()},
      {"ok-inside-the-box",
       [&] {
         Op box = Make(OpKind::kBoxAssign, "", 1);
         box.other = "Synth";
         box.values = {'G', 0, 'T', 1};
         return std::vector<Op>{
             box,
             Add("Seq0",
                 khost::tessary::EncodeTargets(
                     khost::tessary::SavedTarget::To("Missing", khost::tessary::kGlobalTarget, 0),
                     khost::tessary::SavedTarget::To("Lost", khost::tessary::kTrackTarget, 1))),
             work, Tick("Seq0", 1000, 0, 4), work};
       }()},
      {"names-in-case",
       [&] {
         Op upper = Make(OpKind::kAddTarget, "SYNTH", 0);
         Op assign = Make(OpKind::kAssign, "Seq0", 0, 0, 1);
         assign.other = "SYNTH";
         assign.values = {'G', 0, 'T', 1};
         return std::vector<Op>{
             upper, Add("Seq0", To("SYNTH")),        work,   Tick("Seq0", 1000, 0, 2),
             work,  Make(OpKind::kSaveLoad, "Seq0"), assign, work};
       }()},
      {"replace-remove-clean",
       {Add("Seq0", To("Synth")), work, Tick("Seq0", 1000, 0, 2), work,
        Make(OpKind::kReplace, "Synth", 5), work, Make(OpKind::kText, "Seq0", 9, 81),
        Make(OpKind::kRemove, "Synth", 1), Tick("Seq0", 1000, 0, 2), work}},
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
    std::ofstream out(std::string(argv[1]) + "/" + s.name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      std::cerr << "fuzz_seeds: cannot write " << s.name << "\n";
      return 1;
    }
    std::cout << s.name << ": " << s.ops.size() << " operations, " << bytes.size() << " bytes\n";
  }
  return 0;
}
