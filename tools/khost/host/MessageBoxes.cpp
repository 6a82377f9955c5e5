#include "khost/MessageBoxes.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <ostream>

#ifdef _WIN32
#include <atomic>
#include <set>
#include <thread>

#include "WinAuto.h"
#else
#include <unistd.h>
#endif

namespace khost {

std::string OnOneLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c != '\r')
      out += c;
  }
  return out;
}

std::string FormatMessageBox(const MessageBoxRecord& box) {
  return std::string(box.dialog ? "dialog \"" : "message box \"") + box.caption +
         "\": " + OnOneLine(box.text);
}

void PrintTo(const MessageBoxRecord& box, std::ostream* os) { *os << FormatMessageBox(box); }

bool ParseMessageBoxLine(const std::string& line, MessageBoxRecord& box) {
  static const std::string kStart = "message box \"";
  if (line.compare(0, kStart.size(), kStart) != 0) return false;
  const auto end = line.find("\": ", kStart.size());
  if (end == std::string::npos) return false;
  box.caption = line.substr(kStart.size(), end - kStart.size());
  box.text.clear();
  box.dialog = false;
  for (std::size_t i = end + 3; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'n') {
      box.text += '\n';
      ++i;
    } else {
      box.text += line[i];
    }
  }
  return true;
}

namespace {

std::mutex gMutex;
int gDepth = 0;
DialogHandler gDialogHandler;
BoxHandler gBoxHandler;

BoxHandler CurrentBoxHandler() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gBoxHandler;
}

#ifdef _WIN32

std::vector<MessageBoxRecord> gRaised;

// The machine thread's window: a message sent to it runs a piece of work there, inside whatever
// modal loop (a dialog's, a box's) that thread is waiting in.
constexpr UINT kRunWork = WM_APP + 0x4B;
std::atomic<HWND> gRunner{nullptr};
std::atomic<DWORD> gRunnerThread{0};

LRESULT CALLBACK RunnerProc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  if (message == kRunWork) {
    (*reinterpret_cast<const std::function<void()>*>(lp))();
    return 0;
  }
  return DefWindowProcA(w, message, wp, lp);
}

// Runs for the life of the process once the first capture starts. Each window is worked on a
// thread of its own, so that work which waits for another window cannot hold up the watching.
class Watcher {
 public:
  Watcher() : thread_([this] { Run(); }) {}
  ~Watcher() {
    stop_ = true;
    thread_.join();
    for (Worker& w : workers_) w.thread.join();
  }

 private:
  void Run() {
    std::set<HWND> handled;
    while (!stop_) {
      const std::vector<HWND> found = winauto::VisibleDialogs();
      for (auto it = handled.begin(); it != handled.end();)
        it = IsWindow(*it) ? std::next(it) : handled.erase(it);
      for (HWND w : found)
        if (handled.insert(w).second) Start(w);
      for (auto it = workers_.begin(); it != workers_.end();) {
        if (!it->done->load()) {
          ++it;
          continue;
        }
        it->thread.join();
        it = workers_.erase(it);
      }
      Sleep(10);
    }
  }

  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void Start(HWND w) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::thread([this, w, done] {
                          Handle(w);
                          done->store(true);
                        }),
                        done});
  }

  void Handle(HWND w) {
    const bool dialog = !winauto::IsMessageBox(w);
    DialogHandler handler;
    {
      std::lock_guard<std::mutex> lock(gMutex);
      handler = gDialogHandler;
    }
    if (dialog && handler) {
      handler(w);
      return;
    }
    MessageBoxRecord box{winauto::WindowText(w),
                         dialog ? std::string() : winauto::MessageBoxText(w), dialog};
    std::fprintf(stderr, "%s\n", FormatMessageBox(box).c_str());
    std::fflush(stderr);
    {
      // Recorded before the box closes, so the machine's call returns only after this.
      std::lock_guard<std::mutex> lock(gMutex);
      gRaised.push_back(box);
    }
    const BoxHandler boxHandler = dialog ? BoxHandler() : CurrentBoxHandler();
    if (boxHandler && GetWindowThreadProcessId(w, nullptr) == gRunnerThread.load())
      RunOnMachineThread([&] { boxHandler(box); });
    winauto::PressLater(w, dialog || !GetDlgItem(w, IDOK) ? IDCANCEL : IDOK);
  }

  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<Worker> workers_;  // the watching thread's alone
};

void StartCapture() { static Watcher watcher; }

void EndCapture(std::vector<MessageBoxRecord>& into) {
  std::lock_guard<std::mutex> lock(gMutex);
  into.insert(into.end(), gRaised.begin(), gRaised.end());
  gRaised.clear();
}

#else

// From the first capture on, the C library's stderr stream is one that passes every byte straight
// on to file descriptor 2 and, while a capture runs, keeps the lines. It stays in place: the stream
// is read by every thread that writes to it, which a swap back and forth would race with. Nothing
// is redirected: sanitizer and crash reports, which write to the descriptor themselves, are never
// held back.
bool gTeeInstalled = false;  // under gMutex
std::mutex gLinesMutex;      // the lines, written by whichever thread writes to stderr
std::string gPartial;
std::vector<std::string> gLines;

bool Capturing() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gDepth > 0;
}

ssize_t PassOn(void*, const char* buf, size_t n) {
  for (size_t done = 0; done < n;) {
    const ssize_t w = write(2, buf + done, n - done);
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  if (!Capturing()) return static_cast<ssize_t>(n);
  std::vector<std::string> complete;
  {
    std::lock_guard<std::mutex> lock(gLinesMutex);
    for (size_t i = 0; i < n; ++i) {
      if (buf[i] != '\n') {
        gPartial += buf[i];
        continue;
      }
      gLines.push_back(gPartial);
      complete.push_back(gPartial);
      gPartial.clear();
    }
  }
  // The box is "shown" now: what the host does inside its loop runs here, on the machine's
  // thread, before the machine's call goes on. (Lines it writes come back through here.)
  for (const std::string& line : complete) {
    MessageBoxRecord box;
    if (ParseMessageBoxLine(line, box))
      if (const BoxHandler handler = CurrentBoxHandler()) handler(box);
  }
  return static_cast<ssize_t>(n);
}

// Under gMutex.
void StartCapture() {
  if (gTeeInstalled) return;
  cookie_io_functions_t io{nullptr, PassOn, nullptr, nullptr};
  std::FILE* tee = fopencookie(nullptr, "w", io);
  if (!tee) return;
  std::setvbuf(tee, nullptr, _IONBF, 0);
  std::fflush(stderr);
  stderr = tee;
  gTeeInstalled = true;
}

void EndCapture(std::vector<MessageBoxRecord>& into) {
  std::lock_guard<std::mutex> lock(gLinesMutex);
  if (!gPartial.empty()) gLines.push_back(gPartial);
  gPartial.clear();
  for (const std::string& line : gLines) {
    MessageBoxRecord box;
    if (ParseMessageBoxLine(line, box)) into.push_back(box);
  }
  gLines.clear();
}

#endif

}  // namespace

MessageBoxCapture::MessageBoxCapture(std::vector<MessageBoxRecord>& into, bool on)
    : into_(into), on_(on) {
  if (!on_) return;
  std::lock_guard<std::mutex> lock(gMutex);
  outermost_ = gDepth++ == 0;
  if (outermost_) StartCapture();
}

MessageBoxCapture::~MessageBoxCapture() {
  if (!on_) return;
  std::unique_lock<std::mutex> lock(gMutex);
  --gDepth;
  if (!outermost_) return;
  lock.unlock();
  EndCapture(into_);
}

DialogHandler SetDialogHandler(DialogHandler handler) {
  std::lock_guard<std::mutex> lock(gMutex);
  std::swap(gDialogHandler, handler);
  return handler;
}

void SetBoxHandler(BoxHandler handler) {
  std::lock_guard<std::mutex> lock(gMutex);
  gBoxHandler = std::move(handler);
}

#ifdef _WIN32

void PrepareMachineThread() {
  if (gRunner.load() != nullptr && gRunnerThread.load() == GetCurrentThreadId()) return;
  static ATOM atom = [] {
    WNDCLASSA c{};
    c.lpfnWndProc = RunnerProc;
    c.hInstance = GetModuleHandleA(nullptr);
    c.lpszClassName = "khost machine thread";
    return RegisterClassA(&c);
  }();
  (void)atom;
  HWND w = CreateWindowExA(0, "khost machine thread", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
  gRunnerThread.store(GetCurrentThreadId());
  gRunner.store(w);
}

void RunOnMachineThread(const std::function<void()>& work) {
  HWND runner = gRunner.load();
  if (runner == nullptr || gRunnerThread.load() == GetCurrentThreadId()) {
    work();
    return;
  }
  SendMessageA(runner, kRunWork, 0, reinterpret_cast<LPARAM>(&work));
}

#else

void PrepareMachineThread() {}
void RunOnMachineThread(const std::function<void()>& work) { work(); }

#endif

}  // namespace khost
