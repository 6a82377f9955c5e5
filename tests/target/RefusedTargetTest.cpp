// Targets the target machine's description does not have, from the dialog, from saved data or
// already in a record, and descriptions that do not hold what their counts promise: each is
// refused without a read outside the description or a write outside the value blocks.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "SendOf.h"
#include "support/SongScene.h"
#include "support/Ticks.h"

namespace {

using scene::Block;
using scene::RecordState;
using scene::Song;
using scene::StateOf;

constexpr uint8_t kPattern = 0x77;

enum class Damage {
  kNone,
  kNoParamList,
  kNoAttrList,
  kCountsBeyondList,
  // The track count runs past the list's end: the row holds Note and Velocity, then the null.
  kRowBeyondList,
  kNullEntry,
  // Velocity's entry, the row's second, is missing.
  kNullInRow,
  kNegativeCount,
  // Rows the blocks do not have (they were made for 8): a reset walks trackMax rows.
  kRows257,
  kRowsInt32Max,
  kNegativeRows,
};

// Where an entry past the list's end points: any read through it faults.
const CParameterInfo* const kPoison = reinterpret_cast<const CParameterInfo*>(std::uintptr_t{8});

// Damages the description of a machine already in the song; the list it may need lives here.
struct DamagedList {
  std::vector<const CParameterInfo*> entries;

  void Apply(Damage damage, fake::Description& description) {
    CMachineInfo& info = description.Edit();
    const int32_t n = info.globalParamCount + info.trackParamCount;
    entries.assign(info.paramList, info.paramList + n + 1);
    switch (damage) {
      case Damage::kNone:
        return;
      case Damage::kNoParamList:
        info.paramList = nullptr;
        return;
      case Damage::kNoAttrList:
        info.attrList = nullptr;
        return;
      case Damage::kCountsBeyondList:
        // The counts run past the terminating null into what is no descriptor at all.
        entries.resize(entries.size() + 64, kPoison);
        info.globalParamCount += 32;
        break;
      case Damage::kRowBeyondList:
        entries.resize(entries.size() + 64, kPoison);
        info.trackParamCount += 32;
        break;
      case Damage::kNullEntry:
        entries[1] = nullptr;
        break;
      case Damage::kNullInRow:
        entries[static_cast<size_t>(info.globalParamCount) + 1] = nullptr;
        break;
      case Damage::kNegativeCount:
        info.trackParamCount = -1;
        return;
      case Damage::kRows257:
        info.trackMax = 257;
        return;
      case Damage::kRowsInt32Max:
        info.trackMax = INT32_MAX;
        return;
      case Damage::kNegativeRows:
        info.trackMax = -1;
        return;
    }
    info.paramList = entries.data();
  }
};

struct Case {
  const char* what;
  Damage damage;
  int32_t kind, index;
};

// Lists that hold the target, and a row count no reset may write: the record is kept (its name,
// its saved bytes, its texts), and only the writes into the machine are refused.
bool OnlyRowsLie(Damage damage) {
  return damage == Damage::kRows257 || damage == Damage::kRowsInt32Max ||
         damage == Damage::kNegativeRows;
}

const Case kCases[] = {
    {"kind 7", Damage::kNone, 7, 0},
    {"kind 0", Damage::kNone, 0, 0},
    {"global index at the count", Damage::kNone, tkGlobal, 4},
    {"global index 99", Damage::kNone, tkGlobal, 99},
    {"negative global index", Damage::kNone, tkGlobal, -1},
    {"track index at the count", Damage::kNone, tkTrack, 2},
    {"negative track index", Damage::kNone, tkTrack, -1},
    {"attribute index at the count", Damage::kNone, tkAttribute, 2},
    {"attribute index 99", Damage::kNone, tkAttribute, 99},
    {"negative attribute index", Damage::kNone, tkAttribute, -1},
    {"global parameter, no parameter list", Damage::kNoParamList, tkGlobal, 0},
    {"track parameter, no parameter list", Damage::kNoParamList, tkTrack, 0},
    {"attribute, no attribute list", Damage::kNoAttrList, tkAttribute, 0},
    {"global parameter, no attribute list", Damage::kNoAttrList, tkGlobal, 0},
    {"counts beyond the list's end", Damage::kCountsBeyondList, tkTrack, 0},
    {"a null entry beside the target", Damage::kNullEntry, tkGlobal, 0},
    {"a negative count", Damage::kNegativeCount, tkGlobal, 0},
    // The parameters are there; the row count is not one a reset may walk.
    {"trackMax 257, a track parameter", Damage::kRows257, tkTrack, 1},
    {"trackMax 257, a global", Damage::kRows257, tkGlobal, 0},
    {"trackMax INT32_MAX, a track parameter", Damage::kRowsInt32Max, tkTrack, 0},
    {"trackMax INT32_MAX, an attribute", Damage::kRowsInt32Max, tkAttribute, 0},
    {"trackMax -1, a track parameter", Damage::kNegativeRows, tkTrack, 0},
    {"trackMax -1, a global", Damage::kNegativeRows, tkGlobal, 1},
};

// The machine of that name with the description damaged, every block filled with a pattern.
struct Scene : Song {
  explicit Scene(Damage damage) : four(host.Add("Four", scene::FourDescription())) {
    list.Apply(damage, *four.description);
    four.Fill(kPattern);
  }
  void ExpectUntouched(const char* what, const char* path) {
    EXPECT_EQ(four.globals.Snapshot(), scene::Bytes(four.globals.size(), kPattern)) << what << path;
    EXPECT_EQ(four.tracks.Snapshot(), scene::Bytes(four.tracks.size(), kPattern)) << what << path;
    EXPECT_EQ(four.attrs.Snapshot(), scene::Bytes(four.attrs.size(), kPattern)) << what << path;
    EXPECT_TRUE(four.calls.empty()) << what << path;
    EXPECT_TRUE(four.GuardsIntact()) << what << path;
  }
  fake::TestMachine& four;
  DamagedList list;
};

// The step player's two sends into one machine: the reset with the first, the tick with the
// second.
void PlayInto(CTargetParam& target) {
  SendOf<send::kReset>(target, 0, 60);
  SendOf<send::kTick>(target, 0, 100);
}

TEST(RefusedTarget, ChosenInTheDialog) {
  for (const Case& c : kCases) {
    Scene song(c.damage);
    mi& seq = song.New();
    seq.noteTarget->Assign("Four", c.kind, c.index);
    EXPECT_EQ(seq.noteTarget->Usable(), OnlyRowsLie(c.damage)) << c.what;
    PlayInto(*seq.noteTarget);
    song.ExpectUntouched(c.what, ", from the dialog");
  }
}

TEST(RefusedTarget, LoadedFromASong) {
  for (const Case& c : kCases) {
    Scene song(c.damage);
    const scene::Bytes saved = scene::Join(Block("Four", c.index, c.kind), scene::Unassigned());
    mi& seq = song.Load(saved);
    scene::BeginWork(seq);
    seq.ProcessTick();
    // The machine was found; only its parameter is missing (or its rows lie). Nothing to tell the
    // user by name.
    const RecordState kept{true, false, "", c.index, c.kind};
    const RecordState dropped{false, false, "", 0, 0};
    EXPECT_EQ(StateOf(*seq.noteTarget), OnlyRowsLie(c.damage) ? kept : dropped) << c.what;
    EXPECT_TRUE(song.messages.Shown().empty()) << c.what;
    PlayInto(*seq.noteTarget);
    seq.ProcessTick();
    song.ExpectUntouched(c.what, ", from saved data");
    // A kept record is saved as it was loaded; the song loses nothing.
    if (OnlyRowsLie(c.damage)) {
      EXPECT_EQ(song.host.Save(seq), saved) << c.what;
    }
  }
}

// A record that became usable before its machine's description stopped holding the parameter.
TEST(RefusedTarget, AlreadyInTheRecord) {
  for (const Case& c : kCases) {
    Scene song(c.damage);
    mi& seq = song.New();
    CTargetParam& t = *seq.noteTarget;
    t.machine = song.host.RecordOf("Four");
    t.assigned = true;
    t.kind = c.kind;
    t.paramIndex = c.index;
    PlayInto(t);
    song.ExpectUntouched(c.what, ", in the record");
  }
}

// The same damage on a parameter that is there: refused as a whole, the description cannot be
// walked by its counts.
TEST(RefusedTarget, WholeDescriptionMustHoldWhatItsCountsPromise) {
  const Damage damages[] = {Damage::kNoParamList, Damage::kCountsBeyondList, Damage::kNullEntry,
                            Damage::kNegativeCount};
  for (Damage damage : damages) {
    Scene song(damage);
    mi& seq = song.New();
    seq.noteTarget->Assign("Four", tkTrack, 1);
    EXPECT_FALSE(seq.noteTarget->assigned) << int(damage);
    PlayInto(*seq.noteTarget);
    song.ExpectUntouched("damage ", std::to_string(int(damage)).c_str());
  }
  // Undamaged, the same target is taken and written.
  Scene song(Damage::kNone);
  mi& seq = song.New();
  seq.noteTarget->Assign("Four", tkTrack, 1);
  ASSERT_TRUE(seq.noteTarget->Usable());
  SendOf<send::kTick>(*seq.noteTarget, 0, 100);
  EXPECT_EQ(song.four.tracks.data()[1], 100);
  EXPECT_EQ(song.four.calls.size(), 1u);
}

// A send checks, besides the counts, the globals and the attributes, the entries of the row it
// reads: all of them when it resets or writes beyond row 0, and up to its target otherwise, as the
// velocity's send into the machine the note's send has just reset does. A global target reads no
// row. What it reads is there; nothing past a missing entry is read.
TEST(RefusedTarget, ASendChecksTheEntriesItReads) {
  struct SendCase {
    const char* what;
    Damage damage;
    int32_t kind, index, track;
    bool reset;
    // Where the value lands in its block when it is written, or -1 when the send is refused.
    int32_t offset;
  };
  const SendCase cases[] = {
      {"row beyond the list, Velocity on row 0", Damage::kRowBeyondList, tkTrack, 1, 0, false, 1},
      {"row beyond the list, Note on row 0", Damage::kRowBeyondList, tkTrack, 0, 0, false, 0},
      {"row beyond the list, Velocity on row 1", Damage::kRowBeyondList, tkTrack, 1, 1, false, -1},
      {"row beyond the list, with the reset", Damage::kRowBeyondList, tkTrack, 1, 0, true, -1},
      {"row beyond the list, a global", Damage::kRowBeyondList, tkGlobal, 3, 0, false, 4},
      {"row beyond the list, a global with the reset", Damage::kRowBeyondList, tkGlobal, 3, 0, true,
       -1},
      {"Velocity missing, Note on row 0", Damage::kNullInRow, tkTrack, 0, 0, false, 0},
      {"Velocity missing, Velocity on row 0", Damage::kNullInRow, tkTrack, 1, 0, false, -1},
      {"Velocity missing, Note on row 2", Damage::kNullInRow, tkTrack, 0, 2, false, -1},
      {"Velocity missing, a global", Damage::kNullInRow, tkGlobal, 3, 0, false, 4},
      {"Velocity missing, a global with the reset", Damage::kNullInRow, tkGlobal, 1, 0, true, -1},
      {"a global missing, Note on row 0", Damage::kNullEntry, tkTrack, 0, 0, false, -1},
      {"a global missing, the global before it", Damage::kNullEntry, tkGlobal, 0, 0, false, -1},
      {"no attribute list, Note on row 0", Damage::kNoAttrList, tkTrack, 0, 0, false, -1},
      {"no attribute list, a global", Damage::kNoAttrList, tkGlobal, 0, 0, false, -1},
      {"globals beyond the list, Note on row 0", Damage::kCountsBeyondList, tkTrack, 0, 0, false,
       -1},
      {"no parameter list, Note on row 0", Damage::kNoParamList, tkTrack, 0, 0, false, -1},
  };
  for (const SendCase& c : cases) {
    Scene song(Damage::kNone);
    mi& seq = song.New();
    CTargetParam& t = *seq.noteTarget;
    t.Assign("Four", c.kind, c.index);
    ASSERT_TRUE(t.Usable()) << c.what;
    song.list.Apply(c.damage, *song.four.description);
    const send::Sent sent = c.reset ? SendOf<send::kReset | send::kTick>(t, c.track, 0x5A)
                                    : SendOf<send::kTick>(t, c.track, 0x5A);
    if (c.offset < 0) {
      EXPECT_EQ(sent, send::Sent::kRefused) << c.what;
      song.ExpectUntouched(c.what, "");
      continue;
    }
    EXPECT_EQ(sent, send::Sent::kWritten) << c.what;
    scene::Bytes globals(song.four.globals.size(), kPattern);
    scene::Bytes tracks(song.four.tracks.size(), kPattern);
    (c.kind == tkGlobal ? globals : tracks).at(static_cast<size_t>(c.offset)) = 0x5A;
    EXPECT_EQ(song.four.globals.Snapshot(), globals) << c.what;
    EXPECT_EQ(song.four.tracks.Snapshot(), tracks) << c.what;
    EXPECT_EQ(song.four.calls.size(), 1u) << c.what;
    EXPECT_TRUE(song.four.GuardsIntact()) << c.what;
  }
}

// Both targets on one machine whose description is damaged after they were chosen: the note's
// send, which resets, checks every entry and is refused, so the velocity goes with the reset too,
// and the machine takes nothing, wherever the damage lies.
TEST(RefusedTarget, OneMachineTakesNoStepFromADamagedDescription) {
  struct Targets {
    int32_t noteKind, noteIndex, velKind, velIndex;
  };
  const Targets layouts[] = {
      {tkTrack, 0, tkTrack, 1}, {tkGlobal, 3, tkGlobal, 0}, {tkTrack, 0, tkGlobal, 1}};
  const Damage damages[] = {Damage::kRowBeyondList,    Damage::kNullInRow,
                            Damage::kNullEntry,        Damage::kNoAttrList,
                            Damage::kCountsBeyondList, Damage::kNoParamList};
  for (const Targets& l : layouts)
    for (const Damage damage : damages) {
      const std::string what = "damage " + std::to_string(int(damage)) + ", note kind " +
                               std::to_string(l.noteKind) + ", velocity kind " +
                               std::to_string(l.velKind);
      Scene song(Damage::kNone);
      mi& seq = song.New();
      seq.noteTarget->Assign("Four", l.noteKind, l.noteIndex);
      seq.velTarget->Assign("Four", l.velKind, l.velIndex);
      ASSERT_TRUE(seq.noteTarget->Usable() && seq.velTarget->Usable()) << what;
      seq.SetTrackCount(1);
      ticks::Step(seq, 0, 60, 100);
      song.list.Apply(damage, *song.four.description);
      seq.PlayStep(0);
      song.ExpectUntouched(what.c_str(), "");
    }
}

// Up to 256 rows a machine is written and a send resets every row of it; into a machine of more
// rows nothing is written, though its blocks have them all. The target stays assigned either way.
TEST(RefusedTarget, MoreThan256Rows) {
  for (const int32_t rows : {1, 128, 256, 257, 1000}) {
    const bool taken = rows <= 256;
    Song song;
    fake::TestMachine& four = song.host.Add("Four", scene::FourDescription(rows));
    four.Fill(kPattern);
    mi& seq = song.New();
    seq.velTarget->Assign("Four", tkTrack, 1);
    EXPECT_TRUE(seq.velTarget->Usable()) << rows << " rows";
    SendOf<send::kReset | send::kTick>(*seq.velTarget, rows - 1, 100);
    scene::Bytes expected(four.tracks.size(), kPattern);
    if (taken) {
      for (int32_t r = 0; r < rows; ++r) {
        expected[2 * r] = 0;  // Note's no-value code
        expected[2 * r + 1] = r == rows - 1 ? 100 : 255;
      }
    }
    EXPECT_EQ(four.tracks.Snapshot(), expected) << rows << " rows";
    EXPECT_EQ(four.calls.size(), taken ? 1u : 0u) << rows << " rows";
    EXPECT_TRUE(four.GuardsIntact()) << rows << " rows";
  }
}

// A machine whose description claims more rows than a reset may write keeps its targets: the
// step player sends nothing into it, but the texts, the scaling and the saved bytes are as ever,
// and once the machine describes itself soundly again the same targets play into it.
TEST(RefusedTarget, RowsThatLieKeepTheAssignment) {
  for (const Damage damage : {Damage::kRows257, Damage::kRowsInt32Max, Damage::kNegativeRows}) {
    SCOPED_TRACE(int(damage));
    Song song;
    fake::TestMachine& four = song.host.Add("Four", scene::FourDescription());
    mi& seq = song.New();
    seq.noteTarget->Assign("Four", tkTrack, 0);
    seq.velTarget->Assign("Four", tkTrack, 1);
    const scene::Bytes saved = song.host.Save(seq);
    DamagedList list;
    list.Apply(damage, *four.description);
    four.Fill(kPattern);
    scene::BeginWork(seq);
    seq.ProcessTick();
    seq.SetTrackCount(1);
    ticks::Step(seq, 0, 60, 254);
    seq.PlayStep(0);
    EXPECT_TRUE(seq.noteTarget->Usable());
    EXPECT_TRUE(seq.velTarget->Usable());
    EXPECT_EQ(four.tracks.Snapshot(), scene::Bytes(four.tracks.size(), kPattern));
    EXPECT_TRUE(four.calls.empty());
    EXPECT_EQ(song.host.Save(seq), saved);
    // Four's texts, the velocity scaled onto Velocity's 0..254 at Vel Mult 128 (not passed on as
    // it is).
    const char* note = seq.TextForValue(ppNote, 60);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(std::string(note), "p4=60");
    const char* velocity = seq.TextForValue(ppVelocity, 128);
    ASSERT_NE(velocity, nullptr);
    EXPECT_EQ(std::string(velocity), "p5=127");

    song.host.Replace("Four", scene::FourDescription());
    seq.PlayStep(0);
    EXPECT_EQ(four.tracks.data()[0], 60);
    EXPECT_EQ(four.tracks.data()[1], 254);
    EXPECT_EQ(four.calls.size(), 1u);
  }
}

}  // namespace
