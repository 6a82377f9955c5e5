// A song for the dialog tests: the sequencer "Seq" and three machines to choose from, with the
// dialog run on the in-memory model the way a user would drive it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "machine/Machine.h"
#include "platform/standin/MemoryDialog.h"
#include "support/FakeSong.h"
#include "target/TargetParam.h"
#include "ui/AssignDialog.h"

namespace dialogtest {

// Globals Volume (byte), Mute (switch), Root (note); tracks Note (note), Velocity (byte); one
// attribute Channel.
inline std::shared_ptr<fake::Description> MixerDescription() {
  return std::make_shared<fake::Description>(
      std::vector<fake::Param>{
          {ptByte, "Volume"}, {ptSwitch, "Mute", -1, -1}, {ptNote, "Root", 1, 156, 0}},
      std::vector<fake::Param>{{ptNote, "Note", 1, 156, 0}, {ptByte, "Velocity"}},
      std::vector<fake::Attr>{{"Channel"}}, 16);
}

// Globals Level (byte), Tune (note); nothing else.
inline std::shared_ptr<fake::Description> DrumDescription() {
  return std::make_shared<fake::Description>(
      std::vector<fake::Param>{{ptByte, "Level"}, {ptNote, "Tune", 1, 156, 0}},
      std::vector<fake::Param>{}, std::vector<fake::Attr>{}, 1);
}

struct Song {
  Song() {
    host.Add("Synth", MixerDescription());
    host.Add("Twin", MixerDescription());
    host.Add("Drum", DrumDescription());
    m = &host.AddSequencer("Seq");
  }
  Song(const Song&) = delete;
  Song& operator=(const Song&) = delete;

  MemoryDialog Open() {
    MemoryDialog d;
    InitAssignDialog(d, *m);
    return d;
  }
  // Chooses a machine in the box, which notifies the dialog.
  void Choose(MemoryDialog& d, const std::string& name) {
    d.SelectMachine(d.FindMachineExact(name.c_str()));
    const DialogCommandResult r = AssignDialogCommand(d, m, IDC_MACHINE_BOX, kMachineBoxSelChange);
    EXPECT_TRUE(r.handled);
    EXPECT_FALSE(r.end);
  }
  static void Pick(MemoryDialog& d, ParamListId list, const std::string& entry) {
    const std::vector<std::string>& entries = d.Entries(list);
    const auto at = std::find(entries.begin(), entries.end(), entry);
    ASSERT_NE(at, entries.end()) << entry;
    d.SelectEntry(list, static_cast<int>(at - entries.begin()));
  }
  void Press(MemoryDialog& d, int button) {
    const DialogCommandResult r = AssignDialogCommand(d, m, button, 0);
    EXPECT_TRUE(r.handled);
    EXPECT_TRUE(r.end);
    // The machine takes the choice between its calls; here, as if its next call came now.
    m->Settle();
  }

  // "Synth T1" for a usable target, "pending" or "-" (unassigned).
  std::string Describe(const CTargetParam& t) {
    if (!t.assigned) return "-";
    if (t.pending) return "pending";
    const char* name = host.QueryMachineName(t.machine);
    return std::string(name != nullptr ? name : "?") + " " + KindLetter(t.kind) +
           std::to_string(t.paramIndex);
  }
  // The selected texts of the box and the two lists, "" for none.
  static std::string Selected(const MemoryDialog& d, ParamListId list) {
    const int i = d.SelectedEntry(list);
    return i >= 0 ? d.Entries(list)[i] : "";
  }
  static std::string SelectedMachine(const MemoryDialog& d) {
    const int i = d.SelectedMachine();
    return i >= 0 ? d.Machines()[i] : "";
  }

  fake::Host host;
  mi* m = nullptr;
};

class DialogSong : public ::testing::Test, public Song {};

}  // namespace dialogtest
