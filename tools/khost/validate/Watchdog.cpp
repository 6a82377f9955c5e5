#include "validate/Watchdog.h"

#include <cstdio>
#include <cstdlib>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace khost::validate {
namespace {

long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Fixed storage: read from the watchdog's thread and from a crash handler.
char gContext[256] = "";
void (*gStuckNote)(const char*) = nullptr;
std::chrono::milliseconds gLimit = Watchdog::kLimit;

void ReportAndAbort(const char* what) {
  if (gStuckNote != nullptr) gStuckNote(what);
  std::fprintf(stderr, "khost validate: no return within %.1f s from %s (%s)\n",
               static_cast<double>(gLimit.count()) / 1000.0, what ? what : "a machine call",
               gContext);
  std::fflush(stderr);
  std::abort();
}

}  // namespace

Watchdog::Watchdog(std::chrono::milliseconds limit, Handler handler)
    : limit_(limit), handler_(handler), thread_([this] { Run(); }) {}

Watchdog::~Watchdog() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Watchdog::Enter(const char* what) {
  if (depth_++ > 0) return;
  what_.store(what);
  since_.store(NowMs());
}

void Watchdog::Leave() {
  if (--depth_ > 0) return;
  since_.store(-1);
}

void Watchdog::Run() {
  // Polls a few times a second: the bound is coarse on purpose, it only has to tell a hang from a
  // slow call.
  const auto poll = std::chrono::milliseconds(limit_.count() < 400 ? limit_.count() / 4 + 1 : 100);
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    wake_.wait_for(lock, poll);
    const long long since = since_.load();
    if (!stop_ && since >= 0 && NowMs() - since > limit_.count()) {
      const char* what = what_.load();
      since_.store(-1);  // one report per stuck call
      lock.unlock();
      handler_(what);
      lock.lock();
    }
  }
}

Watchdog& ProcessWatchdog() {
#ifdef _WIN32
  static Watchdog dog(gLimit, ReportAndAbort);
  return dog;
#else
  // A fork copies this object but not its thread: a child makes its own and never destroys the
  // copy (it ends with _exit).
  static Watchdog* dog = nullptr;
  static pid_t owner = 0;
  if (dog == nullptr || owner != getpid()) {
    dog = new Watchdog(gLimit, ReportAndAbort);
    owner = getpid();
  }
  return *dog;
#endif
}

void SetCallLimit(std::chrono::milliseconds limit) { gLimit = limit; }
std::chrono::milliseconds CallLimit() { return gLimit; }

void SetStuckNote(void (*note)(const char* what)) { gStuckNote = note; }

void SetRunContext(const std::string& context) {
  std::snprintf(gContext, sizeof gContext, "%s", context.c_str());
}

const char* RunContext() { return gContext; }

}  // namespace khost::validate
