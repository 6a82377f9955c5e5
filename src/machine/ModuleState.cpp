#include "machine/ModuleState.h"

#include <initializer_list>

#include "platform/Platform.h"

std::atomic<mi*> dialogMachine{nullptr};

namespace {

// One thread's buffer. `thread` is 0 while free, and the buffer is written only by the thread named
// there. The owner and its watch change only under `busy`, which a thread takes for a moment to
// claim the buffer, to find out whether its owner has ended or, at the owner's end, to free it.
struct DescribeSlot {
  std::atomic<uintptr_t> thread{0};
  std::atomic<bool> busy{false};
  uintptr_t watch = 0;  // the owner's, from platform::WatchCurrentThread
  char text[kDescribeSize] = {};

  bool TryLock() { return !busy.exchange(true, std::memory_order_acquire); }
  void Unlock() { busy.store(false, std::memory_order_release); }
};

DescribeSlot describeBuffers[kDescribeThreads];

// At a thread's end its buffer is free again. The thread still counts as live meanwhile, so a
// thread looking for an ended owner holds the buffer for a moment at most.
void FreeThreadsBuffer(uintptr_t thread) {
  for (DescribeSlot& slot : describeBuffers) {
    if (slot.thread.load(std::memory_order_relaxed) != thread) continue;
    while (!slot.TryLock()) {
    }
    platform::ForgetThread(slot.watch);
    slot.watch = 0;
    slot.thread.store(0, std::memory_order_release);
    slot.Unlock();
  }
}

}  // namespace

char* DescribeBuffer() {
  const uintptr_t self = platform::CurrentThread();
  // A thread's search starts where its number points, where it most likely took its buffer.
  const int start = static_cast<int>(self % kDescribeThreads);
  for (int i = 0; i < kDescribeThreads; ++i) {
    DescribeSlot& slot = describeBuffers[(start + i) % kDescribeThreads];
    if (slot.thread.load(std::memory_order_acquire) == self) return slot.text;
  }
  // A buffer of its own: a free one, or else one whose owner is known to have ended. No thread but
  // this one puts its number in, so it cannot have got one meanwhile.
  platform::SetThreadEndCall(FreeThreadsBuffer);
  for (const bool freeOnly : {true, false}) {
    for (int i = 0; i < kDescribeThreads; ++i) {
      DescribeSlot& slot = describeBuffers[(start + i) % kDescribeThreads];
      if (freeOnly && slot.thread.load(std::memory_order_relaxed) != 0) continue;
      if (!slot.TryLock()) continue;
      const uintptr_t owner = slot.thread.load(std::memory_order_relaxed);
      if (owner == 0 || (!freeOnly && platform::ThreadEnded(slot.watch))) {
        platform::ForgetThread(slot.watch);
        slot.watch = platform::WatchCurrentThread();
        slot.thread.store(self, std::memory_order_release);
        slot.Unlock();
        return slot.text;
      }
      slot.Unlock();
    }
  }
  return nullptr;
}
