// The saved form of the two targets: the bytes written, what loading them gives, and damaged data
// (wrong version, overlong names, streams that end early).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "SendOf.h"
#include "support/SongScene.h"

namespace {

using scene::Block;
using scene::Bytes;
using scene::RecordState;
using scene::Song;
using scene::StateOf;
using support::ShownMessage;
using PastEnd = fake::Input::PastEnd;

const RecordState kUnassigned{false, false, "", 0, 0};
RecordState Pending(const std::string& name, int32_t index, int32_t kind) {
  return {true, true, name, index, kind};
}

const Bytes kBothUnassigned{0x01, 0x00, 0x01, 0x00};
const Bytes kAbGlobal3{0x01, 0xFF, 0x41, 0x62, 0x00, 0x03, 0x00, 0x00,
                       0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00};
const Bytes kAbTrack0{0x01, 0xFF, 0x41, 0x62, 0x00, 0x00, 0x00, 0x00,
                      0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00};
const Bytes kAbAttribute0{0x01, 0xFF, 0x41, 0x62, 0x00, 0x00, 0x00, 0x00,
                          0x00, 0x41, 0x00, 0x00, 0x00, 0x01, 0x00};

TEST(SavedState, NewMachineHasNothingToLoad) {
  Song song;
  mi& seq = song.New();
  EXPECT_EQ(StateOf(*seq.noteTarget), kUnassigned);
  EXPECT_EQ(StateOf(*seq.velTarget), kUnassigned);
  EXPECT_TRUE(song.messages.Shown().empty());
  EXPECT_EQ(song.host.Save(seq), kBothUnassigned);
}

TEST(SavedState, LoadedAsSavedAndSavedAgainBeforeAnyCheck) {
  struct Example {
    const char* what;
    Bytes saved;
    RecordState note, vel;
    std::vector<ShownMessage> shown;
    Bytes savedAgain;  // empty: the same bytes
  };
  const ShownMessage incompatible = scene::IncompatibleData();
  const Example examples[] = {
      {"both unassigned", kBothUnassigned, kUnassigned, kUnassigned, {}, {}},
      {"global parameter 3 of Ab", kAbGlobal3, Pending("Ab", 3, 1), kUnassigned, {}, {}},
      {"track parameter 0 of Ab", kAbTrack0, Pending("Ab", 0, 2), kUnassigned, {}, {}},
      {"attribute 0 of Ab", kAbAttribute0, Pending("Ab", 0, 65), kUnassigned, {}, {}},
      {"marker 1 means assigned",
       {0x01, 0x01, 0x41, 0x62, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00},
       Pending("Ab", 3, 1),
       kUnassigned,
       {},
       kAbGlobal3},
      {"both assigned",
       scene::Join(Block("Ab", 3, 1), Block("Cd", 1, 65)),
       Pending("Ab", 3, 1),
       Pending("Cd", 1, 65),
       {},
       {}},
      {"velocity target only",
       scene::Join(scene::Unassigned(), Block("Cd", 0x01020304, 2)),
       kUnassigned,
       Pending("Cd", 0x01020304, 2),
       {},
       {}},
      {"empty name",
       scene::Join(Block("", -1, 1), scene::Unassigned()),
       Pending("", -1, 1),
       kUnassigned,
       {},
       {}},
      {"version 2, then an unassigned velocity target",
       {0x02, 0x01, 0x00},
       kUnassigned,
       kUnassigned,
       {incompatible},
       kBothUnassigned},
      {"version 2, the velocity target read from the second byte",
       {0x02, 0x01, 0xFF, 0x41, 0x62, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00},
       kUnassigned,
       Pending("Ab", 1, 2),
       {incompatible},
       scene::Join(scene::Unassigned(), Block("Ab", 1, 2))},
      {"version 2 twice",
       {0x02, 0x02},
       kUnassigned,
       kUnassigned,
       {incompatible, incompatible},
       kBothUnassigned},
      {"version 0", {0x00, 0x01, 0x00}, kUnassigned, kUnassigned, {incompatible}, kBothUnassigned},
  };
  for (const Example& e : examples) {
    Song song;
    mi& seq = song.Load(e.saved);
    EXPECT_EQ(StateOf(*seq.noteTarget), e.note) << e.what;
    EXPECT_EQ(StateOf(*seq.velTarget), e.vel) << e.what;
    EXPECT_EQ(song.messages.Shown(), e.shown) << e.what;
    EXPECT_EQ(song.host.Save(seq), e.savedAgain.empty() ? e.saved : e.savedAgain) << e.what;
  }
}

TEST(SavedState, UsableTargetsSaveUnderTheMachineNameAndLoadBackOntoIt) {
  struct Case {
    int32_t noteKind, noteIndex;  // kind 0: left unassigned
    int32_t velKind, velIndex;
    Bytes saved;
  };
  const Case cases[] = {
      {tkGlobal, 3, 0, 0, kAbGlobal3},
      {tkTrack, 0, 0, 0, kAbTrack0},
      {tkAttribute, 0, 0, 0, kAbAttribute0},
      {0, 0, tkTrack, 1, scene::Join(scene::Unassigned(), Block("Ab", 1, 2))},
      {tkAttribute, 1, tkGlobal, 2, scene::Join(Block("Ab", 1, 65), Block("Ab", 2, 1))},
  };
  for (const Case& c : cases) {
    Song song;
    song.host.Add("Ab", scene::FourDescription());
    mi& seq = song.New();
    if (c.noteKind != 0) seq.noteTarget->Assign("Ab", c.noteKind, c.noteIndex);
    if (c.velKind != 0) seq.velTarget->Assign("Ab", c.velKind, c.velIndex);
    const Bytes saved = song.host.Save(seq);
    EXPECT_EQ(saved, c.saved) << ::testing::PrintToString(c.saved);

    // A second machine loads them and, once checked, plays into the same parameters.
    mi& copy = song.host.AddSequencer("Copy", &saved);
    scene::BeginWork(copy);
    copy.ProcessTick();
    for (auto [original, loaded] :
         {std::pair{seq.noteTarget, copy.noteTarget}, std::pair{seq.velTarget, copy.velTarget}}) {
      EXPECT_EQ(StateOf(*loaded), StateOf(*original));
      if (!original->assigned) continue;
      EXPECT_EQ(loaded->machine, original->machine);
      CParameterInfo loadedStand{}, originalStand{};
      const CParameterInfo* l = fake::DescriptorNow(*loaded, loadedStand);
      const CParameterInfo* o = fake::DescriptorNow(*original, originalStand);
      EXPECT_EQ(l == &loadedStand, o == &originalStand);
      if (o != &originalStand) {
        EXPECT_EQ(l, o);
      }
    }
    EXPECT_TRUE(song.messages.Shown().empty());
  }
}

TEST(SavedState, RenamedMachineIsSavedAndFoundUnderItsNewName) {
  Song song;
  song.host.Add("Ab", scene::FourDescription());
  mi& seq = song.New();
  seq.noteTarget->Assign("Ab", tkGlobal, 3);
  song.host.Rename("Ab", "Renamed");
  const Bytes saved = song.host.Save(seq);
  EXPECT_EQ(saved, scene::Join(Block("Renamed", 3, 1), scene::Unassigned()));

  mi& copy = song.host.AddSequencer("Copy", &saved);
  scene::BeginWork(copy);
  copy.ProcessTick();
  EXPECT_TRUE(copy.noteTarget->Usable());
  EXPECT_EQ(copy.noteTarget->machine, song.host.RecordOf("Renamed"));
  EXPECT_TRUE(song.messages.Shown().empty());

  // A pending record keeps the name it was loaded with, whatever the machine is called now.
  mi& pending = song.host.AddSequencer("Pending", &saved);
  song.host.Rename("Renamed", "Again");
  EXPECT_EQ(song.host.Save(pending), saved);
}

// Between a machine's removal and the next tick's check the record is still usable, but the host
// no longer names its machine (an empty name, or none): saved under that, it would be a name that
// nothing has when the song is loaded. It is saved as the check will leave it, unassigned.
TEST(SavedState, MachineTheHostNoLongerNamesIsSavedUnassigned) {
  struct Case {
    const char* what;
    void (*unname)(fake::Host&);
    Bytes saved;  // the note target on Ab, the velocity target on Cd
  };
  const Bytes cdOnly = scene::Join(scene::Unassigned(), Block("Cd", 1, 2));
  const Case cases[] = {
      {"Ab removed (an empty name)", [](fake::Host& h) { h.Remove("Ab"); }, cdOnly},
      {"Ab removed and cleaned up (no name)", [](fake::Host& h) { h.RemoveAndClean("Ab"); },
       cdOnly},
      {"a host that names nothing", [](fake::Host& h) { h.nullNames = true; }, kBothUnassigned},
  };
  for (const Case& c : cases) {
    Song song;
    song.host.Add("Ab", scene::FourDescription());
    song.host.Add("Cd", scene::FourDescription());
    mi& seq = song.New();
    seq.noteTarget->Assign("Ab", tkGlobal, 3);
    seq.velTarget->Assign("Cd", tkTrack, 1);
    c.unname(song.host);
    ASSERT_TRUE(seq.noteTarget->Usable()) << c.what;
    const Bytes saved = song.host.Save(seq);
    EXPECT_EQ(saved, c.saved) << c.what;

    // Loaded again, nothing is missing: no message about a machine named ''.
    song.host.nullNames = false;
    mi& copy = song.host.AddSequencer("Copy", &saved);
    scene::BeginWork(copy);
    copy.ProcessTick();
    EXPECT_FALSE(copy.noteTarget->assigned) << c.what;
    EXPECT_TRUE(song.messages.Shown().empty()) << c.what;
  }
}

TEST(SavedState, OverlongNamesAreCutButReadToTheirEnd) {
  // Names past 65,536 bytes too: a bound on the bytes read stopped there and took index and kind
  // from the name's own bytes.
  for (size_t length :
       {size_t{0}, size_t{1}, size_t{126}, size_t{127}, size_t{128}, size_t{200}, size_t{5000},
        size_t{65535}, size_t{65536}, size_t{65537}, size_t{100000}}) {
    Song song;
    mi& seq = song.New();
    std::string name(length, 'x');
    if (length > 0) name.back() = 'z';
    const Bytes saved = scene::Join(Block(name, 7, 2), Block("After", 9, 65));
    fake::Input input(saved);
    seq.noteTarget->Load(&input);
    seq.velTarget->Load(&input);
    EXPECT_EQ(input.consumed(), saved.size()) << length;
    const std::string kept = name.substr(0, 127);
    EXPECT_EQ(StateOf(*seq.noteTarget), Pending(kept, 7, 2)) << length;
    EXPECT_EQ(StateOf(*seq.velTarget), Pending("After", 9, 65)) << length;
    // Nothing of the name ran on into the fields behind savedName.
    EXPECT_EQ(seq.noteTarget->machine, nullptr) << length;
  }
}

// Every prefix of saved data, read through both kinds of stream end a host may have: reading past
// the end either fills with zeros or leaves the destination as it was.
TEST(SavedState, StreamThatEndsEarlyReadsTheSameWhateverTheHostDeliversPastItsEnd) {
  struct Outcome {
    RecordState loadedNote, loadedVel, note, vel;
    std::vector<ShownMessage> shown;
    bool operator==(const Outcome& o) const {
      return loadedNote == o.loadedNote && loadedVel == o.loadedVel && note == o.note &&
             vel == o.vel && shown == o.shown;
    }
  };
  auto run = [](const Bytes& saved, PastEnd pastEnd) {
    Song song;
    fake::TestMachine& ab = song.host.Add("Ab", scene::FourDescription());
    song.host.Add("A", scene::FourDescription());
    mi& seq = song.Load(saved, pastEnd);
    Outcome o{StateOf(*seq.noteTarget), StateOf(*seq.velTarget), {}, {}, {}};
    scene::BeginWork(seq);
    seq.ProcessTick();
    seq.ProcessTick();
    SendOf<send::kReset>(*seq.noteTarget, 0, 60);
    SendOf<send::kTick>(*seq.velTarget, 0, 100);
    o.note = StateOf(*seq.noteTarget);
    o.vel = StateOf(*seq.velTarget);
    o.shown = song.messages.Shown();
    EXPECT_TRUE(ab.GuardsIntact());
    return o;
  };
  const Bytes examples[] = {
      kAbGlobal3,
      kAbTrack0,
      kAbAttribute0,
      scene::Join(Block("Ab", 1, 65), Block("A", 0x01020304, 2)),
      {0x02, 0x01, 0xFF, 0x41, 0x62, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00},
  };
  for (const Bytes& example : examples) {
    for (size_t cut = 0; cut < example.size(); ++cut) {
      const Bytes saved(example.begin(), example.begin() + cut);
      const Outcome zeros = run(saved, PastEnd::kZeroFill);
      const Outcome untouched = run(saved, PastEnd::kUntouched);
      EXPECT_TRUE(zeros == untouched)
          << ::testing::PrintToString(saved)
          << "\nzero fill: " << ::testing::PrintToString(zeros.shown)
          << "\nuntouched: " << ::testing::PrintToString(untouched.shown);
    }
  }

  // Cut inside the velocity block's name: the note target is whole, the velocity target takes what
  // arrived and reads zeros for the rest.
  Bytes cut = scene::Join(Block("Ab", 3, 1), Block("A", 0x01020304, 2));
  cut.resize(13 + 3);  // Ab's block, then the velocity block's version, marker and "A"
  const Outcome o = run(cut, PastEnd::kUntouched);
  EXPECT_EQ(o.loadedNote, Pending("Ab", 3, 1));
  EXPECT_EQ(o.loadedVel, Pending("A", 0, 0));
}

// A host whose reads past the end deliver a filler (0xFF, or a debug heap's 0xCD) never delivers
// the NUL that would end a name the stream cut: the name's read is bounded, OnInitialise returns,
// and the record whose name was cut is damaged, so unassigned. Cut inside the note target's name,
// the velocity target reads the filler as its version.
TEST(SavedState, NameCutByTheStreamEndsWhateverTheHostDeliversPastItsEnd) {
  const Bytes whole = scene::Join(Block("Ab", 3, 1), Block("Cd", 9, 65));
  struct Case {
    size_t cut;  // bytes of `whole` the stream holds
    bool noteWhole;
  };
  // The note block is 13 bytes; its name from byte 2, the velocity block's from byte 15.
  const Case cases[] = {{2, false}, {3, false}, {4, false}, {15, true}, {16, true}, {17, true}};
  for (const PastEnd pastEnd : {PastEnd::kFillFF, PastEnd::kFillCD}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "cut at " << c.cut << ", filler "
                                        << (pastEnd == PastEnd::kFillFF ? "0xFF" : "0xCD"));
      const Bytes saved(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.cut));
      Song song;
      song.host.Add("Ab", scene::FourDescription());
      mi& seq = song.Load(saved, pastEnd);
      EXPECT_EQ(StateOf(*seq.noteTarget), c.noteWhole ? Pending("Ab", 3, 1) : kUnassigned);
      EXPECT_EQ(StateOf(*seq.velTarget), kUnassigned);
      EXPECT_EQ(song.messages.Shown(), c.noteWhole
                                           ? std::vector<ShownMessage>{}
                                           : std::vector<ShownMessage>{scene::IncompatibleData()});
      // And the bytes read stay far from what a host's filler may hold.
      mi& again = song.host.AddSequencer("Again");
      fake::Input input(saved, pastEnd);
      again.noteTarget->Load(&input);
      again.velTarget->Load(&input);
      EXPECT_LT(input.readPastEnd(), fake::Input::kMostFiller / 8);
    }
  }
}

}  // namespace
