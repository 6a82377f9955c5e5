// Native builds have no windows: a message box becomes one line on standard error, so that a host
// (or a test) can read exactly what the user would have been shown, and nothing ever blocks.
#include <pthread.h>

#include <atomic>
#include <cstdio>

#include "platform/Platform.h"
#include "platform/standin/StandIn.h"

namespace platform {

namespace standin {
namespace {

// Fixed storage: a message can be raised from the tick, where nothing may be allocated.
constexpr int kKept = 32;
ShownMessage shown[kKept];
int shownTotal = 0;
std::atomic<MessageLoop> messageLoop{nullptr};
std::atomic<void*> messageLoopContext{nullptr};

void Copy(char* to, size_t size, const char* from) {
  std::snprintf(to, size, "%s", from != nullptr ? from : "");
}

}  // namespace

int ShownMessageCount() { return shownTotal < kKept ? shownTotal : kKept; }

const ShownMessage& ShownMessageAt(int index) {
  const int first = shownTotal < kKept ? 0 : shownTotal - kKept;
  return shown[(first + index) % kKept];
}

void ClearShownMessages() { shownTotal = 0; }

void SetMessageLoop(MessageLoop loop, void* context) {
  messageLoopContext.store(context);
  messageLoop.store(loop);
}

}  // namespace standin

void ShowMessage(const char* caption, const char* text, bool systemModal) {
  standin::ShownMessage& slot = standin::shown[standin::shownTotal % standin::kKept];
  standin::Copy(slot.caption, sizeof slot.caption, caption);
  standin::Copy(slot.text, sizeof slot.text, text);
  slot.systemModal = systemModal;
  ++standin::shownTotal;
  std::fprintf(stderr, "message box \"%s\": ", caption != nullptr ? caption : "");
  for (const char* c = text; c != nullptr && *c != '\0'; ++c) {
    if (*c == '\n')
      std::fputs("\\n", stderr);
    else
      std::fputc(*c, stderr);
  }
  std::fputc('\n', stderr);
  std::fflush(stderr);
  if (const standin::MessageLoop loop = standin::messageLoop.load())
    loop(standin::messageLoopContext.load());
}

void DebugOutput(const char* /*text*/) {}

namespace {

// Threads are numbered in the order they first ask, and no number is given twice, so a number
// names one thread for the life of the process. The live ones are listed in fixed room; a thread
// that finds none makes every end unknown from then on.
constexpr int kListedThreads = 1024;
std::atomic<uintptr_t> liveThreads[kListedThreads] = {};
std::atomic<uintptr_t> lastThread{0};
std::atomic<bool> unlisted{false};
std::atomic<bool> endNotices{true};
std::atomic<ThreadEndCall> threadEndCall{nullptr};

// A thread's number lives under a POSIX key rather than in a thread_local: the library is
// loaded with dlopen, and a thread_local there is a block of dynamic TLS, which LeakSanitizer's
// thread walk (GCC 12 with glibc 2.36) misreads and crashes on now and then at exit. The key's
// destructor is the thread's end notice; it runs while the thread still counts as live, as a
// thread-detach notice does.
void ThreadEnds(void* value) {
  const uintptr_t number = reinterpret_cast<uintptr_t>(value);
  const ThreadEndCall call = threadEndCall.load();
  if (call != nullptr && endNotices.load()) call(number);
  for (std::atomic<uintptr_t>& live : liveThreads) {
    uintptr_t mine = number;
    if (live.compare_exchange_strong(mine, 0)) break;
  }
}

class ThreadKey {
 public:
  ThreadKey() { made_ = pthread_key_create(&key_, ThreadEnds) == 0; }
  // Unloaded with threads still alive, the library must leave them no destructor to call.
  ~ThreadKey() {
    if (made_) pthread_key_delete(key_);
  }
  ThreadKey(const ThreadKey&) = delete;
  ThreadKey& operator=(const ThreadKey&) = delete;

  // The calling thread's number, given (and listed among the live) at its first ask.
  uintptr_t Number() const {
    if (!made_) return 0;
    if (void* value = pthread_getspecific(key_)) return reinterpret_cast<uintptr_t>(value);
    const uintptr_t number = lastThread.fetch_add(1) + 1;
    bool listed = false;
    for (int i = 0; i < kListedThreads && !listed; ++i) {
      uintptr_t free = 0;
      listed = liveThreads[i].compare_exchange_strong(free, number);
    }
    if (!listed) unlisted.store(true);
    pthread_setspecific(key_, reinterpret_cast<void*>(number));
    return number;
  }

 private:
  pthread_key_t key_{};
  bool made_ = false;
};
const ThreadKey threadKey;

}  // namespace

void standin::SetThreadEndNotices(bool on) { endNotices.store(on); }

uintptr_t CurrentThread() { return threadKey.Number(); }

uintptr_t WatchCurrentThread() { return threadKey.Number(); }

bool ThreadEnded(uintptr_t watch) {
  if (watch == 0 || watch > lastThread.load() || unlisted.load()) return false;
  for (const std::atomic<uintptr_t>& live : liveThreads)
    if (live.load() == watch) return false;
  return true;
}

void ForgetThread(uintptr_t) {}

void SetThreadEndCall(ThreadEndCall call) { threadEndCall.store(call); }

}  // namespace platform
