// The dialog changes the two target records on its own thread while the host may be ticking or
// working this machine. The gate makes a change appear as a whole: while it is closed the tick
// and work paths leave the records alone, and the dialog closes it only once no such path is
// inside. No lock and no allocation on the audio side: two atomic operations per use.
#pragma once

#include <atomic>
#include <thread>

class TargetGate {
 public:
  // Tick, work and MIDI paths: true when the records may be read now; pair with Leave().
  bool TryEnter() {
    if (changing_.load()) return false;
    users_.fetch_add(1);
    if (changing_.load()) {
      users_.fetch_sub(1);
      return false;
    }
    return true;
  }
  void Leave() { users_.fetch_sub(1); }

  // Dialog thread: waits for the audio side to step out, then holds it out until Open().
  void Close() {
    changing_.store(true);
    while (users_.load() != 0) std::this_thread::yield();
  }
  void Open() { changing_.store(false); }

 private:
  std::atomic<bool> changing_{false};
  std::atomic<int> users_{0};
};

// Scope helper for the audio side.
class TargetGateEntry {
 public:
  explicit TargetGateEntry(TargetGate& gate) : gate_(gate), entered_(gate.TryEnter()) {}
  ~TargetGateEntry() {
    if (entered_) gate_.Leave();
  }
  TargetGateEntry(const TargetGateEntry&) = delete;
  TargetGateEntry& operator=(const TargetGateEntry&) = delete;
  explicit operator bool() const { return entered_; }

 private:
  TargetGate& gate_;
  bool entered_;
};
