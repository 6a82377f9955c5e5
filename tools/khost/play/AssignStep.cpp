#include "play/AssignStep.h"

#include <memory>
#include <mutex>

#include "tessary/DialogDriver.h"
#include "tessary/Tessary.h"

#ifdef _WIN32
#include "WinAuto.h"
#else
#include "NoCase.h"
#endif

namespace khost {
namespace {

const char* ListName(int list) { return list == KT_NOTE_LIST ? "note" : "velocity"; }

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

std::string NoEntry(int list, const std::string& entry) {
  return std::string("no ") + ListName(list) + " entry begins with " + Quote(entry);
}

std::string NoMachine(const std::string& machine) {
  return "no machine " + Quote(machine) + " in the machine box";
}

// The session is shared with the thread that works the dialog, which may outlive the call.
struct Session {
  AssignChoice choice;
  std::function<void()> whileOpen;
  std::mutex mutex;
  AssignOutcome outcome;
};

#ifdef _WIN32

// As the list box searches: the first entry that begins with the text, letter case aside; an
// empty text clears the selection, and a text no entry begins with leaves it as it was.
void Pick(HWND dialog, int list, const std::optional<std::string>& entry, AssignOutcome& out) {
  if (!entry) return;
  const int i = entry->empty() ? -1 : winauto::FindItem(GetDlgItem(dialog, list), *entry, false);
  if (!entry->empty() && i < 0)
    out.misses.push_back(NoEntry(list, *entry));
  else
    winauto::Select(dialog, list, i);
}

// On the message watcher's thread, while the machine's thread waits in the modal dialog.
void Work(HWND dialog, Session& s) {
  AssignOutcome out;
  out.shown = true;
  out.info = winauto::ControlText(dialog, KT_INFO_TEXT);
  if (!s.choice.machine.empty()) {
    const int i = winauto::FindItem(GetDlgItem(dialog, KT_MACHINE_BOX), s.choice.machine, true);
    if (i < 0)
      out.misses.push_back(NoMachine(s.choice.machine));
    else
      winauto::Select(dialog, KT_MACHINE_BOX, i);
  }
  Pick(dialog, KT_NOTE_LIST, s.choice.note, out);
  Pick(dialog, KT_VEL_LIST, s.choice.velocity, out);
  out.machine = winauto::ControlText(dialog, KT_MACHINE_BOX);
  out.note = winauto::SelectedItem(GetDlgItem(dialog, KT_NOTE_LIST));
  out.velocity = winauto::SelectedItem(GetDlgItem(dialog, KT_VEL_LIST));
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.outcome = out;
  }
  if (s.whileOpen) RunOnMachineThread(s.whileOpen);
  if (s.choice.beforePress) s.choice.beforePress();
  switch (s.choice.button) {
    case AssignChoice::Button::kOk:
      winauto::Press(dialog, IDOK);
      break;
    case AssignChoice::Button::kCancel:
      winauto::Press(dialog, IDCANCEL);
      break;
    case AssignChoice::Button::kClose:
      winauto::Close(dialog);
      break;
  }
}

// The sessions in progress, by the thread that runs each: a dialog goes to the latest session of
// the thread that owns it (one opened while another is open is the inner session's; the outer one
// has its worker), so that dialogs of several threads at once are each worked with their own
// choice.
std::mutex gOpenMutex;
std::vector<std::pair<DWORD, std::shared_ptr<Session>>> gOpen;
DialogHandler gOuter;  // the handler before the first session, put back after the last

void WorkByThread(void* window) {
  const DWORD thread = GetWindowThreadProcessId(static_cast<HWND>(window), nullptr);
  std::shared_ptr<Session> session;
  {
    std::lock_guard<std::mutex> lock(gOpenMutex);
    for (const auto& [t, s] : gOpen)
      if (t == thread) session = s;
  }
  if (session)
    Work(static_cast<HWND>(window), *session);
  else
    winauto::Press(static_cast<HWND>(window), IDCANCEL);
}

AssignOutcome Run(Machine& machine, const Library&, const std::shared_ptr<Session>& session) {
  PrepareMachineThread();
  {
    std::lock_guard<std::mutex> lock(gOpenMutex);
    if (gOpen.empty()) gOuter = SetDialogHandler(&WorkByThread);
    gOpen.emplace_back(GetCurrentThreadId(), session);
  }
  machine.RunCommand(tessary::kAssignCommand);
  {
    std::lock_guard<std::mutex> lock(gOpenMutex);
    for (auto i = gOpen.begin(); i != gOpen.end(); ++i)
      if (i->second == session) {
        gOpen.erase(i);
        break;
      }
    if (gOpen.empty()) SetDialogHandler(std::move(gOuter));
  }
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
  const int i = entry->empty() ? -1 : Find(d, list, *entry, false);
  if (!entry->empty() && i < 0)
    out.misses.push_back(NoEntry(list, *entry));
  else
    d->Select(d, list, i);
}

// The stand-in calls the drive function without a context of ours, on the thread that runs the
// command: that thread's session in progress. The driver stays set while any thread runs one.
thread_local Session* tSession = nullptr;
std::mutex gDriverMutex;
int gSessions = 0;

void Drive(KtDialogDriver* d) {
  Session& s = *tSession;
  AssignOutcome& out = s.outcome;
  out.shown = true;
  out.info = d->InfoText(d);
  if (!s.choice.machine.empty()) {
    const int i = Find(d, KT_MACHINE_BOX, s.choice.machine, true);
    if (i < 0)
      out.misses.push_back(NoMachine(s.choice.machine));
    else
      d->Select(d, KT_MACHINE_BOX, i);
  }
  Pick(d, KT_NOTE_LIST, s.choice.note, out);
  Pick(d, KT_VEL_LIST, s.choice.velocity, out);
  out.machine = Selected(d, KT_MACHINE_BOX);
  out.note = Selected(d, KT_NOTE_LIST);
  out.velocity = Selected(d, KT_VEL_LIST);
  if (s.whileOpen) s.whileOpen();
  if (s.choice.beforePress) s.choice.beforePress();
  if (s.choice.button == AssignChoice::Button::kOk) d->Ok(d);
  if (s.choice.button == AssignChoice::Button::kCancel) d->Cancel(d);
  // Close: returning without either is closing the window.
}

AssignOutcome Run(Machine& machine, const Library& library,
                  const std::shared_ptr<Session>& session) {
  auto set = reinterpret_cast<KtSetDialogDriverFunction>(library.Symbol(tessary::kSetDialogDriver));
  if (!set) {
    AssignOutcome none;
    none.misses.push_back("the library offers no dialog driver");
    return none;
  }
  // Sessions nest (an assign step run while another's dialog is open): the outer one is put back.
  Session* outer = tSession;
  tSession = session.get();
  {
    std::lock_guard<std::mutex> lock(gDriverMutex);
    if (gSessions++ == 0) set(&Drive);
  }
  machine.RunCommand(tessary::kAssignCommand);
  tSession = outer;
  {
    std::lock_guard<std::mutex> lock(gDriverMutex);
    if (--gSessions == 0) set(nullptr);
  }
  return session->outcome;
}

#endif

}  // namespace

AssignChoice AssignChoice::Pressing(std::string machine, std::string note, std::string velocity,
                                    bool ok) {
  AssignChoice c;
  c.machine = std::move(machine);
  c.note = std::move(note);
  c.velocity = std::move(velocity);
  c.button = ok ? Button::kOk : Button::kCancel;
  return c;
}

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
  auto shown = [](const std::string& s) { return s.empty() ? std::string("nothing") : Quote(s); };
  std::string line = "assign: dialog " + Quote(OnOneLine(outcome.info));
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
