// The kit implementation khost hands out, seen from a small kit machine written here: it does what
// the kit base of a real machine does at Initialise, and passes work and saving on to the kit.
#include <gtest/gtest.h>

#include <array>

#include "khost/Song.h"

namespace khost {
namespace {

using Bytes = std::vector<std::uint8_t>;

// CreateProbe hands this object out as a bare pointer, so header must stay the first member for
// the host to find it. The probe functions below note in the other fields what reached them, and
// the tests read these back through gLastProbe.
struct Probe {
  MachineHeader header;
  CKitImplementation* kit = nullptr;
  bool initialised = false;
  bool sawStream = false;
  Bytes loaded;
  std::vector<int> blocks;
  float* lastBuffer = nullptr;
};

// ProbeInitialise reads this. SetUp sets it back to true, so a test that clears it does not change
// the next one.
bool gStorePointer = true;
// The probe created last, which is B's once a test has added A and then B. It does not own the
// probe and dangles once ProbeDestroy has deleted it.
Probe* gLastProbe = nullptr;

// The kit goes first, while the pointer to it can still be read; the probe frees itself only when
// bit 0 of flags is set. A probe that was never initialised has no kit to release.
void KH_THISCALL ProbeDestroy(Probe* p, unsigned flags) {
  if (p->kit) CallPosition<void>(p->kit, kit::kDestroy, 1u);
  if (flags & 1) delete p;
}

// The kit base's Initialise: ask for the kit, leave our pointer in it, hand it the stream.
void KH_THISCALL ProbeInitialise(Probe* p, CMachineDataInput* in) {
  p->kit = CallPosition<CKitImplementation*>(p->header.host, host::kGetKitImplementation, -1, -1);
  // This has to come before kInitialise, because the kit finds the machine whose OnInitialise it
  // calls through this pointer.
  if (gStorePointer) reinterpret_cast<KitObjectHeader*>(p->kit)->machine = p;
  CallPosition<void>(p->kit, kit::kInitialise, in);
}

// The block goes from the host to the kit, which calls ProbeOnSamples; that result comes back the
// same way.
bool KH_THISCALL ProbeWork(Probe* p, float* buffer, int count, int mode) {
  return CallPosition<bool>(p->kit, kit::kWork, buffer, count, mode);
}

// The kit writes its own byte before it calls ProbeOnSave, so the machine's data starts at the
// second byte of the stream.
void KH_THISCALL ProbeSave(Probe* p, CMachineDataOutput* out) {
  CallPosition<void>(p->kit, kit::kSave, out);
}

bool KH_THISCALL ProbeOnSamples(Probe* p, float* buffer, int count, int) {
  p->blocks.push_back(count);
  p->lastBuffer = buffer;
  return true;
}

// Reads three bytes, one call each, as a machine reads its own data.
void KH_THISCALL ProbeOnInitialise(Probe* p, CMachineDataInput* in) {
  p->initialised = true;
  p->sawStream = in != nullptr;
  // A new machine gets a null stream: nothing is read and loaded stays empty.
  for (int i = 0; in && i < 3; ++i) {
    std::uint8_t b = 0;
    CallPosition<void>(in, stream::kTransfer, static_cast<void*>(&b), 1);
    p->loaded.push_back(b);
  }
}

void KH_THISCALL ProbeOnSave(Probe*, CMachineDataOutput* out) {
  const std::uint8_t data[] = {1, 2, 3};
  CallPosition<void>(out, stream::kTransfer, static_cast<const void*>(data), 3);
}

// All probes share this table. CreateProbe writes the same addresses each time, and a position it
// does not fill stays null.
void* ProbeTable[mi::kCount] = {};

void* CreateProbe() {
  ProbeTable[mi::kDestroy] = reinterpret_cast<void*>(&ProbeDestroy);
  ProbeTable[mi::kInitialise] = reinterpret_cast<void*>(&ProbeInitialise);
  ProbeTable[mi::kWork] = reinterpret_cast<void*>(&ProbeWork);
  ProbeTable[mi::kSave] = reinterpret_cast<void*>(&ProbeSave);
  ProbeTable[mi::kOnSamples] = reinterpret_cast<void*>(&ProbeOnSamples);
  ProbeTable[mi::kOnInitialise] = reinterpret_cast<void*>(&ProbeOnInitialise);
  ProbeTable[mi::kOnSave] = reinterpret_cast<void*>(&ProbeOnSave);
  auto* p = new Probe{};
  p->header.table = ProbeTable;
  gLastProbe = p;
  return p;
}

// The count may be 0, but the list still needs its closing null: the description test expects
// paramListTerminated.
const CParameterInfo* const kNoParams[] = {nullptr};
const CAttributeInfo* const kNoAttrs[] = {nullptr};
const CMachineInfo kProbeInfo = {1, 15,       0,       1,       1,       0,  0,      kNoParams,
                                 0, kNoAttrs, "Probe", "Probe", "khost", "", nullptr};
const CMachineInfo* ProbeInfo() { return &kProbeInfo; }

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override { gStorePointer = true; }

  // Each call creates a fresh Probe and moves gLastProbe to it.
  Machine& Add(const std::string& name, MachineOptions options = {}) {
    Machine* m = song.AddMachine(library, name, options);
    EXPECT_NE(m, nullptr);
    return *m;
  }

  // Declared before song, so that it is destroyed after it.
  std::shared_ptr<Library> library = Library::FromFunctions(&ProbeInfo, &CreateProbe, "probe");
  Song song;
};

TEST_F(KitTest, InProcessLibraryGivesTheDescriptionOfItsGetInfo) {
  EXPECT_EQ(library->Info(), &kProbeInfo);
  EXPECT_EQ(library->Description().fullName, "Probe");
  EXPECT_TRUE(library->Description().paramListTerminated);
}

TEST_F(KitTest, NewMachineGetsItsKitAndOnInitialiseWithoutAStream) {
  Machine& m = Add("A");
  EXPECT_EQ(m.Host().KitArguments(), std::make_pair(-1, -1));
  EXPECT_EQ(m.Kit().StoredMachine(), m.Interface());
  EXPECT_TRUE(gLastProbe->initialised);
  EXPECT_FALSE(gLastProbe->sawStream);
  EXPECT_EQ(m.Kit().LoadedVersion(), -1);
  EXPECT_TRUE(song.Problems().empty());
}

TEST_F(KitTest, SavingWritesTheKitByteThenTheMachinesData) {
  Machine& m = Add("A");
  EXPECT_EQ(m.Save(), (Bytes{KitImplementation::kDataVersion, 1, 2, 3}));
  EXPECT_EQ(m.SaveMachineData(), (Bytes{1, 2, 3}));
  EXPECT_TRUE(song.Problems().empty());
}

TEST_F(KitTest, LoadingTakesTheKitByteBeforeOnInitialiseReads) {
  MachineOptions options;
  // Adding A here also sets gLastProbe, but adding B moves it on before loaded is checked. Of the
  // four saved bytes the kit takes one and OnInitialise three, so none remain.
  options.savedData = Add("A").Save();
  Machine& b = Add("B", options);
  EXPECT_EQ(gLastProbe->loaded, (Bytes{1, 2, 3}));
  EXPECT_EQ(b.Kit().LoadedVersion(), KitImplementation::kDataVersion);
  EXPECT_EQ(b.LoadStream()->Remaining(), 0u);
  EXPECT_TRUE(song.Problems().empty());
}

TEST_F(KitTest, DataWithoutTheKitByteIsReported) {
  MachineOptions options;
  options.savedData = Bytes{1, 2, 3};
  Add("A", options);
  // The kit takes the 1 as its own byte, the machine reads 2 and 3, and its third read finds no
  // data and yields 0.
  EXPECT_EQ(gLastProbe->loaded, (Bytes{2, 3, 0}));
  EXPECT_EQ(song.Problems().size(), 1u);
}

TEST_F(KitTest, WorkReachesOnSamplesWithTheSameBlockAndResult) {
  Machine& m = Add("A");
  EXPECT_TRUE(m.Work(256));
  EXPECT_TRUE(m.Work(1));
  EXPECT_EQ(gLastProbe->blocks, (std::vector<int>{256, 1}));
  // The same address shows that the buffer is passed through and not copied.
  EXPECT_EQ(gLastProbe->lastBuffer, m.WorkBuffer().data());
}

TEST_F(KitTest, MachineThatLeavesNoPointerInTheKitIsReportedNotCalled) {
  gStorePointer = false;
  Machine& m = Add("A");
  EXPECT_FALSE(gLastProbe->initialised);
  EXPECT_FALSE(m.Work(16));
  EXPECT_TRUE(gLastProbe->blocks.empty());
  // Two calls are held back, OnInitialise when the machine is added and OnSamples in Work, and two
  // problems are noted.
  EXPECT_EQ(song.Problems().size(), 2u);
}

TEST_F(KitTest, RemovingDestroysTheMachineWhichReleasesItsKitOnce) {
  Machine& m = Add("A");
  ASSERT_TRUE(song.Remove("A"));
  // The reference is still used after Remove, so the song has to keep the Machine object while its
  // interface pointers go null. The probe itself is deleted by then, so gLastProbe is not read
  // here.
  EXPECT_TRUE(m.Kit().Released());
  EXPECT_EQ(m.Kit().ReleaseFlags(), 1u);
  EXPECT_EQ(m.Interface(), nullptr);
  EXPECT_EQ(m.Record().Interface(), nullptr);
  EXPECT_TRUE(song.Problems().empty());
}

}  // namespace
}  // namespace khost
