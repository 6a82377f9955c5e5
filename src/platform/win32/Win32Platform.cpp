#include <windows.h>

#include "platform/Platform.h"
#include "platform/win32/Module.h"

void* moduleHandle = nullptr;

namespace platform {

void ShowMessage(const char* caption, const char* text, bool systemModal) {
  MessageBoxA(nullptr, text, caption, MB_OK | (systemModal ? MB_SYSTEMMODAL : 0u));
}

void DebugOutput(const char* text) { OutputDebugStringA(text); }

uintptr_t CurrentThread() { return GetCurrentThreadId(); }

}  // namespace platform

// The library's entry function: remembers the module, whose dialog template the command menu opens.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) moduleHandle = instance;
  return TRUE;
}
