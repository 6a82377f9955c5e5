// The command menu through RunCommand. On Windows the About box is a real window, read and closed
// by the message watcher; the dialog's Windows side has its own test (Win32DialogTest.cpp).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "machine/ModuleState.h"
#include "support/DialogSong.h"
#include "support/MessageWatcher.h"
#include "ui/Commands.h"

#ifndef _WIN32
#include "platform/standin/DialogDriver.h"
#endif

namespace dialogtest {
namespace {

TEST_F(DialogSong, AboutShowsThreeLinesUnderItsTitle) {
  support::MessageWatcher watcher;
  m->RunCommand(1);
  const std::vector<support::ShownMessage> shown = watcher.Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "About");
  EXPECT_EQ(shown[0].text, kAboutText);
  EXPECT_EQ(shown[0].text.rfind("Korvex Tessary v0.0\n", 0), 0u);
  EXPECT_EQ(std::count(shown[0].text.begin(), shown[0].text.end(), '\n'), 2);
  EXPECT_FALSE(shown[0].systemModal);
}

TEST_F(DialogSong, UnknownCommandsDoNothing) {
  support::MessageWatcher watcher;
  dialogMachine = nullptr;
  for (int32_t index : {2, -1, 100}) m->RunCommand(index);
  EXPECT_TRUE(watcher.Shown().empty());
  EXPECT_EQ(dialogMachine, nullptr);
}

#ifndef _WIN32

// The drive function of the stand-in dialog, as a host of our own would set it.
std::function<void(KtDialogDriver*)> drive;
void Drive(KtDialogDriver* driver) { drive(driver); }

int IndexOf(KtDialogDriver* d, int control, const std::string& text) {
  for (int i = 0; i < d->ItemCount(d, control); ++i)
    if (text == d->ItemText(d, control, i)) return i;
  return -1;
}

class StandInDialog : public DialogSong {
 protected:
  void SetUp() override { KtStandInSetDialogDriver(Drive); }
  void TearDown() override {
    KtStandInSetDialogDriver(nullptr);
    drive = nullptr;
  }
};

TEST_F(StandInDialog, WithoutADriverAssignReturnsAtOnce) {
  KtStandInSetDialogDriver(nullptr);
  m->noteTarget->Assign("Synth", tkTrack, 0);
  m->RunCommand(0);
  EXPECT_EQ(dialogMachine, m);
  EXPECT_EQ(Describe(*m->noteTarget), "Synth T0");
}

TEST_F(StandInDialog, ADriverSeesTheDialogAndChooses) {
  m->velTarget->Assign("Twin", tkGlobal, 0);
  int calls = 0;
  drive = [&](KtDialogDriver* d) {
    ++calls;
    EXPECT_STREQ(d->InfoText(d),
                 "Seq\nCurrent assign: Machine 'Twin',\n No note assign, Vel->Volume");
    ASSERT_EQ(d->ItemCount(d, KT_MACHINE_BOX), 3);
    EXPECT_STREQ(d->ItemText(d, KT_MACHINE_BOX, 0), "Drum");
    EXPECT_EQ(d->ItemText(d, KT_MACHINE_BOX, 3), nullptr);
    EXPECT_EQ(d->Selection(d, KT_MACHINE_BOX), IndexOf(d, KT_MACHINE_BOX, "Twin"));
    EXPECT_EQ(d->Selection(d, KT_VEL_LIST), IndexOf(d, KT_VEL_LIST, "[G] 0: Volume"));

    d->Select(d, KT_MACHINE_BOX, IndexOf(d, KT_MACHINE_BOX, "Synth"));
    EXPECT_EQ(d->Selection(d, KT_VEL_LIST), -1) << "a refill selects nothing";
    ASSERT_EQ(d->ItemCount(d, KT_NOTE_LIST), 2);
    d->Select(d, KT_NOTE_LIST, IndexOf(d, KT_NOTE_LIST, "[T] 0: Note"));
    d->Select(d, KT_VEL_LIST, IndexOf(d, KT_VEL_LIST, "[T] 1: Velocity"));
    d->Ok(d);
    // The dialog has ended: nothing more reaches the targets.
    d->Select(d, KT_NOTE_LIST, IndexOf(d, KT_NOTE_LIST, "[G] 2: Root"));
    d->Ok(d);
  };
  m->RunCommand(0);
  m->Settle();  // the machine's next call takes the choice
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Describe(*m->noteTarget), "Synth T0");
  EXPECT_EQ(Describe(*m->velTarget), "Synth T1");
}

TEST_F(StandInDialog, CancelAndClosingChangeNothing) {
  const std::function<void(KtDialogDriver*)> ends[] = {
      [](KtDialogDriver* d) { d->Cancel(d); }, [](KtDialogDriver*) {},  // the window closed
  };
  m->noteTarget->Assign("Twin", tkTrack, 0);
  for (const auto& end : ends) {
    drive = [&](KtDialogDriver* d) {
      d->Select(d, KT_MACHINE_BOX, IndexOf(d, KT_MACHINE_BOX, "Drum"));
      d->Select(d, KT_NOTE_LIST, 0);
      end(d);
    };
    m->RunCommand(0);
    m->Settle();
    EXPECT_EQ(Describe(*m->noteTarget), "Twin T0");
    EXPECT_EQ(Describe(*m->velTarget), "-");
  }
}

TEST_F(StandInDialog, EachMachineOpensItsOwnDialog) {
  mi& second = host.AddSequencer("Seq2");
  m->noteTarget->Assign("Twin", tkTrack, 0);
  std::string info;
  drive = [&](KtDialogDriver* d) {
    info = d->InfoText(d);
    d->Select(d, KT_MACHINE_BOX, IndexOf(d, KT_MACHINE_BOX, "Drum"));
    d->Select(d, KT_NOTE_LIST, IndexOf(d, KT_NOTE_LIST, "[G] 1: Tune"));
    d->Ok(d);
  };
  m->RunCommand(0);
  m->Settle();
  EXPECT_EQ(info.rfind("Seq\n", 0), 0u);
  EXPECT_EQ(Describe(*m->noteTarget), "Drum G1");

  m->noteTarget->Assign("Twin", tkTrack, 0);
  second.RunCommand(0);
  second.Settle();
  m->Settle();
  EXPECT_EQ(dialogMachine, &second);
  EXPECT_EQ(info, "Seq2\nCurrent assign: None");
  EXPECT_EQ(Describe(*second.noteTarget), "Drum G1");
  EXPECT_EQ(Describe(*m->noteTarget), "Twin T0");
}

// A host that lets the user open a second machine's dialog while the first one is still open:
// each dialog assigns the machine it was opened for.
TEST_F(StandInDialog, TwoDialogsOpenAtOnceEachAssignItsOwnMachine) {
  mi& second = host.AddSequencer("Seq2");
  drive = [&](KtDialogDriver* d) {
    const std::string info = d->InfoText(d);
    if (info.rfind("Seq2\n", 0) == 0) {
      d->Select(d, KT_MACHINE_BOX, IndexOf(d, KT_MACHINE_BOX, "Drum"));
      d->Select(d, KT_NOTE_LIST, IndexOf(d, KT_NOTE_LIST, "[G] 1: Tune"));
      d->Ok(d);
      return;
    }
    // Seq's dialog: Seq2's opens and closes meanwhile, then the user chooses here.
    second.RunCommand(0);
    d->Select(d, KT_MACHINE_BOX, IndexOf(d, KT_MACHINE_BOX, "Synth"));
    d->Select(d, KT_NOTE_LIST, IndexOf(d, KT_NOTE_LIST, "[T] 0: Note"));
    d->Select(d, KT_VEL_LIST, IndexOf(d, KT_VEL_LIST, "[T] 1: Velocity"));
    d->Ok(d);
  };
  m->RunCommand(0);
  m->Settle();
  second.Settle();
  EXPECT_EQ(Describe(*m->noteTarget), "Synth T0");
  EXPECT_EQ(Describe(*m->velTarget), "Synth T1");
  EXPECT_EQ(Describe(*second.noteTarget), "Drum G1");
  EXPECT_EQ(Describe(*second.velTarget), "-");
}

// Two machines' Assign run on two threads at once: each dialog shows and changes its own machine,
// which it chooses by the name its info text begins with.
TEST_F(StandInDialog, TwoDialogsOnTwoThreadsEachEditTheirOwnMachine) {
  mi& seq = *m;
  mi& other = host.AddSequencer("Other");
  std::atomic<int> open{0};
  drive = [&](KtDialogDriver* d) {
    // Both dialogs are open at the same time before either chooses.
    ++open;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (open.load() < 2 && std::chrono::steady_clock::now() < end) {
    }
    const bool isSeq = std::string(d->InfoText(d)).rfind("Seq\n", 0) == 0;
    d->Select(d, KT_MACHINE_BOX, IndexOf(d, KT_MACHINE_BOX, isSeq ? "Synth" : "Twin"));
    d->Select(d, KT_NOTE_LIST, IndexOf(d, KT_NOTE_LIST, "[T] 0: Note"));
    d->Ok(d);
  };
  for (int round = 0; round < 20; ++round) {
    open.store(0);
    std::thread second([&] { other.RunCommand(0); });
    seq.RunCommand(0);
    second.join();
    seq.Settle();
    other.Settle();
    ASSERT_EQ(seq.noteTarget->machine, host.RecordOf("Synth")) << round;
    ASSERT_EQ(other.noteTarget->machine, host.RecordOf("Twin")) << round;
  }
  const mi* last = dialogMachine.load();
  EXPECT_TRUE(last == &seq || last == &other);
}

#endif  // !_WIN32

}  // namespace
}  // namespace dialogtest
