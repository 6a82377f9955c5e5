// The counter: the global operator new and delete, replaced in the program itself, so that it also
// sees what a machine library loaded into the process allocates. Only the thread that asked is
// counted, and only between Begin and End: a host's other threads and its own work between machine
// calls are not the machine's.
#include "validate/CountingNew.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool tCounting = false;
thread_local bool tMachines = true;
thread_local long tAllocations = 0;
thread_local long tReleases = 0;

void* Allocate(std::size_t size) {
  if (tCounting && tMachines) ++tAllocations;
  return std::malloc(size == 0 ? 1 : size);
}

void Release(void* p) {
  if (p != nullptr && tCounting && tMachines) ++tReleases;
  std::free(p);
}

}  // namespace

namespace khost::counting {

void Begin() {
  tAllocations = 0;
  tReleases = 0;
  tMachines = true;
  tCounting = true;
}

Counts End() {
  tCounting = false;
  return {tAllocations, tReleases};
}

bool Attribute(bool machines) {
  const bool was = tMachines;
  tMachines = machines;
  return was;
}

}  // namespace khost::counting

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
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
