/*
 * Places a slim reader/writer lock in the lock's own bytes and takes it in exclusive mode alone.
 * It is not recursive: a thread that holds it must not call Lock again.
 */
#include <windows.h>

#include <new>

#include "platform/ShortLock.h"

namespace platform {

namespace {
SRWLOCK& Of(unsigned char* storage) { return *reinterpret_cast<SRWLOCK*>(storage); }
}  // namespace

static_assert(sizeof(SRWLOCK) <= 64 && alignof(SRWLOCK) <= 8, "the lock must fit its storage");

ShortLock::ShortLock() { InitializeSRWLock(new (storage_) SRWLOCK); }
ShortLock::~ShortLock() = default;  // a slim lock holds nothing to release
bool ShortLock::TryLock() { return TryAcquireSRWLockExclusive(&Of(storage_)) != 0; }
void ShortLock::Lock() { AcquireSRWLockExclusive(&Of(storage_)); }
void ShortLock::Unlock() { ReleaseSRWLockExclusive(&Of(storage_)); }

}  // namespace platform
