// The little of a C++ runtime that the DLL needs, and nothing that starts with it. The DLL is
// linked without the compiler's start-up files and default libraries: the cross compiler's
// runtime would start its threading library at load (GetThreadPriority and the like) and take the
// C runtime's locks (_lock, _unlock) for exit handlers that the machine never registers. Hosts
// with a loader of their own (not Windows' or Wine's) provide a small part of Windows alone, so
// the DLL imports only what it calls: memory from the process heap, a formatter of its own, and
// DllMain as the entry function (nothing of the machine has a static constructor or destructor;
// a link that needs one fails, since no atexit is linked).
#include <windows.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/win32/dll/Format.h"

// The machine allocates only with new (std::nothrow), so a failure is a null pointer. The compiler
// takes what new returns to be aligned to __STDCPP_DEFAULT_NEW_ALIGNMENT__ (16 here) and may use
// aligned SSE stores on it, while a 32-bit process heap gives 8: each block is over-allocated by
// that much, and the heap's own pointer kept in the word before the one returned.
namespace {
constexpr std::size_t kNewAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (size > static_cast<std::size_t>(-1) - kNewAlignment) return nullptr;
  void* raw = HeapAlloc(GetProcessHeap(), 0, size + kNewAlignment);
  if (raw == nullptr) return nullptr;
  // At least one word past raw, and at most kNewAlignment: the block still holds size bytes.
  const auto aligned =
      (reinterpret_cast<std::uintptr_t>(raw) + kNewAlignment) & ~(kNewAlignment - 1);
  reinterpret_cast<void**>(aligned)[-1] = raw;
  return reinterpret_cast<void*>(aligned);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept {
  if (p != nullptr) HeapFree(GetProcessHeap(), 0, static_cast<void**>(p)[-1]);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace std {
const nothrow_t nothrow{};
}

// What std::snprintf calls in this tool chain.
extern "C" int __mingw_vsnprintf(char* out, std::size_t size, const char* format, va_list args) {
  return platform::FormatText(out, size, format, args);
}
