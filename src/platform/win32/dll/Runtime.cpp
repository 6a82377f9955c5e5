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
#include <new>

#include "platform/win32/dll/Format.h"

// The machine allocates only with new (std::nothrow), so a failure is a null pointer.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return HeapAlloc(GetProcessHeap(), 0, size != 0 ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept {
  if (p != nullptr) HeapFree(GetProcessHeap(), 0, p);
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
