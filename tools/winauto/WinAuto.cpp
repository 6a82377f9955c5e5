/*
 * Finds windows by enumeration: a callback tests one window at a time and writes its result
 * through the LPARAM, which points at a local of the function that started the enumeration.
 * Returning TRUE goes on to the next window and FALSE ends the search at the first match. Reading
 * and choosing list entries goes through a table of message numbers picked by the control's class,
 * so combo boxes and list boxes share one path. Most calls send messages and so wait until the
 * window's thread answers.
 */
#include "WinAuto.h"

#include <cstring>

namespace winauto {
namespace {

bool OfThisProcess(HWND window) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  return process == GetCurrentProcessId() && IsWindowVisible(window);
}

BOOL CALLBACK CollectDialog(HWND window, LPARAM param) {
  if (OfThisProcess(window) && ClassOf(window) == "#32770")
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
  return TRUE;
}

// Borrows the caller's title, which outlives the search because EnumWindows returns only when the
// enumeration is over.
struct TitleSearch {
  const std::string* title;
  HWND found;
};

BOOL CALLBACK FindTitled(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<TitleSearch*>(param);
  // The process test comes first, so titles of other processes' windows are never read.
  if (!OfThisProcess(window) || WindowText(window) != *search->title) return TRUE;
  search->found = window;
  return FALSE;
}

// One child of another class settles the answer, so the search stops there. A window with no
// children leaves the flag false and counts as a message box.
BOOL CALLBACK FindOtherControl(HWND child, LPARAM param) {
  const std::string name = ClassOf(child);
  if (lstrcmpiA(name.c_str(), "Static") == 0 || lstrcmpiA(name.c_str(), "Button") == 0) return TRUE;
  *reinterpret_cast<bool*>(param) = true;
  return FALSE;
}

BOOL CALLBACK FindStaticText(HWND child, LPARAM param) {
  if (lstrcmpiA(ClassOf(child).c_str(), "Static") != 0) return TRUE;
  std::string text = WindowText(child);
  if (text.empty()) return TRUE;
  *reinterpret_cast<std::string*>(param) = std::move(text);
  return FALSE;
}

// The style's type bits are masked out before the comparison, since other style bits may be set
// beside SS_ICON. A static of that type with no icon set does not count.
BOOL CALLBACK FindIcon(HWND child, LPARAM param) {
  if (lstrcmpiA(ClassOf(child).c_str(), "Static") != 0 || !IsWindowVisible(child) ||
      (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON ||
      SendMessageA(child, STM_GETICON, 0, 0) == 0)
    return TRUE;
  *reinterpret_cast<bool*>(param) = true;
  return FALSE;
}

// Check boxes, radio buttons and group boxes are of class Button too, so their ids are included.
BOOL CALLBACK CollectButton(HWND child, LPARAM param) {
  if (lstrcmpiA(ClassOf(child).c_str(), "Button") == 0 && IsWindowVisible(child))
    reinterpret_cast<std::vector<int>*>(param)->push_back(GetDlgCtrlID(child));
  return TRUE;
}

// The id a message box gives the static control that holds its text.
constexpr int kMessageTextId = 0xFFFF;

// The messages of the two kinds of list.
struct ListMessages {
  UINT count, length, text, selection, select, find, findExact;
};
// The values must follow the field order of ListMessages.
constexpr ListMessages kCombo{CB_GETCOUNT,  CB_GETLBTEXTLEN, CB_GETLBTEXT,      CB_GETCURSEL,
                              CB_SETCURSEL, CB_FINDSTRING,   CB_FINDSTRINGEXACT};
constexpr ListMessages kList{LB_GETCOUNT,  LB_GETTEXTLEN, LB_GETTEXT,        LB_GETCURSEL,
                             LB_SETCURSEL, LB_FINDSTRING, LB_FINDSTRINGEXACT};

bool IsCombo(HWND control) { return lstrcmpiA(ClassOf(control).c_str(), "ComboBox") == 0; }
// Any class but ComboBox gets the list box messages, so callers must pass one of the two kinds.
const ListMessages& MessagesOf(HWND control) { return IsCombo(control) ? kCombo : kList; }

std::string Item(HWND control, int index) {
  const ListMessages& m = MessagesOf(control);
  const LRESULT length = SendMessageA(control, m.length, static_cast<WPARAM>(index), 0);
  if (length < 0) return "";
  // The reported length leaves out the terminating null: 5 characters need 6 bytes. The resize
  // below then drops the null and any surplus.
  std::string item(static_cast<std::size_t>(length) + 1, '\0');
  SendMessageA(control, m.text, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item[0]));
  item.resize(std::strlen(item.c_str()));
  return item;
}

}  // namespace

std::vector<HWND> VisibleDialogs() {
  std::vector<HWND> found;
  EnumWindows(CollectDialog, reinterpret_cast<LPARAM>(&found));
  return found;
}

HWND FindWindowTitled(const std::string& title) {
  TitleSearch search{&title, nullptr};
  EnumWindows(FindTitled, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND WaitForWindow(const std::string& title, int milliseconds) {
  // The clock, not the polls: Sleep(1) lasts a timer tick, up to 15.6 ms on Windows (a millisecond
  // under Wine). Unsigned differences of GetTickCount stay right across its wrap after 49 days.
  const DWORD limit = milliseconds > 0 ? static_cast<DWORD>(milliseconds) : 0;
  const DWORD start = GetTickCount();
  for (;;) {
    if (HWND found = FindWindowTitled(title)) return found;
    // Tested after the search, so a limit of 0 still looks once. With start 0xFFFFFFF0 and a count
    // now of 0x10, the difference is 32 ms.
    if (GetTickCount() - start >= limit) return nullptr;
    Sleep(1);
  }
}

bool IsMessageBox(HWND dialog) {
  bool other = false;
  EnumChildWindows(dialog, FindOtherControl, reinterpret_cast<LPARAM>(&other));
  return !other;
}

// Text beyond 2047 characters is cut off.
std::string WindowText(HWND window) {
  char buf[2048];
  const int n = GetWindowTextA(window, buf, sizeof buf);
  return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string ClassOf(HWND window) {
  char buf[64];
  const int n = GetClassNameA(window, buf, sizeof buf);
  return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string ControlText(HWND dialog, int id) {
  char buf[2048] = {};
  // The buffer starts zeroed, so a missing control gives an empty string.
  GetDlgItemTextA(dialog, id, buf, sizeof buf);
  return buf;
}

std::string MessageBoxText(HWND box) {
  std::string text = ControlText(box, kMessageTextId);
  if (text.empty()) EnumChildWindows(box, FindStaticText, reinterpret_cast<LPARAM>(&text));
  return text;
}

bool ShowsIcon(HWND box) {
  bool shown = false;
  EnumChildWindows(box, FindIcon, reinterpret_cast<LPARAM>(&shown));
  return shown;
}

std::vector<int> VisibleButtons(HWND window) {
  std::vector<int> ids;
  EnumChildWindows(window, CollectButton, reinterpret_cast<LPARAM>(&ids));
  return ids;
}

std::vector<std::string> Items(HWND control) {
  std::vector<std::string> items;
  // An error gives -1, so the loop does not run and the list is empty.
  const int n = static_cast<int>(SendMessageA(control, MessagesOf(control).count, 0, 0));
  for (int i = 0; i < n; ++i) items.push_back(Item(control, i));
  return items;
}

int Selection(HWND control) {
  const LRESULT i = SendMessageA(control, MessagesOf(control).selection, 0, 0);
  return i < 0 ? -1 : static_cast<int>(i);
}

std::string SelectedItem(HWND control) {
  const int i = Selection(control);
  return i < 0 ? "" : Item(control, i);
}

int FindItem(HWND control, const std::string& text, bool whole) {
  const ListMessages& m = MessagesOf(control);
  // Starting at -1 searches from the first entry.
  const LRESULT i = SendMessageA(control, whole ? m.findExact : m.find, static_cast<WPARAM>(-1),
                                 reinterpret_cast<LPARAM>(text.c_str()));
  return i < 0 ? -1 : static_cast<int>(i);
}

void Select(HWND dialog, int id, int index) {
  HWND control = GetDlgItem(dialog, id);
  SendMessageA(control, MessagesOf(control).select, static_cast<WPARAM>(index), 0);
  // Setting the selection by message sends no CBN_SELCHANGE, so without this the dialog would not
  // react to the choice.
  if (IsCombo(control))
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(control));
}

void Press(HWND window, int id) {
  SendMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

void PressLater(HWND window, int id) {
  PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

// Returns once the message is handled; the window may still decline to close.
void Close(HWND window) { SendMessageA(window, WM_CLOSE, 0, 0); }

}  // namespace winauto
