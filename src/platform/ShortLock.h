// A lock held only for copying a few hundred bytes and never across a call out of the machine, so
// no thread can meet it held further down its own stack. The audio side only ever tries it and
// never waits; the UI side waits at most the length of a copy (a blocking wait, no spinning).
#pragma once

#include <cstddef>

namespace platform {

class ShortLock {
 public:
  ShortLock();
  ~ShortLock();
  ShortLock(const ShortLock&) = delete;
  ShortLock& operator=(const ShortLock&) = delete;

  bool TryLock();
  void Lock();
  void Unlock();

 private:
  // The platform's own lock lives here: Win32's slim reader/writer lock (which needs no
  // allocation, where a pthread mutex of the Windows runtime allocates on first use), or a
  // std::mutex natively.
  alignas(8) unsigned char storage_[64];
};

}  // namespace platform
