// The real dialog and About box on Windows, through RunCommand. Both are modal and block the
// thread that runs the command, so a second thread finds the window, reads its controls, acts as
// the user would and closes it; the test asserts once the command has returned.
#ifdef _WIN32

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "WinAuto.h"
#include "machine/ModuleState.h"
#include "platform/win32/Module.h"
#include "support/DialogSong.h"
#include "ui/Commands.h"

namespace dialogtest {
namespace {

constexpr char kDialogTitle[] = "Korvex Tessary - Parameter Assignment";

// What the dialog shows, read through its controls.
struct View {
  std::string info;
  std::vector<std::string> machines, notes, vels;
  int machine = -1, note = -1, vel = -1;
};

View Read(HWND dialog) {
  View v;
  v.info = winauto::ControlText(dialog, IDC_INFO_TEXT);
  HWND box = GetDlgItem(dialog, IDC_MACHINE_BOX);
  HWND notes = GetDlgItem(dialog, IDC_NOTE_LIST);
  HWND vels = GetDlgItem(dialog, IDC_VEL_LIST);
  v.machines = winauto::Items(box);
  v.notes = winauto::Items(notes);
  v.vels = winauto::Items(vels);
  v.machine = winauto::Selection(box);
  v.note = winauto::Selection(notes);
  v.vel = winauto::Selection(vels);
  return v;
}

int IndexOf(const std::vector<std::string>& items, const std::string& item) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == item) return static_cast<int>(i);
  return -1;
}

// The user's actions.
void ChooseMachine(HWND dialog, const std::string& name) {
  winauto::Select(dialog, IDC_MACHINE_BOX, IndexOf(Read(dialog).machines, name));
}

void PickEntry(HWND dialog, int list, const std::string& entry) {
  const View v = Read(dialog);
  winauto::Select(dialog, list, IndexOf(list == IDC_NOTE_LIST ? v.notes : v.vels, entry));
}

// A top-level window of the test, put in the foreground to stand for the host's main window.
class HostWindow {
 public:
  HostWindow() {
    window_ = CreateWindowExA(0, "STATIC", "Host window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300,
                              300, 200, 100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    SetForegroundWindow(window_);
  }
  ~HostWindow() { DestroyWindow(window_); }
  HWND get() const { return window_; }

 private:
  HWND window_;
};

// Runs a command on this thread while user() handles the window of that title on another; user()
// gets null when no such window showed. Returns once both are done.
void RunWithUser(mi& machine, int32_t command, const char* title,
                 const std::function<void(HWND)>& user) {
  // The wait is bounded: the command may fail to show anything, and then the test fails instead
  // of hanging.
  std::thread thread([&] { user(winauto::WaitForWindow(title)); });
  machine.RunCommand(command);
  thread.join();
}

// The dialog template is linked into the test program itself.
class OwnTemplate {
 public:
  OwnTemplate() : saved_(moduleHandle) { moduleHandle = GetModuleHandleA(nullptr); }
  ~OwnTemplate() { moduleHandle = saved_; }
  OwnTemplate(const OwnTemplate&) = delete;
  OwnTemplate& operator=(const OwnTemplate&) = delete;

 private:
  void* saved_;
};

// Opens the machine's dialog, reads what it shows and presses the button; nullopt when no dialog
// showed.
std::optional<View> OpenAndPress(mi& machine, int button) {
  std::optional<View> opened;
  RunWithUser(machine, 0, kDialogTitle, [&](HWND dialog) {
    if (dialog == nullptr) return;
    opened = Read(dialog);
    winauto::Press(dialog, button);
  });
  return opened;
}

class Win32Dialog : public DialogSong {
 protected:
  OwnTemplate ownTemplate;
};

TEST_F(Win32Dialog, ShowsTheAssignmentAndTakesTheChoicesAtOk) {
  m->noteTarget->Assign("Twin", tkTrack, 0);
  HostWindow owner;
  HWND foreground = GetForegroundWindow();
  HWND dialogOwner = nullptr;
  View opened, refilled;
  bool shown = false;
  RunWithUser(*m, 0, kDialogTitle, [&](HWND dialog) {
    if (dialog == nullptr) return;
    shown = true;
    dialogOwner = GetWindow(dialog, GW_OWNER);
    opened = Read(dialog);
    ChooseMachine(dialog, "Synth");
    refilled = Read(dialog);
    PickEntry(dialog, IDC_NOTE_LIST, "[G] 2: Root");
    PickEntry(dialog, IDC_VEL_LIST, "[T] 1: Velocity");
    winauto::Press(dialog, IDOK);
  });
  ASSERT_TRUE(shown);
  EXPECT_EQ(dialogOwner, foreground);
  EXPECT_EQ(dialogMachine, m);

  EXPECT_EQ(opened.info, "Seq\nCurrent assign: Machine 'Twin',\n Note->Note, No vel assign");
  EXPECT_EQ(opened.machines, (std::vector<std::string>{"Drum", "Synth", "Twin"}));
  EXPECT_EQ(opened.machine, 2);
  EXPECT_EQ(opened.notes, (std::vector<std::string>{"[G] 2: Root", "[T] 0: Note"}));
  EXPECT_EQ(opened.vels,
            (std::vector<std::string>{"[G] 0: Volume", "[G] 1: Mute", "[T] 1: Velocity"}));
  EXPECT_EQ(opened.note, 1);
  EXPECT_EQ(opened.vel, LB_ERR);

  EXPECT_EQ(refilled.machine, 1);
  EXPECT_EQ(refilled.notes, opened.notes);
  EXPECT_EQ(refilled.note, LB_ERR) << "a refill selects nothing";

  m->Settle();  // the machine's next call takes the choice
  EXPECT_EQ(Describe(*m->noteTarget), "Synth G2");
  EXPECT_EQ(Describe(*m->velTarget), "Synth T1");
}

TEST_F(Win32Dialog, CancelAndClosingChangeNothing) {
  m->noteTarget->Assign("Twin", tkTrack, 0);
  m->velTarget->Assign("Twin", tkTrack, 1);
  const std::vector<char> note(reinterpret_cast<char*>(m->noteTarget),
                               reinterpret_cast<char*>(m->noteTarget + 1));
  const std::vector<char> vel(reinterpret_cast<char*>(m->velTarget),
                              reinterpret_cast<char*>(m->velTarget + 1));
  const std::function<void(HWND)> ends[] = {
      [](HWND dialog) { winauto::Press(dialog, IDCANCEL); },
      [](HWND dialog) { winauto::Close(dialog); },
  };
  for (const auto& end : ends) {
    bool shown = false;
    RunWithUser(*m, 0, kDialogTitle, [&](HWND dialog) {
      if (dialog == nullptr) return;
      shown = true;
      ChooseMachine(dialog, "Drum");
      PickEntry(dialog, IDC_NOTE_LIST, "[G] 1: Tune");
      end(dialog);
    });
    ASSERT_TRUE(shown);
    EXPECT_EQ(std::memcmp(note.data(), m->noteTarget, note.size()), 0);
    EXPECT_EQ(std::memcmp(vel.data(), m->velTarget, vel.size()), 0);
  }
}

TEST_F(Win32Dialog, AboutBoxHasNoOwnerAndOnlyAnOkButton) {
  HostWindow foreground;
  bool shown = false, iconShown = true, hasCancel = true;
  HWND owner = reinterpret_cast<HWND>(1);
  std::string text;
  RunWithUser(*m, 1, "About", [&](HWND box) {
    if (box == nullptr) return;
    shown = true;
    owner = GetWindow(box, GW_OWNER);
    text = winauto::MessageBoxText(box);
    iconShown = winauto::ShowsIcon(box);
    const std::vector<int> buttons = winauto::VisibleButtons(box);
    hasCancel = std::find(buttons.begin(), buttons.end(), IDCANCEL) != buttons.end();
    winauto::Press(box, IDOK);
  });
  ASSERT_TRUE(shown);
  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(text, kAboutText);
  EXPECT_FALSE(iconShown);
  EXPECT_FALSE(hasCancel);
}

// Machines whose names differ only in letter case, ASCII and code page 1252 alike: the real box
// finds them equal, but a target on one of them opens the dialog on that very one, and OK without
// a change keeps both targets there. An attribute target, which no list offers, is kept too.
TEST_F(Win32Dialog, OkWithoutAChangeKeepsEveryTargetWhereItIs) {
  host.Add("synth", MixerDescription());
  host.Add("SYNTH", MixerDescription());
  host.Add("\xE9lan", MixerDescription());
  host.Add("\xC9LAN", MixerDescription());
  struct Case {
    const char* machine;
    int32_t noteKind, noteIndex;
    const char* noteEntry;
    const char* after;
  };
  const Case cases[] = {
      {"SYNTH", tkTrack, 0, "[T] 0: Note", "SYNTH T0"},
      {"synth", tkTrack, 0, "[T] 0: Note", "synth T0"},
      {"\xC9LAN", tkTrack, 0, "[T] 0: Note", "\xC9LAN T0"},
      {"\xE9lan", tkTrack, 0, "[T] 0: Note", "\xE9lan T0"},
      {"Twin", tkAttribute, 0, "", "Twin A0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    m->noteTarget->Assign(c.machine, c.noteKind, c.noteIndex);
    m->velTarget->Assign(c.machine, tkTrack, 1);
    const std::optional<View> shown = OpenAndPress(*m, IDOK);
    ASSERT_TRUE(shown);
    const View& opened = *shown;
    ASSERT_GE(opened.machine, 0);
    EXPECT_EQ(opened.machines[opened.machine], c.machine);
    EXPECT_EQ(opened.note >= 0 ? opened.notes[opened.note] : "", c.noteEntry);
    m->Settle();
    EXPECT_EQ(Describe(*m->noteTarget), c.after);
    EXPECT_EQ(Describe(*m->velTarget), std::string(c.machine) + " T1");
  }
}

// Machines of 127, 128 and 255 bytes whose names differ only beyond byte 127: the real box shows
// three items, and each, clicked, assigns its very machine, which the dialog opens on again.
TEST_F(Win32Dialog, NamesThatDifferOnlyBeyondAnItemAreTold) {
  const std::string prefix = std::string(120, 'x') + "Machine";  // 127 bytes
  const std::vector<std::string> names{prefix, prefix + "2", prefix + std::string(128, '3')};
  for (const std::string& name : names) host.Add(name, MixerDescription());
  const size_t others = 3;  // Synth, Twin and Drum
  std::vector<std::string> assigned;
  for (size_t pick = 0; pick < others + names.size(); ++pick) {
    SCOPED_TRACE(pick);
    View opened;
    bool shown = false;
    RunWithUser(*m, 0, kDialogTitle, [&](HWND dialog) {
      if (dialog == nullptr) return;
      shown = true;
      opened = Read(dialog);
      winauto::Select(dialog, IDC_MACHINE_BOX, static_cast<int>(pick));
      // Drum has no track note: its global one.
      const bool mixer = IndexOf(Read(dialog).notes, "[T] 0: Note") >= 0;
      PickEntry(dialog, IDC_NOTE_LIST, mixer ? "[T] 0: Note" : "[G] 1: Tune");
      winauto::Press(dialog, IDOK);
    });
    ASSERT_TRUE(shown);
    ASSERT_EQ(opened.machines.size(), others + names.size());
    for (const std::string& item : opened.machines) {
      EXPECT_LE(item.size(), 127u);
      EXPECT_EQ(std::count(opened.machines.begin(), opened.machines.end(), item), 1) << item;
    }
    m->Settle();
    ASSERT_TRUE(m->noteTarget->Usable());
    assigned.push_back(host.QueryMachineName(m->noteTarget->machine));
    const std::optional<View> reopened = OpenAndPress(*m, IDCANCEL);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->machine, static_cast<int>(pick));
    EXPECT_GE(reopened->note, 0);
  }
  std::sort(assigned.begin(), assigned.end());
  std::vector<std::string> expected = names;
  expected.insert(expected.end(), {"Drum", "Synth", "Twin"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(assigned, expected) << "every machine once";
}

// Targets loaded on a machine whose description claims more rows than a send may reset: the real
// lists offer nothing to choose, and OK keeps both targets where they were.
TEST_F(Win32Dialog, MachineTheSendsRefuseOffersNoEntries) {
  auto rows = MixerDescription();
  rows->Edit().trackMax = 257;
  host.Add("Rows", rows);
  const std::vector<uint8_t> saved{1, 0xFF, 'R', 'o', 'w', 's', 0, 0, 0, 0, 0, 2, 0, 0, 0,
                                   1, 0xFF, 'R', 'o', 'w', 's', 0, 1, 0, 0, 0, 2, 0, 0, 0};
  mi& loaded = host.AddSequencer("Loaded", &saved);
  loaded.OnSamples(nullptr, 1, 0);
  loaded.ProcessTick();
  const std::optional<View> shown = OpenAndPress(loaded, IDOK);
  ASSERT_TRUE(shown);
  const View& opened = *shown;
  ASSERT_GE(opened.machine, 0);
  EXPECT_EQ(opened.machines[opened.machine], "Rows");
  EXPECT_TRUE(opened.notes.empty());
  EXPECT_TRUE(opened.vels.empty());
  loaded.Settle();
  EXPECT_EQ(Describe(*loaded.noteTarget), "Rows T0");
  EXPECT_EQ(Describe(*loaded.velTarget), "Rows T1");
  EXPECT_EQ(host.Save(loaded), saved);
}

// The visible assignment dialogs of this process.
std::vector<HWND> OpenDialogs() {
  std::vector<HWND> open;
  for (HWND w : winauto::VisibleDialogs())
    if (winauto::WindowText(w) == kDialogTitle) open.push_back(w);
  return open;
}

// Two machines' Assign on two threads at once: each dialog shows and changes its own machine, which
// the user tells by the name its info text begins with.
TEST_F(Win32Dialog, TwoDialogsOnTwoThreadsEachEditTheirOwnMachine) {
  mi& other = host.AddSequencer("Other");
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    m->noteTarget->Assign("Drum", tkGlobal, 1);
    other.noteTarget->Assign("Drum", tkGlobal, 1);
    std::vector<std::string> infos;
    std::thread user([&] {
      std::vector<HWND> open;
      for (int i = 0; i < 20000 && open.size() < 2; ++i, Sleep(1)) open = OpenDialogs();
      for (HWND dialog : open) {
        const std::string info = Read(dialog).info;
        infos.push_back(info);
        ChooseMachine(dialog, info.rfind("Seq\n", 0) == 0 ? "Synth" : "Twin");
        PickEntry(dialog, IDC_NOTE_LIST, "[T] 0: Note");
      }
      // A dialog may be owned by the other (the foreground window when it opened): the owned one
      // is answered first, so that no owner ends before it.
      if (open.size() == 2 && GetWindow(open[1], GW_OWNER) == open[0]) std::swap(open[0], open[1]);
      for (HWND dialog : open) winauto::Press(dialog, IDOK);
    });
    std::thread second([&] { other.RunCommand(0); });
    m->RunCommand(0);
    second.join();
    user.join();
    m->Settle();
    other.Settle();
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_NE(infos[0].substr(0, 4), infos[1].substr(0, 4)) << "two dialogs of one machine";
    EXPECT_EQ(Describe(*m->noteTarget), "Synth T0");
    EXPECT_EQ(Describe(*other.noteTarget), "Twin T0");
  }
}

// The message loop of a thread's window, run inside any modal box of that thread: a host that
// delivers the command menu there.
LRESULT CALLBACK AssignInsideTheBox(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_APP) {
    reinterpret_cast<mi*>(l)->RunCommand(0);
    return 0;
  }
  return DefWindowProcA(window, message, w, l);
}

// Both loaded targets name a machine the song does not have. Inside the could-not-be-found box of
// the note target, the user opens Assign and chooses Twin: the choice stands whole, and no second
// box asks about the velocity target the user has just replaced.
TEST_F(Win32Dialog, OkInsideTheBoxAnswersForBothTargets) {
  const std::vector<uint8_t> bothOnGone{1, 0xFF, 'G', 'o', 'n', 'e', 0, 0, 0, 0, 0, 2, 0, 0, 0,
                                        1, 0xFF, 'G', 'o', 'n', 'e', 0, 1, 0, 0, 0, 2, 0, 0, 0};
  mi& loaded = host.AddSequencer("Loaded", &bothOnGone);
  loaded.OnSamples(nullptr, 1, 0);
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = AssignInsideTheBox;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "KtAssignInsideTheBox";
  RegisterClassA(&windowClass);
  HWND menu = CreateWindowExA(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0, nullptr, nullptr,
                              windowClass.hInstance, nullptr);
  ASSERT_NE(menu, nullptr);
  int boxes = 0;
  bool chosen = false;
  std::thread user([&] {
    HWND box = winauto::WaitForWindow("Error");
    if (box == nullptr) return;
    ++boxes;
    PostMessageA(menu, WM_APP, 0, reinterpret_cast<LPARAM>(&loaded));
    if (HWND dialog = winauto::WaitForWindow(kDialogTitle)) {
      ChooseMachine(dialog, "Twin");
      PickEntry(dialog, IDC_NOTE_LIST, "[T] 0: Note");
      PickEntry(dialog, IDC_VEL_LIST, "[T] 1: Velocity");
      winauto::Press(dialog, IDOK);
      chosen = true;
    }
    winauto::PressLater(box, IDOK);
    // Any other box while the tick goes on is a second one.
    for (int i = 0; i < 1500; ++i, Sleep(1))
      for (HWND w : winauto::VisibleDialogs())
        if (w != box && winauto::WindowText(w) == "Error") {
          ++boxes;
          winauto::PressLater(w, IDOK);
          box = w;
        }
  });
  loaded.ProcessTick();
  user.join();
  DestroyWindow(menu);
  UnregisterClassA(windowClass.lpszClassName, windowClass.hInstance);
  EXPECT_TRUE(chosen);
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(Describe(*loaded.noteTarget), "Twin T0");
  EXPECT_EQ(Describe(*loaded.velTarget), "Twin T1");
}

// The place of a window's close button within the window, found as the system finds it, by hit
// testing its caption; all zero when nothing there is the close button.
RECT CloseButton(HWND window) {
  RECT w;
  GetWindowRect(window, &w);
  RECT hit{w.right, w.bottom, w.left, w.top};
  const LONG bottom = std::min<LONG>(w.bottom, w.top + 64);
  for (LONG y = w.top; y < bottom; ++y) {
    for (LONG x = w.left; x < w.right; ++x) {
      if (SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(x, y)) != HTCLOSE) continue;
      hit.left = std::min(hit.left, x);
      hit.top = std::min(hit.top, y);
      hit.right = std::max(hit.right, x + 1);
      hit.bottom = std::max(hit.bottom, y + 1);
    }
  }
  if (hit.right <= hit.left) return RECT{0, 0, 0, 0};
  return RECT{hit.left - w.left, hit.top - w.top, hit.right - w.left, hit.bottom - w.top};
}

void WriteGeometry(const std::string& path, const RECT& r) {
  if (FILE* f = std::fopen(path.c_str(), "w")) {
    std::fprintf(f, "%ldx%ld+%ld+%ld\n", r.right - r.left, r.bottom - r.top, r.left, r.top);
    std::fclose(f);
  }
}

// Not a check: run on demand by scripts/dialog-screenshot.sh, which sets KT_DIALOG_SHOT to a folder
// (as a Windows path). The dialog is arranged, the place of its close button within it written to
// <folder>\close and its place on the screen to <folder>\ready, and it stays open until
// <folder>\done appears, so that the screen can be captured.
//
// The song is the one of the guide's examples: Seq plays khost's built-in Synth (a global Note, a
// track Note and a track Velocity of 0 to 254), Note Par its global Note and Vel Par its Velocity,
// as the quick start assigns them.
class Win32DialogPicture : public ::testing::Test {
 protected:
  Win32DialogPicture() {
    host.Add("Synth", std::make_shared<fake::Description>(
                          std::vector<fake::Param>{{ptNote, "Note", 1, 156, 0}},
                          std::vector<fake::Param>{{ptNote, "Note", 1, 156, 0},
                                                   {ptByte, "Velocity", 0, 254, 255}},
                          std::vector<fake::Attr>{}, 16));
    m = &host.AddSequencer("Seq");
  }
  OwnTemplate ownTemplate;
  fake::Host host;
  mi* m = nullptr;
};

TEST_F(Win32DialogPicture, Screenshot) {
  const char* folder = std::getenv("KT_DIALOG_SHOT");
  if (folder == nullptr) GTEST_SKIP() << "set KT_DIALOG_SHOT to capture the dialog";
  const std::string ready = std::string(folder) + "\\ready";
  const std::string closeButton = std::string(folder) + "\\close";
  const std::string done = std::string(folder) + "\\done";
  m->noteTarget->Assign("Synth", tkGlobal, 0);
  m->velTarget->Assign("Synth", tkTrack, 1);
  bool captured = false;
  RunWithUser(*m, 0, kDialogTitle, [&](HWND dialog) {
    if (dialog == nullptr) return;
    WriteGeometry(closeButton, CloseButton(dialog));
    RECT r;
    GetWindowRect(dialog, &r);
    WriteGeometry(ready, r);
    for (int i = 0; i < 60000 && !captured; ++i) {
      captured = GetFileAttributesA(done.c_str()) != INVALID_FILE_ATTRIBUTES;
      Sleep(1);
    }
    winauto::Press(dialog, IDCANCEL);
  });
  EXPECT_TRUE(captured);
}

}  // namespace
}  // namespace dialogtest

#endif  // _WIN32
