// A machine's life as the host sees it: creation, Initialise through the kit, the extension object,
// destruction, and two machines side by side.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "MachineLibrary.h"

namespace abitest {
namespace {

using khost::KitMachinePrefix;
using khost::Machine;
using Bytes = std::vector<std::uint8_t>;

class LifecycleTest : public MachineTest {
 protected:
  static KitMachinePrefix& Fields(Machine& m) {
    return *static_cast<KitMachinePrefix*>(m.Interface());
  }
};

TEST_F(LifecycleTest, InitialiseAttachesTheKitAndRegistersTheExtension) {
  Machine& m = Add("Tessary");
  EXPECT_EQ(m.Host().CallOrder(),
            (std::vector<int>{khost::host::kGetKitImplementation, khost::host::kRegisterExtension,
                              khost::host::kCurrentMachine}));
  EXPECT_EQ(m.Host().KitArguments(), std::make_pair(-1, -1));
  EXPECT_EQ(m.Kit().StoredMachine(), m.Interface());
  EXPECT_EQ(Fields(m).kitImpl, m.Kit().Raw());

  // The kit's Initialise with no stream; the machine's OnInitialise then calls position 10 with 1.
  const auto& calls = m.Kit().Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].position, khost::kit::kInitialise);
  EXPECT_EQ(calls[0].args[0], 0);
  EXPECT_EQ(calls[1].position, khost::kit::kPosition10);
  EXPECT_EQ(calls[1].args[0], 1);
  EXPECT_TRUE(song.Problems().empty());
}

TEST_F(LifecycleTest, GetExtensionIsTheEmbeddedObjectEveryTime) {
  Machine& m = Add("Tessary");
  void* ex = m.Calls().GetExtension();
  EXPECT_EQ(ex, EmbeddedExtension(m.Interface()));
  EXPECT_EQ(m.Calls().GetExtension(), ex);
  EXPECT_EQ(m.Calls().GetExtension(), ex);
  EXPECT_EQ(static_cast<void*>(m.Host().RegisteredExtension()), ex);
  EXPECT_EQ(Fields(m).extensionKitImpl, m.Kit().Raw());
  EXPECT_EQ(Fields(m).extensionOwner, m.Interface());
}

TEST_F(LifecycleTest, DestructionWithFlagOneReleasesTheKitOnceAndAsksTheHostNothing) {
  Machine& m = Add("Tessary");
  const int hostCalls = m.Host().TotalCalls();
  ASSERT_TRUE(song.Remove("Tessary"));
  EXPECT_TRUE(m.Kit().Released());
  EXPECT_EQ(m.Kit().ReleaseFlags(), 1u);
  EXPECT_EQ(m.Kit().CallCount(khost::kit::kDestroy), 1);
  EXPECT_EQ(m.Host().TotalCalls(), hostCalls);
  EXPECT_TRUE(song.Problems().empty());
}

TEST_F(LifecycleTest, MachineDestroyedBeforeInitialiseTouchesNothing) {
  khost::MachineOptions options;
  options.initialise = false;
  Machine& m = Add("Tessary", options);
  EXPECT_EQ(Fields(m).kitImpl, nullptr);
  EXPECT_EQ(Fields(m).noteTarget, nullptr);
  EXPECT_EQ(Fields(m).velTarget, nullptr);
  ASSERT_TRUE(song.Remove("Tessary"));
  EXPECT_TRUE(m.Kit().Calls().empty());
  EXPECT_EQ(m.Host().TotalCalls(), 0);
}

TEST_F(LifecycleTest, RawMachineDestroyedRightAfterCreation) {
  void* raw = library->CreateMachine();
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(static_cast<KitMachinePrefix*>(raw)->numTracks, -1);
  khost::MachineCalls(raw).Destroy(1);
}

// The compiler may store into a new machine with aligned SSE moves, whatever the host's heap gives.
TEST_F(LifecycleTest, MachinesAreAlignedAsTheCompilerAssumes) {
  std::vector<void*> machines;
  for (int i = 0; i < 16; ++i) {
    machines.push_back(library->CreateMachine());
    ASSERT_NE(machines.back(), nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(machines.back()) % __STDCPP_DEFAULT_NEW_ALIGNMENT__,
              0u);
  }
  for (void* m : machines) khost::MachineCalls(m).Destroy(1);
}

TEST_F(LifecycleTest, TwoMachinesKeepTheirOwnState) {
  // A loaded with a pending note target on "Ab" global 3, B new.
  const Bytes pending = khost::KitImplementation::Framed(
      {0x01, 0xFF, 'A', 'b', 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00});
  khost::MachineOptions loaded;
  loaded.savedData = pending;
  loaded.tracks = 4;
  khost::MachineOptions fresh;
  fresh.tracks = 16;
  Machine& a = Add("A", loaded);
  Machine& b = Add("B", fresh);

  EXPECT_NE(a.Interface(), b.Interface());
  EXPECT_NE(a.Calls().GetExtension(), b.Calls().GetExtension());
  EXPECT_EQ(a.Kit().StoredMachine(), a.Interface());
  EXPECT_EQ(b.Kit().StoredMachine(), b.Interface());
  EXPECT_NE(Fields(a).header.globalValues, Fields(b).header.globalValues);
  EXPECT_EQ(Fields(a).thisMachine, a.Record().Raw());
  EXPECT_EQ(Fields(b).thisMachine, b.Record().Raw());

  // The track count each was given shows in the Trigger text.
  EXPECT_STREQ(a.TextForValue(8, 10), "Off");
  EXPECT_STREQ(b.TextForValue(8, 10), "10");
  // Each saves its own targets.
  EXPECT_EQ(a.Save(), pending);
  EXPECT_EQ(b.SaveMachineData(), (Bytes{0x01, 0x00, 0x01, 0x00}));
  EXPECT_TRUE(song.Problems().empty());
}

}  // namespace
}  // namespace abitest
