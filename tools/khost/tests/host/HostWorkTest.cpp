// Every operation of the host's own objects (its callbacks, streams and built-in machines), called
// through its table position as a machine calls it, runs as the host's work, and gives back
// whose work it was when it returns: what an allocation counter leaves out of the machine's count.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "khost/HostWork.h"
#include "khost/Song.h"
#include "khost/Streams.h"

namespace khost {
namespace {

// What the hook was told on this thread, in order, and whose work it says runs now.
thread_local std::vector<bool> tTold;
thread_local bool tMachines = true;

bool Attribute(bool machines) {
  tTold.push_back(machines);
  const bool was = tMachines;
  tMachines = machines;
  return was;
}

struct Scene {
  Song song;
  Machine& seq = *song.AddBuiltin(BuiltinSpec::WithAttributes(), "Seq");
  Machine& synth = *song.AddBuiltin(BuiltinSpec::Synth(), "Synth");
  float buffer[256] = {};
};

struct OwnCase {
  const char* name;
  std::function<void(Scene&)> call;
};

void PrintTo(const OwnCase& c, std::ostream* os) { *os << c.name; }

MachineCalls Synth(Scene& s) { return s.synth.Calls(); }

const OwnCase kCases[] = {
    // The host's callbacks, as the machine Seq asks them.
    {"GetKitImplementation",
     [](Scene& s) { CallPosition<void*>(s.seq.Host().Raw(), host::kGetKitImplementation, 0, 0); }},
    {"RegisterExtension",
     [](Scene& s) {
       CallPosition<void>(s.seq.Host().Raw(), host::kRegisterExtension,
                          static_cast<CMachineInterfaceEx*>(nullptr));
     }},
    {"CurrentMachine",
     [](Scene& s) { CallPosition<CHostMachine*>(s.seq.Host().Raw(), host::kCurrentMachine); }},
    {"EnumerateMachineNames",
     [](Scene& s) {
       OutputStream out;
       CallPosition<void>(s.seq.Host().Raw(), host::kEnumerateMachineNames, out.Raw());
     }},
    {"FindMachine",
     [](Scene& s) {
       CallPosition<CHostMachine*>(s.seq.Host().Raw(), host::kFindMachine, "Synth");
     }},
    {"QueryMachineInfo",
     [](Scene& s) {
       CallPosition<const CMachineInfo*>(s.seq.Host().Raw(), host::kQueryMachineInfo,
                                         s.synth.Record().Raw());
     }},
    {"QueryMachineName",
     [](Scene& s) {
       CallPosition<const char*>(s.seq.Host().Raw(), host::kQueryMachineName,
                                 s.synth.Record().Raw());
     }},
    // The streams a machine saves into and loads from.
    {"WriteBytes",
     [](Scene&) {
       OutputStream out;
       const char bytes[] = "abc";
       CallPosition<void>(out.Raw(), stream::kTransfer, static_cast<const void*>(bytes), 3);
     }},
    {"ReadBytes",
     [](Scene&) {
       InputStream in({1, 2, 3});
       char bytes[3];
       CallPosition<void>(in.Raw(), stream::kTransfer, static_cast<void*>(bytes), 3);
     }},
    // Every position of a built-in machine, as the machine playing into it calls them.
    {"Destroy", [](Scene& s) { Synth(s).Destroy(0); }},
    {"Initialise", [](Scene& s) { Synth(s).Initialise(nullptr); }},
    {"ProcessTick", [](Scene& s) { Synth(s).ProcessTick(); }},
    {"Work", [](Scene& s) { Synth(s).Work(s.buffer, 64, Machine::kWorkMode); }},
    {"WorkStereo", [](Scene& s) { Synth(s).WorkStereo(0, 0, 64, 0); }},
    {"StopPlayback", [](Scene& s) { Synth(s).StopPlayback(); }},
    {"Save", [](Scene& s) { Synth(s).Save(nullptr); }},
    {"ApplyAttributes", [](Scene& s) { Synth(s).ApplyAttributes(); }},
    {"RunCommand", [](Scene& s) { Synth(s).RunCommand(0); }},
    {"SetTrackCount", [](Scene& s) { Synth(s).SetTrackCount(2); }},
    {"Position10", [](Scene& s) { Synth(s).Position10(0); }},
    {"Position11", [](Scene& s) { Synth(s).Position11(0); }},
    {"MidiNoteIn", [](Scene& s) { Synth(s).MidiNoteIn(0, 60, 100); }},
    {"Position13", [](Scene& s) { Synth(s).Position13(0); }},
    {"TextForValue", [](Scene& s) { Synth(s).TextForValue(0, 81); }},
    {"Position15", [](Scene& s) { Synth(s).Position15(); }},
    {"Position16", [](Scene& s) { Synth(s).Position16(0, 0, 0); }},
    {"Position17", [](Scene& s) { Synth(s).Position17(); }},
    {"Position18", [](Scene& s) { Synth(s).Position18(0); }},
    {"GetExtension", [](Scene& s) { Synth(s).GetExtension(); }},
    {"Hook20", [](Scene& s) { Synth(s).Hook20(0); }},
    {"OnSamples", [](Scene& s) { Synth(s).OnSamples(s.buffer, 64, Machine::kWorkMode); }},
    {"Hook22", [](Scene& s) { Synth(s).Hook22(0, 0, 0); }},
    {"OnInitialise", [](Scene& s) { Synth(s).OnInitialise(nullptr); }},
    {"OnSave", [](Scene& s) { Synth(s).OnSave(nullptr); }},
};

class HostWorkTest : public ::testing::TestWithParam<OwnCase> {
 protected:
  void SetUp() override { before_ = CurrentHostWorkHook(); }
  void TearDown() override { SetHostWorkHook(before_); }

 private:
  HostWorkHook before_ = nullptr;
};

TEST_P(HostWorkTest, RunsAsTheHostsWorkAndGivesBackWhoseItWas) {
  Scene scene;
  tTold.clear();
  tMachines = true;
  SetHostWorkHook(Attribute);
  GetParam().call(scene);
  SetHostWorkHook(nullptr);
  ASSERT_FALSE(tTold.empty()) << "the hook was never told";
  EXPECT_FALSE(tTold.front()) << "the first it was told is the machine's work";
  EXPECT_TRUE(tMachines) << "the machine's work was not given back";
}

INSTANTIATE_TEST_SUITE_P(Operations, HostWorkTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace khost
