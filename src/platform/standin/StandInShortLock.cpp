/*
 * Keeps a std::mutex inside the lock's own bytes: the constructor builds it there, the lock calls
 * reach it through Of, and the destructor ends it by hand.
 */
#include <mutex>
#include <new>

#include "platform/ShortLock.h"

namespace platform {

namespace {
std::mutex& Of(unsigned char* storage) {
  return *std::launder(reinterpret_cast<std::mutex*>(storage));
}
}  // namespace

static_assert(sizeof(std::mutex) <= 64 && alignof(std::mutex) <= 8,
              "the lock must fit its storage");

ShortLock::ShortLock() { new (storage_) std::mutex; }
ShortLock::~ShortLock() { Of(storage_).~mutex(); }
bool ShortLock::TryLock() { return Of(storage_).try_lock(); }
void ShortLock::Lock() { Of(storage_).lock(); }
void ShortLock::Unlock() { Of(storage_).unlock(); }

}  // namespace platform
