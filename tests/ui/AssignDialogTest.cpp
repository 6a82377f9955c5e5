/*
 * Drives the assign dialog without a window: a fake host holds named machines, a sequencer holds a
 * note target and a velocity target, and an in-memory dialog stands in for the controls. The usual
 * path is to assign targets, open the dialog, choose a machine so that its two lists are filled,
 * pick entries, press OK or Cancel, and then read the targets back. Other tests call the list
 * filler, the name collector, the entry parser and the letter folding directly. Most behaviour is
 * laid out in tables of cases, and the expected strings follow from the machines' parameter names
 * and positions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/DialogSong.h"
#include "support/MessageWatcher.h"
#include "ui/ListEntry.h"

namespace dialogtest {
namespace {

using Arrange = std::function<void(mi&)>;

// A note target pending on Synth's track parameter 0, as loaded from a song.
void MakePending(CTargetParam& t) {
  std::snprintf(t.savedName, sizeof t.savedName, "Synth");
  t.assigned = true;
  // Assigned and pending are set together on purpose: such a target has a name but no machine yet,
  // and the dialog must treat it as unassigned although the assigned flag is true.
  t.pending = true;
  t.kind = tkTrack;
  t.paramIndex = 0;
  // Without a record, savedName is all that still tells which machine is meant.
  t.machine = nullptr;
}

TEST_F(DialogSong, OpeningShowsTheCurrentAssignment) {
  // An empty box means that no machine is selected, and an empty entry that the list has no
  // selection. The two differ: a machine can be selected while neither list has a selected entry,
  // as in the attribute case.
  struct Case {
    const char* name;
    Arrange arrange;
    const char* info;
    const char* box;
    const char* noteEntry;
    const char* velEntry;
  };
  const Case cases[] = {
      {"neither usable", [](mi&) {}, "Seq\nCurrent assign: None", "", "", ""},
      {"note only", [](mi& s) { s.noteTarget->Assign("Synth", tkTrack, 0); },
       "Seq\nCurrent assign: Machine 'Synth',\n Note->Note, No vel assign", "Synth", "[T] 0: Note",
       ""},
      {"velocity only", [](mi& s) { s.velTarget->Assign("Synth", tkTrack, 1); },
       "Seq\nCurrent assign: Machine 'Synth',\n No note assign, Vel->Velocity", "Synth", "",
       "[T] 1: Velocity"},
      {"both on one machine",
       [](mi& s) {
         s.noteTarget->Assign("Synth", tkGlobal, 2);
         s.velTarget->Assign("Synth", tkGlobal, 1);
       },
       "Seq\nCurrent assign: Machine 'Synth',\n Note->Root, Vel->Mute", "Synth", "[G] 2: Root",
       "[G] 1: Mute"},
      // The box shows the note target's machine; the velocity entry is looked for in its lists.
      {"velocity elsewhere, entry present",
       [](mi& s) {
         // The velocity target is Twin's track parameter 1, but Synth's list holds an entry with
         // the same text, "[T] 1: Velocity", so that one is selected although it belongs to
         // another machine.
         s.noteTarget->Assign("Synth", tkTrack, 0);
         s.velTarget->Assign("Twin", tkTrack, 1);
       },
       "Seq\nCurrent assign: Machine 'Synth',\n Note->Note, Vel->Velocity", "Synth", "[T] 0: Note",
       "[T] 1: Velocity"},
      {"velocity elsewhere, entry absent",
       [](mi& s) {
         // Drum's global 0 is called Level while Synth's is called Volume, so "[G] 0: Level"
         // matches nothing in Synth's list. The info text still names the label from Drum.
         s.noteTarget->Assign("Synth", tkTrack, 0);
         s.velTarget->Assign("Drum", tkGlobal, 0);
       },
       "Seq\nCurrent assign: Machine 'Synth',\n Note->Note, Vel->Level", "Synth", "[T] 0: Note",
       ""},
      {"pending counts as unassigned",
       [](mi& s) {
         // The pending note target would otherwise decide the box. As it does not count, the box
         // and the info text fall back to the velocity target's machine, Twin.
         MakePending(*s.noteTarget);
         s.velTarget->Assign("Twin", tkGlobal, 0);
       },
       "Seq\nCurrent assign: Machine 'Twin',\n No note assign, Vel->Volume", "Twin", "",
       "[G] 0: Volume"},
      {"attribute named but not selected",
       [](mi& s) { s.noteTarget->Assign("Synth", tkAttribute, 0); },
       "Seq\nCurrent assign: Machine 'Synth',\n Note->Channel, No vel assign", "Synth", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The passes share the fixture's one sequencer, so what an earlier case assigned must be
    // cleared first: "velocity only" would otherwise still have the note target of "note only".
    // Pending is cleared for the note target alone because MakePending is applied to no other.
    m->noteTarget->assigned = false;
    m->velTarget->assigned = false;
    m->noteTarget->pending = false;
    c.arrange(*m);
    const MemoryDialog d = Open();
    EXPECT_EQ(d.InfoText(), c.info);
    EXPECT_EQ(SelectedMachine(d), c.box);
    EXPECT_EQ(Selected(d, plNote), c.noteEntry);
    EXPECT_EQ(Selected(d, plVelocity), c.velEntry);
    // With no machine selected there is nothing to list, so the lists must be empty and not merely
    // without a selection.
    if (*c.box == '\0') {
      EXPECT_TRUE(d.Entries(plNote).empty());
      EXPECT_TRUE(d.Entries(plVelocity).empty());
    }
  }
}

TEST_F(DialogSong, ListsOfferNoteParametersAndTheOthersSeparately) {
  MemoryDialog d = Open();
  Choose(d, "Synth");
  // The number in an entry is the parameter's index within its group, not its row: Root is the
  // first row but keeps index 2, because Volume and Mute before it went to the other list.
  EXPECT_EQ(d.Entries(plNote), (std::vector<std::string>{"[G] 2: Root", "[T] 0: Note"}));
  EXPECT_EQ(d.Entries(plVelocity),
            (std::vector<std::string>{"[G] 0: Volume", "[G] 1: Mute", "[T] 1: Velocity"}));
  // Choosing a machine only fills the lists; it selects no entry, so nothing counts as picked
  // until the user picks it.
  EXPECT_EQ(d.SelectedEntry(plNote), -1);
  EXPECT_EQ(d.SelectedEntry(plVelocity), -1);

  Choose(d, "Drum");
  EXPECT_EQ(d.Entries(plNote), (std::vector<std::string>{"[G] 1: Tune"}));
  EXPECT_EQ(d.Entries(plVelocity), (std::vector<std::string>{"[G] 0: Level"}));

  // A name the host no longer knows leaves both lists empty.
  host.Remove("Drum");
  // The box was filled when the dialog opened, before the removal, so the lists must depend on
  // what the host knows now.
  Choose(d, "Drum");
  EXPECT_TRUE(d.Entries(plNote).empty());
  EXPECT_TRUE(d.Entries(plVelocity).empty());
}

TEST(FillParamList, FilterChoosesGroupsAndTypes) {
  fake::Host host;
  // The types 7 and -1 belong to no filter bit, so "Odd" and "Bad" must stay out even under 0x7F.
  // They stand last in their groups, so leaving them out shifts no index.
  host.Add("All", std::make_shared<fake::Description>(
                      std::vector<fake::Param>{{ptByte, "Volume"},
                                               {ptSwitch, "Mute"},
                                               {ptNote, "Root"},
                                               {ptWord, "Cutoff"},
                                               {7, "Odd"}},
                      std::vector<fake::Param>{{ptNote, "Note"}, {ptByte, "Velocity"}, {-1, "Bad"}},
                      std::vector<fake::Attr>{{"Channel"}, {"Mode"}}, 4));
  struct Case {
    uint8_t filter;
    std::vector<std::string> entries;
  };
  // A parameter is listed only if both its group bit and its type bit are set: lfTracks with
  // lfByte gives Velocity but not the byte-typed global Volume. Groups without types, or types
  // without groups, therefore give nothing. Attributes need only their group bit.
  const Case cases[] = {
      {kNoteListFilter, {"[G] 2: Root", "[T] 0: Note"}},
      {kVelocityListFilter, {"[G] 0: Volume", "[G] 1: Mute", "[G] 3: Cutoff", "[T] 1: Velocity"}},
      {lfGlobals | lfNote, {"[G] 2: Root"}},
      {lfTracks | lfByte, {"[T] 1: Velocity"}},
      {lfAttributes, {"[A] 0: Channel", "[A] 1: Mode"}},
      {0x7F,
       {"[G] 0: Volume", "[G] 1: Mute", "[G] 2: Root", "[G] 3: Cutoff", "[T] 0: Note",
        "[T] 1: Velocity", "[A] 0: Channel", "[A] 1: Mode"}},
      {lfGlobals | lfTracks, {}},
      {lfSwitch | lfByte | lfNote | lfWord, {}},
  };
  for (const Case& c : cases) {
    MemoryDialog d;
    FillParamList(d, plNote, host, host.RecordOf("All"), c.filter);
    // The cast matters for the message: a uint8_t would be streamed as a character instead of a
    // number.
    EXPECT_EQ(d.Entries(plNote), c.entries) << "filter 0x" << std::hex << int(c.filter);
    // Filling one list must leave the other alone.
    EXPECT_TRUE(d.Entries(plVelocity).empty());
  }
}

TEST(FillParamList, DescriptionThatLacksWhatItsCountsPromiseOffersNothing) {
  struct Case {
    const char* name;
    std::function<void(CMachineInfo&)> damage;
  };
  // A single bad count empties the whole offer: with one attribute too many, even the globals and
  // track parameters that are really there are withheld, rather than listed up to the point where
  // the data ends.
  const Case cases[] = {
      {"more globals than listed", [](CMachineInfo& i) { i.globalParamCount += 3; }},
      {"more track parameters than listed", [](CMachineInfo& i) { i.trackParamCount += 1; }},
      {"more attributes than listed", [](CMachineInfo& i) { i.attrCount += 1; }},
      {"negative count", [](CMachineInfo& i) { i.trackParamCount = -1; }},
      {"no parameter list", [](CMachineInfo& i) { i.paramList = nullptr; }},
  };
  for (const Case& c : cases) {
    // The damage is done in place on the description, so each case builds its own host and
    // description; a shared one would carry the damage of earlier cases along.
    fake::Host host;
    auto description = dialogtest::MixerDescription();
    c.damage(description->Edit());
    host.Add("Damaged", description);
    MemoryDialog d;
    // The filter 0x7F lets through every group and known type, so an empty list can only come from
    // the damaged description and not from filtering.
    FillParamList(d, plNote, host, host.RecordOf("Damaged"), 0x7F);
    EXPECT_TRUE(d.Entries(plNote).empty()) << c.name;
  }
}

TEST(MachineBox, OffersEveryOtherMachineSorted) {
  fake::Host host;
  const std::string longName(200, 'x');
  // "seq" and "SEQ " are near misses of the own name "Seq": one differs in letter case, the other
  // in case and a trailing space. Both must stay in the box, which makes six items with the long
  // name.
  for (const char* name : {"zeta", "Alpha", "seq", "beta", "SEQ "})
    host.Add(name, dialogtest::DrumDescription());
  host.Add(longName, dialogtest::DrumDescription());
  mi& m = host.AddSequencer("Seq");
  MemoryDialog d;
  InitAssignDialog(d, m);
  // Letter case counts for leaving the own machine out, not for sorting; a long name is shortened
  // to an item that begins as it does.
  std::vector<std::string> items = d.Machines();
  // This has to stop the test on a wrong count, since items[4] is accessed right after it.
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[4].size(), 127u);
  // Only the first 100 bytes are compared, because the end of a shortened item need not match the
  // name. The item is then replaced by "long" so that the order can be checked without fixing that
  // ending.
  EXPECT_EQ(items[4].substr(0, 100), longName.substr(0, 100));
  items[4] = "long";
  EXPECT_EQ(items, (std::vector<std::string>{"Alpha", "beta", "seq", "SEQ ", "long", "zeta"}));
  EXPECT_EQ(d.SelectedMachine(), -1);
}

// A machine whose description claims more rows than a send may reset is never written into: its
// lists offer no entry, as for any description the sends refuse, so that nothing is chosen that
// would never play. Targets already on it keep their place when OK changes nothing.
TEST(AssignDialog, MachineTheSendsRefuseOffersNoEntries) {
  struct Case {
    int32_t rows;
    bool offered;
  };
  // The limit lies between 256, still offered, and 257, refused. Zero rows are accepted, while
  // negative counts are refused like those that are too large.
  const Case cases[] = {{0, true},   {1, true},          {256, true},       {257, false},
                        {-1, false}, {INT32_MAX, false}, {INT32_MIN, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    Song song;
    auto rows = MixerDescription();
    // Only the row count is changed; the parameter lists stay those of a sound Mixer, so an empty
    // offer can come from nothing but that count.
    rows->Edit().trackMax = c.rows;
    song.host.Add("Rows", rows);

    // Chosen anew: the lists are those of a Mixer, or empty.
    MemoryDialog d = song.Open();
    song.Choose(d, "Rows");
    const std::vector<std::string> notes{"[G] 2: Root", "[T] 0: Note"};
    EXPECT_EQ(d.Entries(plNote), c.offered ? notes : std::vector<std::string>{});
    EXPECT_EQ(d.Entries(plVelocity).size(), c.offered ? 3u : 0u);

    // Loaded on it and resolved: the box shows it, the info text its labels, no entry is selected
    // where none is offered, and OK without a change keeps both targets and their saved bytes.
    const std::vector<uint8_t> saved{1, 0xFF, 'R', 'o', 'w', 's', 0, 0, 0, 0, 0, 2, 0, 0, 0,
                                     1, 0xFF, 'R', 'o', 'w', 's', 0, 1, 0, 0, 0, 2, 0, 0, 0};
    // The two saved records differ only in the byte after the name's terminator, 0 and 1, and they
    // resolve to track parameters 0 and 1 of Rows.
    mi& loaded = song.host.AddSequencer("Loaded", &saved);
    // The order matters: the ticks check the targets only after the first work call, so a tick
    // without it would leave the loaded targets unresolved.
    loaded.OnSamples(nullptr, 1, 0);
    loaded.ProcessTick();
    ASSERT_EQ(song.Describe(*loaded.noteTarget), "Rows T0");
    MemoryDialog opened;
    InitAssignDialog(opened, loaded);
    EXPECT_EQ(opened.InfoText(),
              "Loaded\nCurrent assign: Machine 'Rows',\n Note->Note, Vel->Velocity");
    EXPECT_EQ(Song::SelectedMachine(opened), "Rows");
    EXPECT_EQ(Song::Selected(opened, plNote), c.offered ? "[T] 0: Note" : "");
    EXPECT_EQ(Song::Selected(opened, plVelocity), c.offered ? "[T] 1: Velocity" : "");
    AssignDialogCommand(opened, &loaded, kOkButton, 0);
    loaded.Settle();
    EXPECT_EQ(song.Describe(*loaded.noteTarget), "Rows T0");
    EXPECT_EQ(song.Describe(*loaded.velTarget), "Rows T1");
    // Comparing the saved bytes also catches a change that the described target would not show,
    // even for the refused row counts, where no entry could be selected.
    EXPECT_EQ(song.host.Save(loaded), saved);
  }
}

// Names longer than an item holds: machines whose names differ only beyond byte 127 (or the own
// name's twins) are each offered once, as items of their own that begin as their names do, and
// the item picked assigns that very machine, which the dialog opens on again.
TEST(MachineBox, NamesThatDifferOnlyBeyondAnItemAreTold) {
  // The prefix fills an item exactly, since 120 and 7 make 127. Anything added to it lies beyond
  // what an item can show, so cutting alone would turn all of these names into the same text.
  const std::string prefix = std::string(120, 'x') + "Machine";  // 127 bytes
  struct Case {
    const char* what;
    std::string own;
    std::vector<std::string> others;
  };
  const Case cases[] = {
      {"127, 128 and 255 bytes", "Seq", {prefix, prefix + "2", prefix + std::string(128, '3')}},
      {"the same, added the other way round",
       "Seq",
       {prefix + std::string(128, '3'), prefix + "2", prefix}},
      {"only lengths differ", "Seq", {std::string(128, 'L'), std::string(255, 'L')}},
      {"letter case beyond byte 127", "Seq", {prefix + "abc", prefix + "ABC"}},
      {"twins of a long own name", prefix + "own", {prefix, prefix + "2", prefix + "own2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::Host host;
    for (const std::string& name : c.others) host.Add(name, MixerDescription());
    // One sequencer and one dialog serve all items of a case, so from the second item on, OK has
    // to replace the assignment made by the item before.
    mi& m = host.AddSequencer(c.own);
    MemoryDialog d;
    InitAssignDialog(d, m);
    const std::vector<std::string> items = d.Machines();
    ASSERT_EQ(items.size(), c.others.size());
    std::vector<std::string> assigned;
    for (const std::string& item : items) {
      SCOPED_TRACE(item);
      EXPECT_LE(item.size(), 127u);
      // Items must be unique, or a selection in the box could not be traced back to one machine.
      EXPECT_EQ(std::count(items.begin(), items.end(), item), 1);
      // Chosen by its place, as the user clicks it.
      d.SelectMachine(static_cast<int>(&item - items.data()));
      // Selecting in the box does not fill the lists by itself; this command does, so it must come
      // before an entry is picked.
      AssignDialogCommand(d, &m, IDC_MACHINE_BOX, kMachineBoxSelChange);
      Song::Pick(d, plNote, "[T] 0: Note");
      AssignDialogCommand(d, &m, kOkButton, 0);
      m.Settle();
      // The machine is looked up next, which makes sense only for a usable target, so the test
      // stops here otherwise.
      ASSERT_TRUE(m.noteTarget->Usable());
      const std::string name = host.QueryMachineName(m.noteTarget->machine);
      assigned.push_back(name);
      // A name that fits is its own item; a longer one begins as the name does.
      if (name.size() <= 127)
        EXPECT_EQ(item, name);
      else
        EXPECT_EQ(item.substr(0, 100), name.substr(0, 100));
      // Opened again, the dialog shows the very item that was picked.
      MemoryDialog again;
      InitAssignDialog(again, m);
      EXPECT_EQ(Song::SelectedMachine(again), item);
      EXPECT_EQ(Song::Selected(again, plNote), "[T] 0: Note");
    }
    // The machines were collected in the order of the box, the expected ones in the order they
    // were added, so both are sorted. If two items led to the same machine, one name would appear
    // twice and another would be absent.
    std::sort(assigned.begin(), assigned.end());
    std::vector<std::string> expected = c.others;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(assigned, expected) << "every machine once";
  }
}

// Two machines that show as one item (one named as another's cut item reads): the item stands for
// neither, so it offers no entries and OK assigns nothing, rather than the wrong one.
TEST(MachineBox, AnItemTwoMachinesShareAssignsNeither) {
  fake::Host host;
  const std::string longName = std::string(127, 'w') + "tail";
  host.Add(longName, MixerDescription());
  mi& m = host.AddSequencer("Seq");
  // This first dialog serves only to find out how the 131-byte name reads as an item. A second
  // machine then gets exactly that text as its full name, which needs no shortening and so
  // collides with it.
  MemoryDialog first;
  InitAssignDialog(first, m);
  ASSERT_EQ(first.Machines().size(), 1u);
  const std::string item = first.Machines()[0];
  host.Add(item, MixerDescription());

  MemoryDialog d;
  InitAssignDialog(d, m);
  ASSERT_EQ(d.Machines(), (std::vector<std::string>{item, item}));
  // Both rows are tried, since an implementation that simply took the first match would be wrong
  // for only one of them.
  for (int index : {0, 1}) {
    d.SelectMachine(index);
    AssignDialogCommand(d, &m, IDC_MACHINE_BOX, kMachineBoxSelChange);
    EXPECT_TRUE(d.Entries(plNote).empty());
    EXPECT_TRUE(d.Entries(plVelocity).empty());
    AssignDialogCommand(d, &m, kOkButton, 0);
    m.Settle();
    EXPECT_FALSE(m.noteTarget->assigned);
    EXPECT_FALSE(m.velTarget->assigned);
  }
}

TEST(MachineBox, LongOwnNameIsLeftOutAndShortenedInTheInfoText) {
  fake::Host host;
  const std::string own(300, 'S');
  host.Add("Synth", dialogtest::MixerDescription());
  mi& m = host.AddSequencer(own);
  MemoryDialog d;
  InitAssignDialog(d, m);
  EXPECT_EQ(d.Machines(), (std::vector<std::string>{"Synth"}));
  // The name alone uses up the 127 characters, so neither the line break nor the line about the
  // current assignment is left in the text.
  EXPECT_EQ(d.InfoText(), std::string(127, 'S'));
}

TEST(MachineBox, CollectorComparesByteForByteAndIgnoresTheCount) {
  MemoryDialog d;
  // The collector gets the dialog, the member function that receives each name, and the one name
  // to leave out.
  CMyDataOut out(&d, &DialogModel::AddMachine, "Seq");
  EXPECT_EQ(static_cast<void*>(out.destination), static_cast<void*>(&d));
  EXPECT_STREQ(out.leaveOut, "Seq");
  // The counts are deliberately wrong. "Seq" is left out despite a count of 0, "seq" arrives whole
  // despite a count of 1, and "Seq2" stays because merely beginning with the own name is not
  // enough. A null pointer becomes an empty item, whatever its count.
  out.WriteBytes("Seq", 0);
  out.WriteBytes("seq", 1);
  out.WriteBytes("Seq2", 99);
  out.WriteBytes(nullptr, 4);
  EXPECT_EQ(d.Machines(), (std::vector<std::string>{"", "seq", "Seq2"}));
}

TEST(AssignDialog, OkTakesTheChoicesCancelChangesNothing) {
  using Act = std::function<void(Song&, MemoryDialog&)>;
  // The expected targets are written as machine, group letter and index, so "Synth G2" is Synth's
  // global 2. A dash stands for no assignment, and "pending" for a target not yet resolved.
  struct Case {
    const char* name;
    Arrange arrange;
    Act act;
    int button;
    const char* note;
    const char* vel;
  };
  const Arrange bothOnTwin = [](mi& s) {
    s.noteTarget->Assign("Twin", tkTrack, 0);
    s.velTarget->Assign("Twin", tkTrack, 1);
  };
  const Act nothing = [](Song&, MemoryDialog&) {};
  const Act pickOnSynth = [](Song& t, MemoryDialog& d) {
    t.Choose(d, "Synth");
    Song::Pick(d, plNote, "[G] 2: Root");
    Song::Pick(d, plVelocity, "[G] 1: Mute");
  };
  const Case cases[] = {
      {"neither usable", [](mi&) {}, nothing, kOkButton, "-", "-"},
      {"OK at once assigns the same again", bothOnTwin, nothing, kOkButton, "Twin T0", "Twin T1"},
      {"new machine, nothing picked", bothOnTwin,
       [](Song& t, MemoryDialog& d) { t.Choose(d, "Synth"); }, kOkButton, "-", "-"},
      {"only a note picked", bothOnTwin,
       [](Song& t, MemoryDialog& d) {
         // Choosing another machine counts as a change to both lists. The velocity target is
         // therefore dropped when nothing is picked for it, instead of staying on Twin.
         t.Choose(d, "Synth");
         Song::Pick(d, plNote, "[G] 2: Root");
       },
       kOkButton, "Synth G2", "-"},
      {"both picked", bothOnTwin, pickOnSynth, kOkButton, "Synth G2", "Synth G1"},
      // OK changes only what the user changed: the velocity list shows the note's machine, but
      // the user chose nothing in it.
      {"velocity on another machine stays there",
       [](mi& s) {
         // Opening selects "[T] 1: Velocity" in Synth's list because the text matches. If OK
         // simply took what is selected, the target would silently move from Twin to Synth.
         s.noteTarget->Assign("Synth", tkTrack, 0);
         s.velTarget->Assign("Twin", tkTrack, 1);
       },
       nothing, kOkButton, "Synth T0", "Twin T1"},
      {"velocity without an entry on the note's machine stays",
       [](mi& s) {
         // Here the velocity list has no selection at all, yet the target must stay on Drum: an
         // empty selection drops a target only if the user caused it.
         s.noteTarget->Assign("Synth", tkTrack, 0);
         s.velTarget->Assign("Drum", tkGlobal, 0);
       },
       nothing, kOkButton, "Synth T0", "Drum G0"},
      {"velocity moved to the note's machine once picked",
       [](mi& s) {
         s.noteTarget->Assign("Synth", tkTrack, 0);
         s.velTarget->Assign("Twin", tkTrack, 1);
       },
       [](Song&, MemoryDialog& d) { Song::Pick(d, plVelocity, "[G] 0: Volume"); }, kOkButton,
       "Synth T0", "Synth G0"},
      {"a selection cleared drops its target", bothOnTwin,
       [](Song&, MemoryDialog& d) { d.SelectEntry(plVelocity, -1); }, kOkButton, "Twin T0", "-"},
      {"pending target assigned", [](mi& s) { MakePending(*s.noteTarget); },
       [](Song& t, MemoryDialog& d) {
         t.Choose(d, "Drum");
         Song::Pick(d, plNote, "[G] 1: Tune");
       },
       kOkButton, "Drum G1", "-"},
      {"pending target left alone without a machine", [](mi& s) { MakePending(*s.noteTarget); },
       nothing, kOkButton, "pending", "-"},
      {"machine removed before OK", bothOnTwin,
       [&](Song& t, MemoryDialog& d) {
         // The picks come first, while Synth can still fill the lists. With the machine gone at
         // OK, both targets end unassigned; they do not fall back to Twin.
         pickOnSynth(t, d);
         t.host.Remove("Synth");
       },
       kOkButton, "-", "-"},
      {"Cancel", bothOnTwin, pickOnSynth, kCancelButton, "Twin T0", "Twin T1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases may remove machines from the host and reassign targets, so each starts with a song of
    // its own.
    Song song;
    mi& s = *song.m;
    c.arrange(s);
    std::vector<char> before[2];
    const CTargetParam* records[2] = {s.noteTarget, s.velTarget};
    // Adding 1 to the record pointer gives its end, so the copy covers the whole record. It is
    // taken before the dialog opens, which means that opening must not write to the targets
    // either.
    for (int i = 0; i < 2; ++i)
      before[i].assign(reinterpret_cast<const char*>(records[i]),
                       reinterpret_cast<const char*>(records[i] + 1));
    MemoryDialog d = song.Open();
    c.act(song, d);
    song.Press(d, c.button);
    EXPECT_EQ(song.Describe(*s.noteTarget), c.note);
    EXPECT_EQ(song.Describe(*s.velTarget), c.vel);
    if (c.button == kCancelButton) {
      for (int i = 0; i < 2; ++i) {
        // The raw bytes are compared because the described target shows only part of the record;
        // Cancel must leave every field as it was.
        EXPECT_EQ(std::memcmp(before[i].data(), records[i], sizeof *records[i]), 0)
            << "record " << i << " changed";
      }
    }
  }
}

// Machines whose names differ only in letter case: a target on one of them opens the dialog on that
// very one, whichever the box sorts first, and OK without a change keeps both targets there.
TEST(AssignDialog, TheVeryNameWinsOverOneEqualButForCase) {
  struct Case {
    const char* what;
    std::vector<std::string> song;  // in the host's order
    const char* target;
  };
  // When adding names, keep in mind that a \x escape takes in all hex digits that follow it. These
  // work because the next letters, such as l, u and y, are not hex digits.
  const Case cases[] = {
      {"ASCII, the second", {"synth", "SYNTH"}, "SYNTH"},
      {"ASCII, the first", {"synth", "SYNTH"}, "synth"},
      {"ASCII, three", {"Synth", "sYNTH", "SYNTH"}, "SYNTH"},
      {"code page 1252, accented capitals", {"\xE9lan", "\xC9LAN"}, "\xC9LAN"},
      {"code page 1252, S with caron", {"\x9Aum", "\x8AUM"}, "\x8AUM"},
      {"code page 1252, Y with diaeresis", {"\xFFy", "\x9FY"}, "\x9FY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::Host host;
    for (const std::string& name : c.song) host.Add(name, MixerDescription());
    mi& m = host.AddSequencer("Seq");
    m.noteTarget->Assign(c.target, tkTrack, 0);
    m.velTarget->Assign(c.target, tkTrack, 1);
    MemoryDialog d;
    InitAssignDialog(d, m);
    // This comparison is exact as to letter case, so selecting the equal-but-for-case neighbour
    // fails here even though the box itself ignores case.
    EXPECT_EQ(Song::SelectedMachine(d), c.target);
    EXPECT_EQ(Song::Selected(d, plNote), "[T] 0: Note");
    EXPECT_EQ(Song::Selected(d, plVelocity), "[T] 1: Velocity");
    AssignDialogCommand(d, &m, kOkButton, 0);
    m.Settle();
    // The records are compared rather than the names, which proves that the targets are on the
    // intended machine.
    EXPECT_EQ(m.noteTarget->machine, host.RecordOf(c.target));
    EXPECT_EQ(m.velTarget->machine, host.RecordOf(c.target));
    EXPECT_TRUE(m.noteTarget->Usable() && m.velTarget->Usable());
  }
}

// The in-memory box and lists ignore letter case as the controls do in code page 1252: every
// letter with its capital, nothing else.
TEST(MemoryDialog, FoldsLetterCaseAsWindowsDoesInCodePage1252) {
  struct Case {
    const char* item;
    const char* asked;
    bool equal;
  };
  // A fixed distance between small and capital letters would not do. The pairs "[" and "{", and
  // \xD7 and \xF7, lie 0x20 apart just as a and A do, yet must stay distinct, while \xFF and \x9F
  // lie 0x60 apart and must be equal.
  const Case cases[] = {
      {"synth", "SYNTH", true},
      {"\xE0\xFE", "\xC0\xDE", true},          // à þ, À Þ
      {"\x9A\x9C\x9E", "\x8A\x8C\x8E", true},  // š œ ž, Š Œ Ž
      {"\xFF", "\x9F", true},
      {"\xF7", "\xD7", false},  // ÷ and × are signs
      {"\xE9", "e", false},
      {"[", "{", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    MemoryDialog d;
    d.AddMachine(c.item);
    EXPECT_EQ(d.FindMachineExact(c.asked), c.equal ? 0 : -1);
    // The added suffix makes the entry longer than the text asked for, so it can be found only by
    // its beginning, not by a comparison of the whole.
    d.AddEntry(plNote, (std::string(c.item) + " entry").c_str());
    d.SelectEntryByPrefix(plNote, c.asked);
    EXPECT_EQ(d.SelectedEntry(plNote), c.equal ? 0 : -1);
  }
}

// An attribute target, loaded with the song and resolved by the tick's check, has no entry in
// either list: OK without a change keeps it, and the velocity target too.
TEST_F(DialogSong, OkWithoutAChangeKeepsALoadedAttributeTarget) {
  const std::vector<uint8_t> saved{1, 0xFF, 'S', 'y', 'n', 't', 'h', 0, 0, 0, 0, 0, 65, 0, 0, 0,
                                   1, 0xFF, 'S', 'y', 'n', 't', 'h', 0, 1, 0, 0, 0, 2,  0, 0, 0};
  // The first record differs from the second in the index byte and in having 65 where the other
  // has 2, and it resolves to an attribute instead of a track parameter.
  mi& loaded = host.AddSequencer("Loaded", &saved);
  loaded.OnSamples(nullptr, 1, 0);
  loaded.ProcessTick();
  ASSERT_EQ(Describe(*loaded.noteTarget), "Synth A0");
  MemoryDialog d;
  InitAssignDialog(d, loaded);
  EXPECT_EQ(Selected(d, plNote), "");
  AssignDialogCommand(d, &loaded, kOkButton, 0);
  loaded.Settle();
  EXPECT_EQ(Describe(*loaded.noteTarget), "Synth A0");
  EXPECT_EQ(Describe(*loaded.velTarget), "Synth T1");
  EXPECT_EQ(host.Save(loaded), saved);
}

TEST_F(DialogSong, TargetAssignedAtOkIsNotResolvedByItsSavedNameAgain) {
  MakePending(*m->noteTarget);
  // No machine in the song is called "Gone". If the tick still went by the old saved name after
  // OK, it could not find the machine chosen in the dialog, and the target would not stay on Drum.
  std::snprintf(m->noteTarget->savedName, sizeof m->noteTarget->savedName, "Gone");
  MemoryDialog d = Open();
  Choose(d, "Drum");
  Pick(d, plNote, "[G] 1: Tune");
  Press(d, kOkButton);
  // The watcher is created after OK, so what it reports can come only from the work call and the
  // tick.
  support::MessageWatcher watcher;
  m->OnSamples(nullptr, 1, 0);  // the first work call: from now on every tick checks the targets
  m->ProcessTick();
  EXPECT_EQ(Describe(*m->noteTarget), "Drum G1");
  CParameterInfo stand{};
  // Both of Drum's parameters are globals, so global 1, Tune, is at index 1 of the parameter list.
  EXPECT_EQ(fake::DescriptorNow(*m->noteTarget, stand),
            host.QueryMachineInfo(host.RecordOf("Drum"))->paramList[1]);
  EXPECT_TRUE(watcher.Shown().empty());
}

TEST_F(DialogSong, LongAndMissingLabelsStillSelectTheirEntry) {
  auto description = std::make_shared<fake::Description>(
      std::vector<fake::Param>{{ptNote, std::string(300, 'L')}, {ptByte, "unused"}},
      std::vector<fake::Param>{{ptByte, "Velocity"}}, std::vector<fake::Attr>{{"Channel"}}, 4);
  // The label at index 1 becomes null, so its text "unused" must never show up; the entry ends
  // after the colon and the space instead.
  description->NullLabel(1);
  description->NullAttrLabel(0);
  host.Add("Long", description);
  m->noteTarget->Assign("Long", tkGlobal, 0);
  m->velTarget->Assign("Long", tkGlobal, 1);

  MemoryDialog d = Open();
  // The item limit includes the lead: "[G] 0: " takes 7 of the 127 characters, which leaves 120
  // for the label.
  const std::string longEntry = "[G] 0: " + std::string(127 - 7, 'L');
  EXPECT_EQ(d.Entries(plNote), (std::vector<std::string>{longEntry}));
  EXPECT_EQ(d.Entries(plVelocity), (std::vector<std::string>{"[G] 1: ", "[T] 0: Velocity"}));
  EXPECT_EQ(Selected(d, plNote), longEntry);
  EXPECT_EQ(Selected(d, plVelocity), "[G] 1: ");
  EXPECT_EQ(d.InfoText().size(), 127u);
  // Searching backwards from position 0 can only match at the very start, so this checks how the
  // text begins and leaves its cut end open.
  EXPECT_EQ(d.InfoText().rfind("Seq\nCurrent assign: Machine 'Long',\n Note->LLL", 0), 0u);

  // The selected note entry holds only part of the label, yet the target survives OK, as does the
  // one whose label is null.
  Press(d, kOkButton);
  EXPECT_EQ(Describe(*m->noteTarget), "Long G0");
  EXPECT_EQ(Describe(*m->velTarget), "Long G1");

  MemoryDialog attributes;
  FillParamList(attributes, plNote, host, host.RecordOf("Long"), lfAttributes);
  EXPECT_EQ(attributes.Entries(plNote), (std::vector<std::string>{"[A] 0: "}));
  // The velocity target is still on global 1, whose label is null, so both labels in the text come
  // out empty.
  m->noteTarget->Assign("Long", tkAttribute, 0);
  EXPECT_EQ(Open().InfoText(), "Seq\nCurrent assign: Machine 'Long',\n Note->, Vel->");
}

TEST_F(DialogSong, HostWithoutNamesBreaksNothing) {
  m->noteTarget->Assign("Synth", tkTrack, 0);
  // The names are taken away only after Assign, which needs to find the machine by its name.
  host.nullNames = true;
  MemoryDialog d = Open();
  EXPECT_EQ(d.InfoText(), "\nCurrent assign: Machine '',\n Note->Note, No vel assign");
  // No own name to leave out, and no name to select the target's machine by.
  EXPECT_EQ(d.Machines(), (std::vector<std::string>{"Drum", "Seq", "Synth", "Twin"}));
  EXPECT_EQ(d.SelectedMachine(), -1);
  Press(d, kOkButton);
  EXPECT_EQ(m->noteTarget->machine, host.RecordOf("Synth")) << "no machine chosen: nothing changes";
}

TEST(ParseEntry, KindFromTheSecondCharacterIndexFromTheFifth) {
  struct Case {
    const char* entry;
    int32_t kind, index;
  };
  // Unknown or wrongly cased letters and an empty entry count as a track. An index without digits
  // is 0, even if the entry ends before the fifth character, and one too large for 32 bits stops
  // at INT32_MAX instead of wrapping round.
  const Case cases[] = {
      {"[G] 12: Cutoff", tkGlobal, 12},
      {"[T] 0: Note", tkTrack, 0},
      {"[A] 3: Channel", tkAttribute, 3},
      {"[X] 5: Other", tkTrack, 5},
      {"[g] 1: lower case", tkTrack, 1},
      {"[G] 007: leading zeros", tkGlobal, 7},
      {"[G] : no digits", tkGlobal, 0},
      {"[G] 99999999999: too many", tkGlobal, INT32_MAX},
      {"[A]", tkAttribute, 0},
      {"", tkTrack, 0},
  };
  for (const Case& c : cases) {
    const EntryTarget t = ParseEntry(c.entry);
    EXPECT_EQ(t.kind, c.kind) << c.entry;
    EXPECT_EQ(t.index, c.index) << c.entry;
  }
}

TEST_F(DialogSong, OtherCommandsOfTheDialog) {
  MemoryDialog d = Open();
  struct Case {
    int control, notification;
    bool handled;
  };
  // Only the machine box's selection change refills; the lists' own notifications do nothing.
  const Case cases[] = {{IDC_MACHINE_BOX, 4, true},
                        {IDC_NOTE_LIST, 1, false},
                        {IDC_VEL_LIST, 2, false},
                        {IDC_INFO_TEXT, 0, false},
                        {1234, 1, false}};
  // Synth is selected without sending the box's selection change, so the lists are still empty.
  // Any command below that wrongly refilled them would show at once, because Synth has entries for
  // both.
  d.SelectMachine(d.FindMachineExact("Synth"));
  for (const Case& c : cases) {
    const DialogCommandResult r = AssignDialogCommand(d, m, c.control, c.notification);
    EXPECT_EQ(r.handled, c.handled) << c.control;
    // None of these commands may close the dialog, whether it counts as handled or not.
    EXPECT_FALSE(r.end) << c.control;
    EXPECT_TRUE(d.Entries(plNote).empty()) << c.control;
  }
}

}  // namespace
}  // namespace dialogtest
