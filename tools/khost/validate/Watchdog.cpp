#include "validate/Watchdog.h"

#include <cstdio>
#include <cstdlib>

#include "khost/Validate.h"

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
// (Read by the handler on the watchdog's thread.)
std::atomic<long long> gLimitMs{kDefaultCallLimit.count()};
Watchdog* gProcessDog = nullptr;  // once made in this process

void ReportAndAbort(const char* what) {
  if (gStuckNote != nullptr) gStuckNote(what);
  std::fprintf(stderr, "khost validate: no return within %.1f s from %s (%s)\n",
               static_cast<double>(gLimitMs.load()) / 1000.0, what ? what : "a machine call",
               gContext);
  std::fflush(stderr);
  std::abort();
}

}  // namespace

Watchdog::Watchdog(std::chrono::milliseconds limit, Handler handler)
    : limitMs_(limit.count()), handler_(handler), thread_([this] { Run(); }) {}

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

void Watchdog::SetLimit(std::chrono::milliseconds limit) { limitMs_.store(limit.count()); }

void Watchdog::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    // Polls a few times a second: the bound is coarse on purpose, it only has to tell a hang from
    // a slow call.
    const long long limit = limitMs_.load();
    wake_.wait_for(lock, std::chrono::milliseconds(limit < 400 ? limit / 4 + 1 : 100));
    const long long since = since_.load();
    if (!stop_ && since >= 0 && NowMs() - since > limitMs_.load()) {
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
  static Watchdog dog(CallLimit(), ReportAndAbort);
  gProcessDog = &dog;
  return dog;
#else
  // A fork copies this object but not its thread: a child makes its own and never destroys the
  // copy (it ends with _exit).
  static Watchdog* dog = nullptr;
  static pid_t owner = 0;
  if (dog == nullptr || owner != getpid()) {
    dog = new Watchdog(CallLimit(), ReportAndAbort);
    owner = getpid();
    gProcessDog = dog;
  }
  return *dog;
#endif
}

void SetCallLimit(std::chrono::milliseconds limit) {
  gLimitMs.store(limit.count());
  // (A child's copy of the pointer names its parent's, which it replaces before any call.)
  if (gProcessDog != nullptr) gProcessDog->SetLimit(limit);
}
std::chrono::milliseconds CallLimit() { return std::chrono::milliseconds(gLimitMs.load()); }

void SetStuckNote(void (*note)(const char* what)) { gStuckNote = note; }

void SetRunContext(const std::string& context) {
  std::snprintf(gContext, sizeof gContext, "%s", context.c_str());
}

const char* RunContext() { return gContext; }

}  // namespace khost::validate
