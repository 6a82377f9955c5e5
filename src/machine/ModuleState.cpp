#include "machine/ModuleState.h"

#include "platform/Platform.h"

std::atomic<mi*> dialogMachine{nullptr};

namespace {

// One thread's buffer. `thread` is 0 while free; the buffer is written only by the thread named
// there, so two threads' texts never meet.
struct DescribeSlot {
  std::atomic<uintptr_t> thread{0};
  std::atomic<uint32_t> lastUse{0};
  char text[kDescribeSize] = {};
};

DescribeSlot describeBuffers[kDescribeThreads];
std::atomic<uint32_t> describeClock{0};

}  // namespace

char* DescribeBuffer() {
  const uintptr_t self = platform::CurrentThread();
  const uint32_t now = describeClock.fetch_add(1, std::memory_order_relaxed) + 1;
  // A thread's search starts where its number points, where it most likely took its buffer.
  const int start = static_cast<int>(self % kDescribeThreads);
  for (;;) {
    DescribeSlot* chosen = nullptr;
    uintptr_t holder = 0;
    for (int i = 0; i < kDescribeThreads; ++i) {
      DescribeSlot& slot = describeBuffers[(start + i) % kDescribeThreads];
      const uintptr_t thread = slot.thread.load(std::memory_order_acquire);
      if (thread == self) {
        slot.lastUse.store(now, std::memory_order_relaxed);
        return slot.text;
      }
      // The first free buffer, or else the one described into the longest time ago.
      if (chosen != nullptr && holder == 0) continue;
      if (thread == 0 || chosen == nullptr ||
          static_cast<int32_t>(chosen->lastUse.load(std::memory_order_relaxed) -
                               slot.lastUse.load(std::memory_order_relaxed)) > 0) {
        chosen = &slot;
        holder = thread;
      }
    }
    if (chosen->thread.compare_exchange_strong(holder, self, std::memory_order_acq_rel)) {
      chosen->lastUse.store(now, std::memory_order_relaxed);
      return chosen->text;
    }
  }
}
