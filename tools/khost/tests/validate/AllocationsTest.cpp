// The allocation check counts what the machine under test allocates, and nothing the host does for
// itself inside its calls (a built-in target's texts, callbacks and streams). That a machine's own
// allocation is still found is FaultsTest's AllocatesInTick.
#include <gtest/gtest.h>

#include "FaultyMachine.h"
#include "khost/Library.h"
#include "tessary/SavedTargets.h"
#include "validate/world/World.h"

namespace validatetest {
namespace {

using khost::validate::Op;
namespace op = khost::validate::op;

struct Collected : khost::validate::Findings {
  void Add(const khost::validate::Finding& f) override { found.push_back(f); }
  void Step(int) override {}
  bool Has(const std::string& check) const {
    for (const auto& f : found)
      if (f.check == check) return true;
    return false;
  }
  std::string Text() const {
    std::string s;
    for (const auto& f : found) s += f.check + ": " + f.detail + "\n";
    return s;
  }
  std::vector<khost::validate::Finding> found;
};

// Seq0 plays into Attrs, whose labels are long after a replaced description, and whose tick asks
// Seq0 for its Velocity text, which Seq0 borrows from Attrs: inside Seq0's work, a text of the
// host's own machine formatted longer than a short string holds.
std::vector<Op> TextFromATargetsTick(const khost::MachineDesc& desc) {
  std::vector<Op> ops;
  op::Add add;
  add.machine = "Seq0";
  add.tracks = 4;
  add.savedData = khost::tessary::EncodeTargets(
      khost::tessary::SavedTarget::To("Attrs", khost::tessary::kGlobalTarget, 0),
      khost::tessary::SavedTarget::To("Attrs", khost::tessary::kTrackTarget, 0));
  ops.push_back(add);
  op::Replace replace;
  replace.machine = "Attrs";
  replace.generation = -2000000000;  // labels such as "Velocity'-2000000000"
  ops.push_back(replace);
  op::Callback callback;
  callback.machine = "Attrs";
  callback.from = khost::BuiltinMachine::CallKind::kProcessTick;
  callback.action = khost::validate::Callback::Action::kText;
  callback.times = 4;
  callback.args = {static_cast<std::int32_t>(desc.ParamCount() - 1), -289069448, 0};
  ops.push_back(callback);
  op::Work work;
  work.machine = "Seq0";
  work.samples = 64;
  ops.push_back(work);
  op::Tick tick;
  tick.machine = "Seq0";
  tick.samplesPerTick = 1000;
  tick.globals = static_cast<std::int32_t>(desc.globals.size());
  tick.trackParams = static_cast<std::int32_t>(desc.tracks.size());
  for (const khost::ParamDesc& p : desc.globals)
    tick.values.push_back(p.label == "Trigger" ? 0 : p.valueNone);
  for (const khost::ParamDesc& p : desc.tracks)
    tick.values.push_back(p.type == khost::kNote ? 81 : 200);
  ops.push_back(tick);
  work.samples = 1000;
  ops.push_back(work);
  return ops;
}

TEST(AllocationsTest, TheHostsOwnTargetsAreNotCountedAgainstTheMachine) {
  if (khost::CurrentAllocationCounter() == nullptr)
    GTEST_SKIP() << "this build counts no allocations";
  std::string error;
  const khost::ValidateSubject subject = FaultySubject(Fault::kNone, error);
  ASSERT_TRUE(subject.library) << error;
  Collected findings;
  khost::validate::RunSequence(subject, TextFromATargetsTick(subject.library->Description()),
                               findings);
  EXPECT_FALSE(findings.Has("allocations")) << findings.Text();
}

}  // namespace
}  // namespace validatetest
