/*
 * Collects the message boxes and dialogs a machine raises while a MessageBoxCapture exists. On
 * Windows a watcher thread finds the process's dialog windows and records and closes them, or
 * hands one with lists to the dialog handler; elsewhere the lines printed to stderr are read back
 * into records. Captures nest by a depth count: only the outermost starts and ends the collecting,
 * and its vector gets the records. ParseMessageBoxLine reads the message box lines that
 * FormatMessageBox writes.
 */
#include "khost/MessageBoxes.h"

#include <cstdio>
#include <mutex>
#include <ostream>

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#else
#include <unistd.h>
#endif

namespace khost {

std::string FormatMessageBox(const MessageBoxRecord& box) {
  std::string text;
  for (char c : box.text) {
    if (c == '\n')
      text += "\\n";
    else if (c != '\r')
      text += c;
  }
  return std::string(box.dialog ? "dialog \"" : "message box \"") + box.caption + "\": " + text;
}

void PrintTo(const MessageBoxRecord& box, std::ostream* os) { *os << FormatMessageBox(box); }

// Accepts only message box lines, so a dialog's line returns false, and box is left untouched
// then. From message box "Seq": a\nb it takes the caption Seq and a text of two lines, a and b.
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

#ifdef _WIN32

std::vector<MessageBoxRecord> gRaised;

std::string WindowText(HWND w) {
  char buf[2048];
  int n = GetWindowTextA(w, buf, sizeof buf);
  return std::string(buf, n > 0 ? n : 0);
}

std::string ClassOf(HWND w) {
  char buf[64];
  int n = GetClassNameA(w, buf, sizeof buf);
  return std::string(buf, n > 0 ? n : 0);
}

struct Children {
  bool hasLists = false;
  std::string text;  // of the first static control that shows any
};

BOOL CALLBACK VisitChild(HWND child, LPARAM param) {
  auto& c = *reinterpret_cast<Children*>(param);
  const std::string cls = ClassOf(child);
  if (lstrcmpiA(cls.c_str(), "ComboBox") == 0 || lstrcmpiA(cls.c_str(), "ListBox") == 0)
    c.hasLists = true;
  if (c.text.empty() && lstrcmpiA(cls.c_str(), "Static") == 0) c.text = WindowText(child);
  return TRUE;
}

BOOL CALLBACK VisitTop(HWND w, LPARAM param) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid == GetCurrentProcessId() && IsWindowVisible(w) && ClassOf(w) == "#32770")
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(w);
  return TRUE;
}

void Press(HWND w, int id) {
  PostMessageA(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(w, id)));
}

// Runs for the life of the process once the first capture starts.
class Watcher {
 public:
  Watcher() : thread_([this] { Run(); }) {}
  ~Watcher() {
    stop_ = true;
    thread_.join();
  }

 private:
  void Run() {
    std::set<HWND> handled;
    while (!stop_) {
      std::vector<HWND> found;
      EnumWindows(VisitTop, reinterpret_cast<LPARAM>(&found));
      // Forgets windows that are gone, as Windows can give their handle to a new one, which would
      // otherwise be taken for handled.
      for (auto it = handled.begin(); it != handled.end();)
        it = IsWindow(*it) ? std::next(it) : handled.erase(it);
      for (HWND w : found)
        if (handled.insert(w).second) Handle(w);
      Sleep(10);
    }
  }

  void Handle(HWND w) {
    Children c;
    EnumChildWindows(w, VisitChild, reinterpret_cast<LPARAM>(&c));
    DialogHandler handler;
    {
      // Copied so that the lock is free while the handler runs; if it were held, SetDialogHandler
      // could not go on before the handler returned.
      std::lock_guard<std::mutex> lock(gMutex);
      handler = gDialogHandler;
    }
    if (c.hasLists && handler) {
      handler(w);
      return;
    }
    MessageBoxRecord box{WindowText(w), c.hasLists ? std::string() : c.text, c.hasLists};
    std::fprintf(stderr, "%s\n", FormatMessageBox(box).c_str());
    std::fflush(stderr);
    {
      // Recorded before the box closes, so the machine's call returns only after this.
      std::lock_guard<std::mutex> lock(gMutex);
      gRaised.push_back(box);
    }
    // Lists mean a choice that no handler made here, so Cancel; a box without an OK button gets
    // Cancel as well.
    Press(w, c.hasLists || !GetDlgItem(w, IDOK) ? IDCANCEL : IDOK);
  }

  // Declared before the thread, so that it is set by the time Run reads it.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void StartCapture() { static Watcher watcher; }

void EndCapture(std::vector<MessageBoxRecord>& into) {
  std::lock_guard<std::mutex> lock(gMutex);
  into.insert(into.end(), gRaised.begin(), gRaised.end());
  gRaised.clear();
}

#else

// While a capture runs, the C library's stderr stream is swapped for one that passes every byte
// straight on to file descriptor 2 and keeps the lines. Nothing is redirected: sanitizer and crash
// reports, which write to the descriptor themselves, are never held back.
std::FILE* gOriginalStderr = nullptr;
std::string gPartial;
std::vector<std::string> gLines;

// Splits what arrives into lines: "a\nb" completes a and leaves b in gPartial for the next call.
// Reports n even if a write failed, so that the stream does not go into its error state.
ssize_t PassOn(void*, const char* buf, size_t n) {
  for (size_t done = 0; done < n;) {
    const ssize_t w = write(2, buf + done, n - done);
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  for (size_t i = 0; i < n; ++i) {
    if (buf[i] != '\n') {
      gPartial += buf[i];
      continue;
    }
    gLines.push_back(gPartial);
    gPartial.clear();
  }
  return static_cast<ssize_t>(n);
}

void StartCapture() {
  cookie_io_functions_t io{nullptr, PassOn, nullptr, nullptr};
  std::FILE* tee = fopencookie(nullptr, "w", io);
  if (!tee) return;
  // Unbuffered, so that each print reaches the descriptor at once; the flush below first sends
  // what the old stream still held, which keeps the order.
  std::setvbuf(tee, nullptr, _IONBF, 0);
  std::fflush(stderr);
  gOriginalStderr = stderr;
  stderr = tee;
}

void EndCapture(std::vector<MessageBoxRecord>& into) {
  if (!gOriginalStderr) return;
  std::FILE* tee = stderr;
  stderr = gOriginalStderr;
  gOriginalStderr = nullptr;
  std::fclose(tee);
  // A last line without a newline counts too; lines that are no message box are dropped here,
  // having been passed on already.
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

MessageBoxCapture::MessageBoxCapture(std::vector<MessageBoxRecord>& into) : into_(into) {
  std::lock_guard<std::mutex> lock(gMutex);
  outermost_ = gDepth++ == 0;
  if (outermost_) StartCapture();
}

MessageBoxCapture::~MessageBoxCapture() {
  std::unique_lock<std::mutex> lock(gMutex);
  --gDepth;
  if (!outermost_) return;
  // EndCapture takes the same mutex on Windows, and a std::mutex must not be locked twice by one
  // thread.
  lock.unlock();
  EndCapture(into_);
}

void SetDialogHandler(DialogHandler handler) {
  std::lock_guard<std::mutex> lock(gMutex);
  gDialogHandler = std::move(handler);
}

}  // namespace khost
