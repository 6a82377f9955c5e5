#include "validate/world/Dialog.h"

#include "tessary/Tessary.h"

#ifdef _WIN32
#include <windows.h>

#include <future>
#include <thread>
#endif

namespace khost::validate {

bool DialogAvailable(const ValidateSubject& subject) {
#ifdef _WIN32
  (void)subject;
  return true;
#else
  return !subject.path.empty() || subject.library->Symbol(tessary::kSetDialogDriver) != nullptr;
#endif
}

std::vector<std::string> AssignThroughDialog(Machine& machine, const Library& library,
                                             const AssignChoice& choice) {
  const AssignOutcome outcome = RunAssignStep(machine, library, choice);
  std::vector<std::string> problems;
  if (!outcome.shown) problems.push_back("the Assign command opened no dialog");
  const std::pair<const char*, const std::string*> texts[] = {
      {"the info text", &outcome.info},
      {"the machine box", &outcome.machine},
      {"the note entry", &outcome.note},
      {"the velocity entry", &outcome.velocity}};
  for (const auto& [what, text] : texts)
    if (text->size() >= tessary::kDialogTextSize)
      problems.push_back(std::string(what) + " shows " + std::to_string(text->size()) +
                         " characters, more than its " + std::to_string(tessary::kDialogTextSize) +
                         "-byte buffer holds");
  return problems;
}

#ifdef _WIN32

struct SharedOwner::Window {
  HWND window = nullptr;
  DWORD thread = 0;
  std::thread pump;
};

SharedOwner::SharedOwner() : window_(std::make_unique<Window>()) {
  std::promise<HWND> created;
  std::future<HWND> window = created.get_future();
  window_->pump = std::thread([this, &created] {
    window_->thread = GetCurrentThreadId();
    HWND w = CreateWindowExA(0, "STATIC", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 50,
                             nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    created.set_value(w);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    if (w != nullptr) DestroyWindow(w);
  });
  window_->window = window.get();
}

SharedOwner::~SharedOwner() {
  PostThreadMessageA(window_->thread, WM_QUIT, 0, 0);
  window_->pump.join();
}

void SharedOwner::Front() {
  if (window_->window != nullptr) SetForegroundWindow(window_->window);
}

#else

struct SharedOwner::Window {};
SharedOwner::SharedOwner() = default;
SharedOwner::~SharedOwner() = default;
void SharedOwner::Front() {}

#endif

}  // namespace khost::validate
