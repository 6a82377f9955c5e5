#include "support/MessageWatcher.h"

#ifdef _WIN32

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "WinAuto.h"

namespace support {

namespace {

// The first message box of this process; a dialog such as the assignment dialog holds lists too
// and is left to the test that drives it. A dialog shows only once it has run its initialisation,
// so a visible box is complete.
HWND FindBox() {
  for (HWND window : winauto::VisibleDialogs())
    if (winauto::IsMessageBox(window)) return window;
  return nullptr;
}

}  // namespace

struct MessageWatcher::Impl {
  std::atomic<bool> stop{false};
  mutable std::mutex mutex;
  std::vector<ShownMessage> shown;
  std::thread thread;

  void Run() {
    while (!stop.load()) {
      HWND box = FindBox();
      if (box == nullptr) {
        Sleep(1);
        continue;
      }
      const bool topmost = (GetWindowLongA(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
      const std::vector<int> buttons = winauto::VisibleButtons(box);
      const bool okOnly = !buttons.empty() && std::count(buttons.begin(), buttons.end(), IDOK) ==
                                                  static_cast<std::ptrdiff_t>(buttons.size());
      const ShownMessage message{
          winauto::WindowText(box), winauto::MessageBoxText(box),       topmost, okOnly,
          winauto::ShowsIcon(box),  GetWindow(box, GW_OWNER) != nullptr};
      {
        std::lock_guard<std::mutex> lock(mutex);
        shown.push_back(message);
      }
      winauto::PressLater(box, IDOK);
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
