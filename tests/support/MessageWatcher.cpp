#include "support/MessageWatcher.h"

#ifdef _WIN32

#include <windows.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace support {

namespace {

// The id a message box gives the static control that holds its text.
constexpr int kTextId = 0xFFFF;

struct Search {
  DWORD process;
  HWND found;
};

// A message box holds nothing but statics and buttons; a dialog such as the assignment dialog
// holds lists too and is left to the test that drives it.
BOOL CALLBACK FindOtherControl(HWND child, LPARAM param) {
  char name[16] = {};
  GetClassNameA(child, name, sizeof name);
  if (_stricmp(name, "Static") == 0 || _stricmp(name, "Button") == 0) return TRUE;
  *reinterpret_cast<bool*>(param) = true;
  return FALSE;
}

bool IsMessageBox(HWND window) {
  bool other = false;
  EnumChildWindows(window, FindOtherControl, reinterpret_cast<LPARAM>(&other));
  return !other;
}

BOOL CALLBACK FindBox(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != search->process || !IsWindowVisible(window)) return TRUE;
  char name[16] = {};
  // A dialog shows only once it has run its initialisation, so a visible box is complete.
  if (GetClassNameA(window, name, sizeof name) == 0 || std::strcmp(name, "#32770") != 0 ||
      !IsMessageBox(window))
    return TRUE;
  search->found = window;
  return FALSE;
}

struct StaticText {
  std::string text;
};

// Should a system lay the box out without the usual id, the text is the one static with text.
BOOL CALLBACK FindStaticText(HWND child, LPARAM param) {
  char name[16] = {};
  if (GetClassNameA(child, name, sizeof name) == 0 || _stricmp(name, "Static") != 0) return TRUE;
  char text[2048] = {};
  if (GetWindowTextA(child, text, sizeof text) <= 0) return TRUE;
  reinterpret_cast<StaticText*>(param)->text = text;
  return FALSE;
}

struct Buttons {
  bool ok = false;
  bool other = false;
};

BOOL CALLBACK FindButtons(HWND child, LPARAM param) {
  char name[16] = {};
  if (GetClassNameA(child, name, sizeof name) == 0 || _stricmp(name, "Button") != 0 ||
      !IsWindowVisible(child))
    return TRUE;
  auto* buttons = reinterpret_cast<Buttons*>(param);
  (GetDlgCtrlID(child) == IDOK ? buttons->ok : buttons->other) = true;
  return TRUE;
}

// The icon control of a message box; a box without an icon has none, or shows none in it.
constexpr int kIconId = 0x0440;

bool ShowsIcon(HWND box) {
  HWND icon = GetDlgItem(box, kIconId);
  return icon != nullptr && IsWindowVisible(icon) && SendMessageA(icon, STM_GETICON, 0, 0) != 0;
}

std::string TextOf(HWND box) {
  char text[2048] = {};
  if (GetDlgItemTextA(box, kTextId, text, sizeof text) > 0) return text;
  StaticText found;
  EnumChildWindows(box, FindStaticText, reinterpret_cast<LPARAM>(&found));
  return found.text;
}

}  // namespace

struct MessageWatcher::Impl {
  std::atomic<bool> stop{false};
  mutable std::mutex mutex;
  std::vector<ShownMessage> shown;
  std::thread thread;

  void Run() {
    while (!stop.load()) {
      Search search{GetCurrentProcessId(), nullptr};
      EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
      if (search.found == nullptr) {
        Sleep(1);
        continue;
      }
      HWND box = search.found;
      char caption[256] = {};
      GetWindowTextA(box, caption, sizeof caption);
      const bool topmost = (GetWindowLongA(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
      Buttons buttons;
      EnumChildWindows(box, FindButtons, reinterpret_cast<LPARAM>(&buttons));
      const ShownMessage message{caption, TextOf(box), topmost, buttons.ok && !buttons.other,
                                 ShowsIcon(box), GetWindow(box, GW_OWNER) != nullptr};
      {
        std::lock_guard<std::mutex> lock(mutex);
        shown.push_back(message);
      }
      PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
      // The same box must not be read twice: wait until it is gone.
      while (IsWindow(box) && !stop.load()) Sleep(1);
    }
  }
};

MessageWatcher::MessageWatcher() : impl_(new Impl) {
  impl_->thread = std::thread([this] { impl_->Run(); });
}

MessageWatcher::~MessageWatcher() {
  impl_->stop.store(true);
  impl_->thread.join();
}

std::vector<ShownMessage> MessageWatcher::Shown() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->shown;
}

void MessageWatcher::Clear() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->shown.clear();
}

}  // namespace support

#else  // the stand-in platform never blocks; it keeps what it was asked to show

#include "platform/standin/StandIn.h"

namespace support {

struct MessageWatcher::Impl {};

MessageWatcher::MessageWatcher() : impl_(new Impl) { platform::standin::ClearShownMessages(); }

MessageWatcher::~MessageWatcher() = default;

std::vector<ShownMessage> MessageWatcher::Shown() const {
  std::vector<ShownMessage> shown;
  for (int i = 0; i < platform::standin::ShownMessageCount(); ++i) {
    const platform::standin::ShownMessage& m = platform::standin::ShownMessageAt(i);
    shown.push_back(ShownMessage{m.caption, m.text, m.systemModal});
  }
  return shown;
}

void MessageWatcher::Clear() { platform::standin::ClearShownMessages(); }

}  // namespace support

#endif
