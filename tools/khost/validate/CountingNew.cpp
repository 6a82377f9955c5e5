// The allocation counter of `khost validate`: the global operator new and delete, replaced in the
// program itself, so that it also sees what a machine library loaded into the process allocates.
// Only the thread that asked is counted, and only between begin and end: the host's other threads
// and its own work between machine calls are not the machine's.
//
// Built into the khost program and the validator's tests, never into a library.
#include <cstdlib>
#include <new>

#include "validate/Allocations.h"

namespace {

thread_local bool tCounting = false;
thread_local long tAllocations = 0;

void* Allocate(std::size_t size) {
  if (tCounting) ++tAllocations;
  return std::malloc(size == 0 ? 1 : size);
}

void Begin() {
  tAllocations = 0;
  tCounting = true;
}

long End() {
  tCounting = false;
  return tAllocations;
}

const khost::AllocationCounter kCounter{Begin, End};
[[maybe_unused]] const bool kInstalled = (khost::SetAllocationCounter(&kCounter), true);

}  // namespace

// (Nothing over-aligned is counted: the aligned forms keep the library's own pair.)
void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
