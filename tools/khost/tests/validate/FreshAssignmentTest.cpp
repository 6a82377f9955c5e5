// After each sequence the validator adds a machine of its own and plays a fresh assignment into
// Probe. A sequence may give its machines any name, that machine's among them: the check must
// still set up its machine and find nothing wrong with a library that has no fault.
#include <gtest/gtest.h>

#include <sstream>

#include "FaultyMachine.h"
#include "khost/Library.h"
#include "validate/world/Ops.h"

namespace validatetest {
namespace {

namespace op = khost::validate::op;
using khost::validate::Op;

op::AddTarget Target(const std::string& name, const std::string& preset) {
  op::AddTarget o;
  o.machine = name;
  const auto& presets = khost::validate::TargetPresets();
  for (std::size_t i = 0; i < presets.size(); ++i)
    if (presets[i].name == preset) o.preset = static_cast<std::int32_t>(i);
  return o;
}

op::Add Sequencer(const std::string& name) {
  op::Add o;
  o.machine = name;
  o.fresh = true;
  return o;
}

op::Rename Renaming(const std::string& from, const std::string& to) {
  op::Rename o;
  o.machine = from;
  o.to = to;
  return o;
}

struct NamesCase {
  const char* name;
  std::vector<Op> ops;
};

void PrintTo(const NamesCase& c, std::ostream* os) { *os << c.name; }

class FreshAssignmentTest : public ::testing::TestWithParam<NamesCase> {};

TEST_P(FreshAssignmentTest, PlaysWhateverTheSequenceNamedItsMachines) {
  std::string error;
  const khost::ValidateSubject subject = FaultySubject(Fault::kNone, error);
  ASSERT_TRUE(subject.library) << error;
  const std::vector<std::uint8_t> bytes = khost::validate::EncodeOps(GetParam().ops);
  if (khost::ValidateSequenceHolds(subject, bytes)) return;
  std::ostringstream out;
  khost::RunValidateSequence(subject, bytes, "ops.bin", out);
  ADD_FAILURE() << out.str();
}

INSTANTIATE_TEST_SUITE_P(
    Names, FreshAssignmentTest,
    ::testing::Values(NamesCase{"TargetNamedFresh", {Target("Fresh", "Synth")}},
                      NamesCase{"SequencerNamedFresh", {Sequencer("Fresh")}},
                      NamesCase{"RenamedToFresh", {Sequencer("Seq0"), Renaming("Seq0", "Fresh")}},
                      NamesCase{"FreshAndItsNextNameTaken",
                                {Target("Fresh", "Synth"), Target("Fresh 2", "Bare"),
                                 Target("Fresh 3", "OddWord")}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace validatetest
