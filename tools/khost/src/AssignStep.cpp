#include "khost/AssignStep.h"

#include <memory>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>

#include "DialogDriver.h"
#include "NoCase.h"
#endif

namespace khost {
namespace {

constexpr int kInfoText = 1010;
constexpr int kMachineBox = 1000;
constexpr int kNoteList = 1001;
constexpr int kVelList = 1002;

const char* ListName(int list) { return list == kNoteList ? "note" : "velocity"; }

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// The session is shared with the thread that works the dialog, which may outlive the call.
struct Session {
  AssignChoice choice;
  std::function<void()> whileOpen;
  std::mutex mutex;
  AssignOutcome outcome;
};

#ifdef _WIN32

std::string ControlText(HWND dialog, int id) {
  char buf[512] = {};
  GetDlgItemTextA(dialog, id, buf, sizeof buf);
  return buf;
}

std::string SelectedEntry(HWND dialog, int list) {
  const LRESULT i = SendDlgItemMessageA(dialog, list, LB_GETCURSEL, 0, 0);
  if (i == LB_ERR) return "";
  const LRESULT length = SendDlgItemMessageA(dialog, list, LB_GETTEXTLEN, i, 0);
  if (length == LB_ERR) return "";
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  SendDlgItemMessageA(dialog, list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(&text[0]));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// As the list box searches: the first entry that begins with the text, letter case aside; an
// empty text clears the selection, and a text no entry begins with leaves it as it was.
void Pick(HWND dialog, int list, const std::optional<std::string>& entry, AssignOutcome& out) {
  if (!entry) return;
  if (entry->empty()) {
    SendDlgItemMessageA(dialog, list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    return;
  }
  if (SendDlgItemMessageA(dialog, list, LB_SELECTSTRING, static_cast<WPARAM>(-1),
                          reinterpret_cast<LPARAM>(entry->c_str())) == LB_ERR)
    out.misses.push_back(std::string("no ") + ListName(list) + " entry begins with " +
                         Quote(*entry));
}

// On the message watcher's thread, while the machine's thread waits in the modal dialog.
void Work(HWND dialog, Session& s) {
  AssignOutcome out;
  out.shown = true;
  out.info = ControlText(dialog, kInfoText);
  if (!s.choice.machine.empty()) {
    HWND box = GetDlgItem(dialog, kMachineBox);
    const LRESULT i = SendMessageA(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                   reinterpret_cast<LPARAM>(s.choice.machine.c_str()));
    if (i == CB_ERR) {
      out.misses.push_back("no machine " + Quote(s.choice.machine) + " in the machine box");
    } else {
      SendMessageA(box, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kMachineBox, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(box));
    }
  }
  Pick(dialog, kNoteList, s.choice.note, out);
  Pick(dialog, kVelList, s.choice.velocity, out);
  out.machine = ControlText(dialog, kMachineBox);
  out.note = SelectedEntry(dialog, kNoteList);
  out.velocity = SelectedEntry(dialog, kVelList);
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.outcome = out;
  }
  if (s.whileOpen) RunOnMachineThread(s.whileOpen);
  switch (s.choice.button) {
    case AssignChoice::Button::kOk:
    case AssignChoice::Button::kCancel: {
      const int id = s.choice.button == AssignChoice::Button::kOk ? IDOK : IDCANCEL;
      SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
      break;
    }
    case AssignChoice::Button::kClose:
      SendMessageA(dialog, WM_CLOSE, 0, 0);
      break;
  }
}

AssignOutcome Run(Machine& machine, const Library&, const std::shared_ptr<Session>& session) {
  PrepareMachineThread();
  // A dialog opened while another is open is this session's; the outer one has its worker.
  DialogHandler outer =
      SetDialogHandler([session](void* window) { Work(static_cast<HWND>(window), *session); });
  machine.RunCommand(0);
  SetDialogHandler(std::move(outer));
  std::lock_guard<std::mutex> lock(session->mutex);
  return session->outcome;
}

#else

std::string Item(KtDialogDriver* d, int control, int index) {
  const char* text = d->ItemText(d, control, index);
  return text ? text : "";
}

std::string Selected(KtDialogDriver* d, int control) {
  const int i = d->Selection(d, control);
  return i < 0 ? "" : Item(d, control, i);
}

// The same searches as the real controls make: the machine box by the whole name, the lists by
// the beginning of an entry, letter case aside.
int Find(KtDialogDriver* d, int control, const std::string& text, bool whole) {
  for (int i = 0; i < d->ItemCount(d, control); ++i) {
    const std::string item = Item(d, control, i);
    if (BeginsNoCase(item, text) && (!whole || item.size() == text.size())) return i;
  }
  return -1;
}

void Pick(KtDialogDriver* d, int list, const std::optional<std::string>& entry,
          AssignOutcome& out) {
  if (!entry) return;
  if (entry->empty()) {
    d->Select(d, list, -1);
    return;
  }
  const int i = Find(d, list, *entry, false);
  if (i < 0)
    out.misses.push_back(std::string("no ") + ListName(list) + " entry begins with " +
                         Quote(*entry));
  else
    d->Select(d, list, i);
}

// The stand-in calls the drive function without a context of ours: the one session in progress.
Session* gSession = nullptr;

void Drive(KtDialogDriver* d) {
  Session& s = *gSession;
  AssignOutcome& out = s.outcome;
  out.shown = true;
  out.info = d->InfoText(d);
  if (!s.choice.machine.empty()) {
    const int i = Find(d, KT_MACHINE_BOX, s.choice.machine, true);
    if (i < 0)
      out.misses.push_back("no machine " + Quote(s.choice.machine) + " in the machine box");
    else
      d->Select(d, KT_MACHINE_BOX, i);
  }
  Pick(d, KT_NOTE_LIST, s.choice.note, out);
  Pick(d, KT_VEL_LIST, s.choice.velocity, out);
  out.machine = Selected(d, KT_MACHINE_BOX);
  out.note = Selected(d, KT_NOTE_LIST);
  out.velocity = Selected(d, KT_VEL_LIST);
  if (s.whileOpen) s.whileOpen();
  if (s.choice.button == AssignChoice::Button::kOk) d->Ok(d);
  if (s.choice.button == AssignChoice::Button::kCancel) d->Cancel(d);
  // Close: returning without either is closing the window.
}

AssignOutcome Run(Machine& machine, const Library& library,
                  const std::shared_ptr<Session>& session) {
  using SetDriver = void (*)(KtDialogDriveFunction);
  void* handle = dlopen(library.Name().c_str(), RTLD_NOW | RTLD_NOLOAD);
  auto set =
      handle ? reinterpret_cast<SetDriver>(dlsym(handle, "KtStandInSetDialogDriver")) : nullptr;
  if (!set) {
    if (handle) dlclose(handle);
    AssignOutcome none;
    none.misses.push_back("the library offers no dialog driver");
    return none;
  }
  // Sessions nest (an assign step run while another's dialog is open): the outer one is put back.
  Session* outer = gSession;
  gSession = session.get();
  set(&Drive);
  machine.RunCommand(0);
  gSession = outer;
  set(outer != nullptr ? &Drive : nullptr);
  dlclose(handle);
  return session->outcome;
}

#endif

}  // namespace

AssignOutcome RunAssignStep(Machine& machine, const Library& library, const AssignChoice& choice,
                            const std::function<void()>& whileOpen) {
  auto session = std::make_shared<Session>();
  session->choice = choice;
  session->whileOpen = whileOpen;
  return Run(machine, library, session);
}

std::string DescribeAssignStep(const AssignChoice& choice, const AssignOutcome& outcome) {
  if (!outcome.shown) {
    std::string line = "assign: no dialog showed";
    for (const std::string& m : outcome.misses) line += "; " + m;
    return line;
  }
  std::string info;
  for (char c : outcome.info) {
    if (c == '\n')
      info += "\\n";
    else if (c != '\r')
      info += c;
  }
  auto shown = [](const std::string& s) { return s.empty() ? std::string("nothing") : Quote(s); };
  std::string line = "assign: dialog " + Quote(info);
  for (const std::string& m : outcome.misses) line += "; " + m;
  line += "; machine " + shown(outcome.machine) + ", note " + shown(outcome.note) + ", velocity " +
          shown(outcome.velocity) + "; ";
  switch (choice.button) {
    case AssignChoice::Button::kOk:
      return line + "OK";
    case AssignChoice::Button::kCancel:
      return line + "Cancel";
    case AssignChoice::Button::kClose:
      return line + "closed";
  }
  return line;
}

}  // namespace khost
