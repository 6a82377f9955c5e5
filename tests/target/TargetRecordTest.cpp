// The target record: how it finds other machines' interfaces, how it is bound and assigned, and
// the per-tick check in every state a record can be in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "SendOf.h"
#include "support/SongScene.h"
#include "support/Ticks.h"
#include "target/InterfaceSlot.h"

namespace {

using scene::Block;
using scene::RecordState;
using scene::Song;
using scene::StateOf;
using support::ShownMessage;
using Current = fake::Host::Current;

// The slot is module-wide; every test leaves it as it found it.
class InterfaceSlot : public ::testing::Test {
 protected:
  void SetUp() override {
    slot = interfaceSlot;
    found = interfaceSlotFound;
  }
  void TearDown() override {
    interfaceSlot = slot;
    interfaceSlotFound = found;
  }
  int32_t slot = 0;
  bool found = false;
};

TEST_F(InterfaceSlot, FirstWordHoldingTheOwnAddressAndKeptWhenNoneDoes) {
  fake::Host host;
  mi own;
  own.host = host.AddSequencer("Seq").host;
  // One word longer than the search may look, so that a match just beyond its bound is there to
  // be missed.
  constexpr size_t kWords = 65537;
  std::vector<void*> ownRecord(kWords);
  std::vector<void*> otherRecord(kWords);
  for (size_t i = 0; i < kWords; ++i) otherRecord[i] = &otherRecord[i];
  auto* ownMachine = reinterpret_cast<CHostMachine*>(ownRecord.data());
  auto* otherMachine = reinterpret_cast<CHostMachine*>(otherRecord.data());

  struct Step {
    std::vector<size_t> ownAddressAt;
    int32_t slot;
    bool found;
  };
  // In order, from a library that has found nothing yet: once a search has found the slot, a
  // failed one (a machine whose host record is bad) loses neither the slot nor that it was found.
  interfaceSlotFound = false;
  const Step steps[] = {
      {{}, interfaceSlot, false},
      {{5}, 5, true},
      {{5, 9}, 5, true},
      {{}, 5, true},
      {{0}, 0, true},
      {{}, 0, true},
      {{65535}, 65535, true},
      {{65536}, 65535, true},
      {{7, 65535}, 7, true},
  };
  for (const Step& s : steps) {
    std::fill(ownRecord.begin(), ownRecord.end(), nullptr);
    for (size_t at : s.ownAddressAt) ownRecord[at] = static_cast<CMachineInterface*>(&own);
    FindInterfaceSlot(ownMachine, &own);
    const CTargetParam record(own.host, ownMachine, nullptr);
    const std::string where = ::testing::PrintToString(s.ownAddressAt);
    EXPECT_EQ(interfaceSlotFound, s.found) << where;
    EXPECT_EQ(interfaceSlot, s.slot) << where;
    EXPECT_EQ(CTargetParam::TargetInterface(otherMachine), s.found ? otherRecord[s.slot] : nullptr)
        << where;
    EXPECT_EQ(record.host, own.host);
    EXPECT_EQ(record.ownMachine, ownMachine);
    EXPECT_FALSE(record.assigned);
    EXPECT_FALSE(record.pending);
  }
}

TEST_F(InterfaceSlot, WithoutItNothingIsWrittenIntoOtherMachines) {
  Song song;
  fake::TestMachine& synth = song.host.Add("Synth", fake::SynthDescription());
  mi& seq = song.New();
  seq.noteTarget->Assign("Synth", tkTrack, 1);
  ASSERT_TRUE(seq.noteTarget->Usable());
  synth.Fill(0x77);
  // A search in a host record that does not hold the machine's address.
  std::vector<void*> strange(65536);
  interfaceSlotFound = false;
  FindInterfaceSlot(reinterpret_cast<CHostMachine*>(strange.data()), &seq);
  ASSERT_FALSE(interfaceSlotFound);
  EXPECT_EQ(CTargetParam::TargetInterface(song.host.RecordOf("Synth")), nullptr);
  SendOf<send::kReset | send::kTick>(*seq.noteTarget, 0, 100);
  EXPECT_EQ(synth.globals.Snapshot(), std::vector<uint8_t>(1, 0x77));
  EXPECT_EQ(synth.tracks.Snapshot(), std::vector<uint8_t>(synth.tracks.size(), 0x77));
  EXPECT_TRUE(synth.calls.empty());
}

// The same in a song: a host whose CurrentMachine gives a later sequencer no record, or one that
// does not hold its pointer, leaves the sequencers that found the word playing. The word is the
// host's, the same for every machine, so the one given a bad record reaches its target through it
// too; with no word found at all, no sequencer reaches anything.
TEST_F(InterfaceSlot, ASequencerGivenABadRecordLeavesTheOthersPlaying) {
  struct Case {
    const char* what;
    int slot;                         // where this host keeps the pointer
    std::vector<Current> sequencers;  // what CurrentMachine gives as each starts, in order
    std::vector<int32_t> reached;     // what Synth gets as each plays its note, 10 + its place
  };
  const Case cases[] = {
      {"own record, then none", 5, {Current::kOwnRecord, Current::kNull}, {10, 11}},
      {"own record, then one without the pointer",
       0,
       {Current::kOwnRecord, Current::kRecordWithoutPointer},
       {10, 11}},
      {"own record, then both kinds of failure",
       63,
       {Current::kOwnRecord, Current::kNull, Current::kRecordWithoutPointer},
       {10, 11, 12}},
      {"a failure, then an own record", 7, {Current::kNull, Current::kOwnRecord}, {10, 11}},
      {"no record only", 5, {Current::kNull}, {}},
      {"a record without the pointer only", 5, {Current::kRecordWithoutPointer}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    interfaceSlotFound = false;  // as a library just loaded
    support::MessageWatcher messages;
    fake::Host host(c.slot);
    fake::TestMachine& synth = host.Add("Synth", fake::SynthDescription());
    std::vector<mi*> sequencers;
    for (size_t i = 0; i < c.sequencers.size(); ++i) {
      host.current = c.sequencers[i];
      mi& seq = host.AddSequencer("Seq" + std::to_string(i));
      seq.SetTrackCount(1);
      ticks::Step(seq, 0, 10 + static_cast<int32_t>(i));
      seq.noteTarget->Assign("Synth", tkTrack, 0);
      sequencers.push_back(&seq);
    }
    for (mi* seq : sequencers) seq->PlayStep(0);
    std::vector<int32_t> reached;
    for (const fake::Call& call : synth.calls) reached.push_back(call.tracks[0]);
    EXPECT_EQ(reached, c.reached);
    EXPECT_TRUE(synth.GuardsIntact());
    if (!c.reached.empty()) {
      EXPECT_EQ(interfaceSlot, c.slot);
    }
    EXPECT_TRUE(messages.Shown().empty());
  }
}

TEST(Bind, TakesTheDescriptorOfTheKindAndBuildsOneForAnAttribute) {
  Song song;
  song.host.Add("Four", scene::FourDescription());
  mi& seq = song.New();
  CTargetParam& t = *seq.noteTarget;
  t.machine = song.host.RecordOf("Four");
  const CMachineInfo& info = *song.host.QueryMachineInfo(t.machine);

  struct Case {
    int32_t kind, index;
    int entry;  // of paramList, or -1 for the attribute stand-in
  };
  const Case cases[] = {{1, 0, 0}, {1, 1, 1},   {1, 3, 3},  {2, 0, 4},
                        {2, 1, 5}, {65, 0, -1}, {65, 1, -1}};
  for (const Case& c : cases) {
    // Bind leaves what only saved data sets.
    t.pending = true;
    std::snprintf(t.savedName, sizeof t.savedName, "%s", "kept");
    t.Bind(c.kind, c.index);
    const std::string what =
        "Bind(" + std::to_string(c.kind) + ", " + std::to_string(c.index) + ")";
    EXPECT_TRUE(t.assigned) << what;
    EXPECT_TRUE(t.pending) << what;
    EXPECT_STREQ(t.savedName, "kept") << what;
    EXPECT_EQ(t.kind, c.kind) << what;
    EXPECT_EQ(t.paramIndex, c.index) << what;
    CParameterInfo stand{};
    const CParameterInfo* d = fake::DescriptorNow(t, stand);
    if (c.entry >= 0) {
      EXPECT_EQ(d, info.paramList[c.entry]) << what;
      continue;
    }
    const CAttributeInfo& a = *info.attrList[c.index];
    ASSERT_EQ(d, &stand) << what;
    EXPECT_EQ(stand.paramType, ptWord) << what;
    EXPECT_EQ(stand.label, a.label) << what;
    EXPECT_EQ(stand.description, a.label) << what;
    EXPECT_EQ(stand.lowest, a.lowest) << what;
    EXPECT_EQ(stand.highest, a.highest) << what;
    EXPECT_EQ(stand.valueNone, 0) << what;
    EXPECT_EQ(stand.paramFlags, 0) << what;
    EXPECT_EQ(stand.valueDefault, a.valueDefault) << what;
  }
  // The first attribute of the examples: 0 to 16, default 0.
  t.Bind(65, 0);
  CParameterInfo stand{};
  ASSERT_NE(fake::DescriptorNow(t, stand), nullptr);
  EXPECT_EQ(stand.lowest, 0);
  EXPECT_EQ(stand.highest, 16);
  EXPECT_EQ(stand.valueDefault, 0);
  EXPECT_STREQ(stand.label, "MIDI channel");
}

TEST(Assign, ByNameFromEveryState) {
  enum class From { kUnassigned, kUsable, kPending };
  struct Case {
    const char* what;
    From from;
    const char* name;
    bool assigned, pending;
  };
  const Case cases[] = {
      {"known name on a new record", From::kUnassigned, "Four", true, false},
      {"known name on a usable record", From::kUsable, "Four", true, false},
      {"known name on a pending record", From::kPending, "Four", true, false},
      {"unknown name on a new record", From::kUnassigned, "Nowhere", false, false},
      {"unknown name on a usable record", From::kUsable, "Nowhere", false, false},
      {"unknown name keeps pending", From::kPending, "Nowhere", false, true},
      {"no name at all", From::kUsable, nullptr, false, false},
  };
  for (const Case& c : cases) {
    Song song;
    song.host.Add("Synth", fake::SynthDescription());
    song.host.Add("Four", scene::FourDescription());
    mi& seq = c.from == From::kPending
                  ? song.Load(scene::Join(Block("Lost", 0, 1), scene::Unassigned()))
                  : song.New();
    CTargetParam& t = *seq.noteTarget;
    if (c.from == From::kUsable) t.Assign("Synth", tkGlobal, 0);
    t.Assign(c.name, tkTrack, 1);
    EXPECT_EQ(t.assigned, c.assigned) << c.what;
    EXPECT_EQ(t.pending, c.pending) << c.what;
    if (!c.assigned) continue;
    EXPECT_EQ(t.machine, song.host.RecordOf("Four")) << c.what;
    CParameterInfo stand{};
    EXPECT_EQ(fake::DescriptorNow(t, stand), song.host.QueryMachineInfo(t.machine)->paramList[5])
        << c.what;
    // The next check goes by the chosen machine, never by a saved name.
    scene::BeginWork(seq);
    seq.ProcessTick();
    EXPECT_TRUE(t.Usable()) << c.what;
    EXPECT_TRUE(song.messages.Shown().empty()) << c.what;
  }
}

TEST(Validate, EveryStateOfTheRecord) {
  enum class Start { kNew, kUsable, kPending, kPendingForgotten };
  enum class Change { kNone, kRename, kRemove, kReplace, kNameTaken };
  struct Row {
    const char* what;
    Start start;
    const char* savedName;  // for the pending starts
    Change change;
    bool result;
    RecordState after;
    bool notFoundShown;
    const char* resolvesTo;  // name of the machine a usable record ends on
  };
  const RecordState usable{true, false, "", 1, 2};
  const RecordState unassigned{false, false, "", 0, 0};
  const Row rows[] = {
      {"new record", Start::kNew, "", Change::kNone, false, unassigned, false, nullptr},
      {"usable, song unchanged", Start::kUsable, "", Change::kNone, true, usable, false, "Synth"},
      {"usable, machine renamed", Start::kUsable, "", Change::kRename, true, usable, false,
       "Synth 2"},
      {"usable, machine removed", Start::kUsable, "", Change::kRemove, false, unassigned, false,
       nullptr},
      {"usable, removed and its name given to a new machine", Start::kUsable, "", Change::kReplace,
       false, unassigned, false, nullptr},
      {"usable, its name finds another machine", Start::kUsable, "", Change::kNameTaken, false,
       unassigned, false, nullptr},
      {"pending, machine there", Start::kPending, "Synth", Change::kNone, true, usable, false,
       "Synth"},
      {"pending, machine renamed away", Start::kPending, "Synth", Change::kRename, false,
       unassigned, true, nullptr},
      {"pending, machine removed", Start::kPending, "Synth", Change::kRemove, false, unassigned,
       true, nullptr},
      {"pending, name never there", Start::kPending, "Nowhere", Change::kNone, false, unassigned,
       true, nullptr},
      {"unassigned but still pending",
       Start::kPendingForgotten,
       "Nowhere",
       Change::kNone,
       false,
       {false, true, "", 0, 0},
       false,
       nullptr},
  };
  for (const Row& r : rows) {
    Song song;
    // Ahead of Synth in the song, so that once it shares Synth's name, the name finds it first.
    song.host.Add("Decoy", fake::SynthDescription());
    song.host.Add("Synth", fake::SynthDescription());
    const scene::Bytes saved = scene::Join(Block(r.savedName, 1, 2), scene::Unassigned());
    const bool loaded = r.start == Start::kPending || r.start == Start::kPendingForgotten;
    mi& seq = loaded ? song.Load(saved) : song.New();
    CTargetParam& t = *seq.noteTarget;
    if (r.start == Start::kUsable) t.Assign("Synth", tkTrack, 1);
    if (r.start == Start::kPendingForgotten) t.Assign("Nowhere", tkTrack, 1);
    switch (r.change) {
      case Change::kNone:
        break;
      case Change::kRename:
        song.host.Rename("Synth", "Synth 2");
        break;
      case Change::kRemove:
        song.host.Remove("Synth");
        break;
      case Change::kReplace:
        song.host.Remove("Synth");
        song.host.Add("Synth", fake::SynthDescription());
        break;
      case Change::kNameTaken:
        song.host.Rename("Decoy", "Synth");
        break;
    }
    const int queriesBefore = song.HostQueries();

    EXPECT_EQ(t.Validate(), r.result) << r.what;
    EXPECT_EQ(StateOf(t), r.after) << r.what;
    const std::vector<ShownMessage> expected =
        r.notFoundShown ? std::vector<ShownMessage>{scene::NotFound(r.savedName, "Seq")}
                        : std::vector<ShownMessage>{};
    EXPECT_EQ(song.messages.Shown(), expected) << r.what;
    if (r.start == Start::kNew || r.start == Start::kPendingForgotten) {
      EXPECT_EQ(song.HostQueries(), queriesBefore)
          << r.what << ": an unassigned record asks nothing";
    }
    if (r.resolvesTo != nullptr) {
      EXPECT_EQ(t.machine, song.host.RecordOf(r.resolvesTo)) << r.what;
      CParameterInfo stand{};
      EXPECT_EQ(fake::DescriptorNow(t, stand), song.host.QueryMachineInfo(t.machine)->paramList[2])
          << r.what;
    }

    // The next check reaches the same verdict and shows nothing more.
    EXPECT_EQ(t.Validate(), r.result) << r.what << ", checked again";
    EXPECT_EQ(StateOf(t), r.after) << r.what << ", checked again";
    EXPECT_EQ(song.messages.Shown(), expected) << r.what << ", checked again";
  }
}

TEST(Validate, UsableCheckCostsTwoHostCalls) {
  Song song;
  song.host.Add("Synth", fake::SynthDescription());
  mi& seq = song.New();
  seq.noteTarget->Assign("Synth", tkGlobal, 0);
  const int names = song.host.nameQueries, finds = song.host.findQueries,
            infos = song.host.infoQueries;
  EXPECT_TRUE(seq.noteTarget->Validate());
  EXPECT_EQ(song.host.nameQueries - names, 1);
  EXPECT_EQ(song.host.findQueries - finds, 1);
  EXPECT_EQ(song.host.infoQueries - infos, 0);
}

TEST(Validate, LoadedRecordsWaitForTheFirstWorkCall) {
  Song song;
  song.host.Add("Synth", fake::SynthDescription());
  fake::TestMachine& four = song.host.Add("Four", scene::FourDescription());
  mi& seq = song.Load(scene::Join(Block("Synth", 0, 1), Block("Four", 1, 65)));
  const int queries = song.HostQueries();
  for (int tick = 0; tick < 3; ++tick) seq.ProcessTick();
  EXPECT_TRUE(seq.noteTarget->pending);
  EXPECT_TRUE(seq.velTarget->pending);
  EXPECT_EQ(song.HostQueries(), queries) << "no check before the first work call";

  scene::BeginWork(seq);
  EXPECT_TRUE(seq.noteTarget->pending) << "the work call itself checks nothing";
  seq.ProcessTick();
  ASSERT_TRUE(seq.noteTarget->Usable());
  ASSERT_TRUE(seq.velTarget->Usable());
  EXPECT_EQ(seq.noteTarget->machine, song.host.RecordOf("Synth"));
  CParameterInfo stand{};
  EXPECT_EQ(fake::DescriptorNow(*seq.noteTarget, stand),
            song.host.QueryMachineInfo(seq.noteTarget->machine)->paramList[0]);
  EXPECT_EQ(seq.velTarget->machine, song.host.RecordOf("Four"));
  EXPECT_EQ(fake::DescriptorNow(*seq.velTarget, stand), &stand);
  EXPECT_STREQ(stand.label, four.description->attrs[1].label.c_str());
  EXPECT_TRUE(song.messages.Shown().empty());
}

TEST(Validate, MissingMachinesAreReportedOncePerRecordNoteTargetFirst) {
  Song song;
  mi& seq = song.Load(scene::Join(Block("Lost Note", 0, 1), Block("Lost Velocity", 1, 2)));
  scene::BeginWork(seq);
  seq.ProcessTick();
  const std::vector<ShownMessage> expected = {scene::NotFound("Lost Note", "Seq"),
                                              scene::NotFound("Lost Velocity", "Seq")};
  EXPECT_EQ(song.messages.Shown(), expected);
  EXPECT_EQ(StateOf(*seq.noteTarget), (RecordState{false, false, "", 0, 0}));
  EXPECT_EQ(StateOf(*seq.velTarget), (RecordState{false, false, "", 0, 0}));
  for (int tick = 0; tick < 3; ++tick) seq.ProcessTick();
  EXPECT_EQ(song.messages.Shown(), expected) << "later checks show nothing";
}

TEST(Validate, MessageThatWouldOverflowItsBufferIsCut) {
  Song song;
  const std::string longest(127, 'n');
  const std::string owner(2000, 'o');
  mi& seq = song.host.AddSequencer(owner, nullptr);
  fake::Input saved(scene::Join(Block(longest, 0, 1), scene::Unassigned()));
  seq.noteTarget->Load(&saved);
  seq.noteTarget->Validate();
  const std::vector<ShownMessage> shown = song.messages.Shown();
  ASSERT_EQ(shown.size(), 1u);
  const std::string full = scene::NotFoundText(longest, owner);
  EXPECT_EQ(shown[0].text, full.substr(0, 1023));
  EXPECT_FALSE(seq.noteTarget->assigned);
}

// A host may answer null for a machine's name: nothing may read through it.
TEST(Validate, HostWithoutNames) {
  Song song;
  song.host.Add("Synth", fake::SynthDescription());
  song.host.nullNames = true;

  // The owner's name in the message of a failed resolution.
  mi& lost = song.Load(scene::Join(Block("Nowhere", 0, 1), scene::Unassigned()));
  EXPECT_FALSE(lost.noteTarget->Validate());
  EXPECT_EQ(song.messages.Shown(), std::vector<ShownMessage>{scene::NotFound("Nowhere", "")});

  // A usable record whose machine cannot be named cannot be confirmed: it is let go, silently.
  mi& seq = song.host.AddSequencer("Seq 2");
  seq.noteTarget->Assign("Synth", tkTrack, 1);
  EXPECT_FALSE(seq.noteTarget->Validate());
  EXPECT_FALSE(seq.noteTarget->assigned);
  EXPECT_EQ(song.messages.Shown().size(), 1u);
}

// A saved name longer than a record holds is cut to its first 127 bytes, and the record knows it:
// a machine whose whole name is that prefix is another machine, so the cut name finds none, and the
// user is told by the message of any name not found. What is saved again is the name as held.
TEST(Validate, CutNameFindsNoTwin) {
  const std::string prefix = std::string(126, 'x') + "P";  // 127 bytes
  const std::string n128 = prefix + "y";
  const std::string n255 = prefix + std::string(128, 'z');
  struct Row {
    const char* what;
    std::string saved;
    std::vector<std::string> song;
    bool found;  // on the machine named `saved`
  };
  const Row rows[] = {
      {"127 bytes, its machine there", prefix, {prefix, n128, n255}, true},
      {"128 bytes, the prefix's machine there", n128, {prefix}, false},
      {"128 bytes, its own machine there too", n128, {prefix, n128}, false},
      {"255 bytes, machines of 127, 128 and 255", n255, {prefix, n128, n255}, false},
      {"255 bytes, no machine at all", n255, {}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Song song;
    for (const std::string& name : r.song) song.host.Add(name, fake::SynthDescription());
    const scene::Bytes saved = scene::Join(Block(r.saved, 1, 2), scene::Unassigned());
    mi& seq = song.Load(saved);
    EXPECT_EQ(StateOf(*seq.noteTarget), (RecordState{true, true, prefix, 1, 2}));
    // Saved before the check: the name as the record holds it.
    EXPECT_EQ(song.host.Save(seq), scene::Join(Block(prefix, 1, 2), scene::Unassigned()));

    scene::BeginWork(seq);
    seq.ProcessTick();
    const CTargetParam& t = *seq.noteTarget;
    if (r.found) {
      EXPECT_TRUE(t.Usable());
      EXPECT_EQ(t.machine, song.host.RecordOf(r.saved));
      EXPECT_TRUE(song.messages.Shown().empty());
    } else {
      EXPECT_EQ(StateOf(t), (RecordState{false, false, "", 0, 0}));
      EXPECT_EQ(song.messages.Shown(), std::vector<ShownMessage>{scene::NotFound(prefix, "Seq")});
    }
    // Nothing is written into the prefix's machine (the twin), whatever the record holds.
    if (!r.found && !r.song.empty()) {
      SendOf<send::kReset | send::kTick>(*seq.noteTarget, 0, 60);
      EXPECT_TRUE(song.host.ByInterface(CTargetParam::TargetInterface(song.host.RecordOf(prefix)))
                      ->calls.empty());
    }
  }
}

// A record loaded with a cut name and then assigned in the dialog plays as any other: the cut
// belongs to the saved name, which the assignment no longer looks at.
TEST(Validate, CutNameAssignedAnewIsUsable) {
  Song song;
  const std::string prefix(127, 'q');
  song.host.Add(prefix, fake::SynthDescription());
  mi& seq = song.Load(scene::Join(Block(prefix + "tail", 1, 2), scene::Unassigned()));
  seq.noteTarget->Assign(prefix.c_str(), tkTrack, 1);
  scene::BeginWork(seq);
  seq.ProcessTick();
  EXPECT_TRUE(seq.noteTarget->Usable());
  EXPECT_EQ(seq.noteTarget->machine, song.host.RecordOf(prefix));
  EXPECT_TRUE(song.messages.Shown().empty());
}

}  // namespace
