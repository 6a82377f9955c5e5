// The Note and Velocity texts and the dialog's labels come from the description the target's
// machine has at that moment, asked for afresh and checked. The host may have replaced it and
// freed the old one, handed out one that cannot be walked safely, or removed the machine: nothing
// of an earlier answer is read, and a parameter the machine no longer has gives no text or label.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/DialogSong.h"
#include "support/FakeSong.h"
#include "target/TargetParam.h"

namespace {

using fake::Lists;

// Globals A, B (bytes) and C (note); tracks Pitch (note), Level (byte) and Gate (switch); one
// attribute. Texts of track parameters are asked at 3 + index while the three globals stand.
std::shared_ptr<fake::Description> FiveDescription() {
  return std::make_shared<fake::Description>(
      std::vector<fake::Param>{{ptByte, "A"}, {ptByte, "B"}, {ptNote, "C", 1, 156, 0}},
      std::vector<fake::Param>{{ptNote, "Pitch", 1, 156, 0},
                               {ptByte, "Level", 0, 254, 255},
                               {ptSwitch, "Gate", 0, 1, 255}},
      std::vector<fake::Attr>{{"Channel"}}, 8);
}

// What Five is asked for the text: its position and value; {-1, -1}: nothing, and no text.
struct Asked {
  int32_t position, value;
};
constexpr Asked kNotAsked{-1, -1};

// Seq with one target on Five, and the text Seq gives for one of its own positions.
struct TextScene {
  TextScene(int32_t position, int32_t kind, int32_t index)
      : five(host.Add("Five", FiveDescription())), seq(host.AddSequencer("Seq")) {
    CTargetParam& target = position == ppNote ? *seq.noteTarget : *seq.velTarget;
    target.Assign("Five", kind, index);
    EXPECT_TRUE(target.Usable());
  }

  void ExpectText(int32_t position, int32_t value, Asked asked) {
    five.textRequests.clear();
    const char* text = seq.TextForValue(position, value);
    if (asked.position < 0) {
      EXPECT_EQ(text, nullptr);
      EXPECT_TRUE(five.textRequests.empty());
      return;
    }
    ASSERT_EQ(five.textRequests.size(), 1u);
    EXPECT_EQ(five.textRequests[0], std::make_pair(asked.position, asked.value));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text),
              "p" + std::to_string(asked.position) + "=" + std::to_string(asked.value));
  }

  fake::Host host;
  fake::TestMachine& five;
  mi& seq;
};

TEST(ReplacedDescription, TextsComeFromTheDescriptionGivenNow) {
  const fake::Change same = [](Lists&) {};
  const fake::Change lastGlobalGone = [](Lists& l) { l.globals.pop_back(); };
  const fake::Change lastTrackGone = [](Lists& l) { l.tracks.pop_back(); };
  struct Case {
    const char* what;
    int32_t position, kind, index;
    fake::Change change;
    int32_t value;
    Asked asked;
  };
  // Velocities at Vel Mult 128: 127 is half of the range, exactly.
  const Case cases[] = {
      {"note on a global still there", ppNote, tkGlobal, 2, same, 60, {2, 60}},
      {"note on a global that is gone", ppNote, tkGlobal, 2, lastGlobalGone, 60, kNotAsked},
      {"note on a track parameter, a global fewer before it",
       ppNote,
       tkTrack,
       0,
       [](Lists& l) { l.globals.erase(l.globals.begin()); },
       60,
       {2, 60}},
      {"note on a track parameter that is gone", ppNote, tkTrack, 2, lastTrackGone, 60, kNotAsked},
      {"velocity onto a narrower range",
       ppVelocity,
       tkTrack,
       1,
       [](Lists& l) {
         l.tracks[1] = {ptByte, "Level", 10, 20, 255};
       },
       127,
       {4, 15}},
      {"velocity onto a byte that became a switch",
       ppVelocity,
       tkTrack,
       1,
       [](Lists& l) {
         l.tracks[1] = {ptSwitch, "Level", 0, 1, 255};
       },
       200,
       {4, 1}},
      {"velocity onto a switch that became a byte",
       ppVelocity,
       tkTrack,
       2,
       [](Lists& l) {
         l.tracks[2] = {ptByte, "Gate", 0, 100, 255};
       },
       127,
       {5, 50}},
      {"velocity on a parameter that is gone", ppVelocity, tkTrack, 2, lastTrackGone, 200,
       kNotAsked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextScene scene(c.position, c.kind, c.index);
    // The old description is freed here: reading anything of it is caught under AddressSanitizer.
    scene.host.Replace("Five", fake::Changed(*scene.five.description, c.change));
    scene.ExpectText(c.position, c.value, c.asked);
  }
}

// A description that cannot be walked safely gives no text, whatever the record was bound to:
// with globalParamCount near INT32_MAX, a track parameter's position would not even be a number.
TEST(ReplacedDescription, NoTextsFromADescriptionThatIsNotSound) {
  struct Case {
    const char* what;
    std::function<void(CMachineInfo&)> damage;
  };
  const Case cases[] = {
      {"globalParamCount INT32_MAX", [](CMachineInfo& i) { i.globalParamCount = INT32_MAX; }},
      {"globalParamCount INT32_MAX - 1",
       [](CMachineInfo& i) { i.globalParamCount = INT32_MAX - 1; }},
      {"trackParamCount INT32_MAX", [](CMachineInfo& i) { i.trackParamCount = INT32_MAX; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const int32_t position : {ppNote, ppVelocity}) {
      TextScene scene(position, tkTrack, 1);
      c.damage(scene.five.description->Edit());
      scene.ExpectText(position, 127, kNotAsked);
    }
  }
}

// A row count no reset may write refuses the writes into the machine, not its lists: the texts
// are the machine's own, the velocity scaled onto the range as ever.
TEST(ReplacedDescription, TextsFromADescriptionWhoseRowsLie) {
  for (const int32_t rows : {257, INT32_MAX, -1}) {
    SCOPED_TRACE(rows);
    TextScene note(ppNote, tkTrack, 1);
    note.five.description->Edit().trackMax = rows;
    note.ExpectText(ppNote, 127, {4, 127});
    TextScene vel(ppVelocity, tkTrack, 1);
    vel.five.description->Edit().trackMax = rows;
    vel.ExpectText(ppVelocity, 127, {4, 127});
  }
}

using dialogtest::Song;

// Both targets on Synth (a Mixer: globals Volume, Mute, Root; tracks Note, Velocity; attribute
// Channel), then the host changes what it gives for Synth, and the dialog is opened and OK pressed.
TEST(ReplacedDescription, DialogShowsTheLabelsGivenNow) {
  using Change = std::function<void(Song&)>;
  const auto replaced = [](fake::Change change) {
    return [change](Song& s) {
      s.host.Replace("Synth", fake::Changed(*dialogtest::MixerDescription(), change));
    };
  };
  struct Target {
    int32_t kind, index;
  };
  struct Case {
    const char* what;
    Target note, vel;
    Change change;
    const char* info;
    const char* box;
    const char* noteEntry;
    const char* velEntry;
    const char* noteAfterOk;
    const char* velAfterOk;
  };
  const Case cases[] = {
      {"track parameters renamed",
       {tkTrack, 0},
       {tkTrack, 1},
       replaced([](Lists& l) {
         l.tracks[0].label = "Pitch";
         l.tracks[1].label = "Loudness";
       }),
       "Seq\nCurrent assign: Machine 'Synth',\n Note->Pitch, Vel->Loudness",
       "Synth",
       "[T] 0: Pitch",
       "[T] 1: Loudness",
       "Synth T0",
       "Synth T1"},
      // An attribute is named in the info text, but no list offers it to select; OK without a
      // change keeps it. So does a target whose parameter no list holds now: OK changes only what
      // the user changed, and sends refuse what the description no longer has.
      {"the attribute and a global renamed",
       {tkAttribute, 0},
       {tkGlobal, 1},
       replaced([](Lists& l) {
         l.attrs[0].label = "Port";
         l.globals[1].label = "Hush";
       }),
       "Seq\nCurrent assign: Machine 'Synth',\n Note->Port, Vel->Hush",
       "Synth",
       "",
       "[G] 1: Hush",
       "Synth A0",
       "Synth G1"},
      {"the velocity parameter gone",
       {tkTrack, 0},
       {tkTrack, 1},
       replaced([](Lists& l) { l.tracks.pop_back(); }),
       "Seq\nCurrent assign: Machine 'Synth',\n Note->Note, Vel->",
       "Synth",
       "[T] 0: Note",
       "",
       "Synth T0",
       "Synth T1"},
      // Only the writes are refused: the lists are sound, so the labels and the choice stand, but
      // no entry is offered, for none chosen would ever play.
      {"a description of 257 rows",
       {tkTrack, 0},
       {tkTrack, 1},
       [](Song& s) {
         auto rows = dialogtest::MixerDescription();
         rows->Edit().trackMax = 257;
         s.host.Replace("Synth", std::move(rows));
       },
       "Seq\nCurrent assign: Machine 'Synth',\n Note->Note, Vel->Velocity",
       "Synth",
       "",
       "",
       "Synth T0",
       "Synth T1"},
      // No machine to choose: OK leaves both records on a machine the host no longer names ("?"),
      // for the next tick to let go.
      {"the machine removed and cleaned up",
       {tkTrack, 0},
       {tkTrack, 1},
       [](Song& s) { s.host.RemoveAndClean("Synth"); },
       "Seq\nCurrent assign: Machine '',\n Note->, Vel->",
       "",
       "",
       "",
       "? T0",
       "? T1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Song song;
    song.m->noteTarget->Assign("Synth", c.note.kind, c.note.index);
    song.m->velTarget->Assign("Synth", c.vel.kind, c.vel.index);
    c.change(song);
    MemoryDialog d = song.Open();
    EXPECT_EQ(d.InfoText(), c.info);
    EXPECT_EQ(Song::SelectedMachine(d), c.box);
    EXPECT_EQ(Song::Selected(d, plNote), c.noteEntry);
    EXPECT_EQ(Song::Selected(d, plVelocity), c.velEntry);
    song.Press(d, kOkButton);
    EXPECT_EQ(song.Describe(*song.m->noteTarget), c.noteAfterOk);
    EXPECT_EQ(song.Describe(*song.m->velTarget), c.velAfterOk);
  }
}

}  // namespace
