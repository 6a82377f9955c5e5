// A bound on every machine call the battery makes: a thread that watches the call in progress and,
// when one has not returned within the limit, hands what was called to its handler. The default
// handler prints it with the context (the seed) and aborts: a hang is reported, never waited out.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace khost::validate {

class Watchdog {
 public:
  // Called on the watchdog's thread with the text of the call in progress.
  using Handler = void (*)(const char* what);

  Watchdog(std::chrono::milliseconds limit, Handler handler);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // The calling thread is in a call; `what` must stay valid until Leave. Scopes nest: the
  // outermost one is timed and named.
  void Enter(const char* what);
  void Leave();
  // From the next poll on; a call in progress is timed from its Enter all the same.
  void SetLimit(std::chrono::milliseconds limit);

 private:
  void Run();

  std::atomic<long long> limitMs_;
  const Handler handler_;
  std::atomic<long long> since_{-1};  // steady-clock milliseconds at the outermost Enter
  std::atomic<const char*> what_{nullptr};
  int depth_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

// The limit of this process's watchdog and of those made from now on (a child process makes its
// own); khost::kDefaultCallLimit until set. Shrinking a stuck sequence uses a shorter one, so that
// each run that reproduces it ends sooner.
void SetCallLimit(std::chrono::milliseconds limit);
std::chrono::milliseconds CallLimit();

// Sets a limit for its lifetime, then the one before.
class CallLimitScope {
 public:
  explicit CallLimitScope(std::chrono::milliseconds limit) : before_(CallLimit()) {
    SetCallLimit(limit);
  }
  ~CallLimitScope() { SetCallLimit(before_); }
  CallLimitScope(const CallLimitScope&) = delete;
  CallLimitScope& operator=(const CallLimitScope&) = delete;

 private:
  const std::chrono::milliseconds before_;
};

// This process's watchdog, with the call limit and the default handler; made on first use, and made
// again in a child process that a fork left without the thread.
Watchdog& ProcessWatchdog();

// Called by the process watchdog's handler before its report, with what was stuck; a child process
// uses it to tell its parent.
void SetStuckNote(void (*note)(const char* what));

// Printed with a report of a stuck call, e.g. "seed 7"; also by a crash report on Windows.
void SetRunContext(const std::string& context);
const char* RunContext();

// Marks a machine call in progress on the process's watchdog.
class CallScope {
 public:
  explicit CallScope(const char* what) : dog_(ProcessWatchdog()) { dog_.Enter(what); }
  CallScope(Watchdog& dog, const char* what) : dog_(dog) { dog_.Enter(what); }
  ~CallScope() { dog_.Leave(); }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  Watchdog& dog_;
};

}  // namespace khost::validate
