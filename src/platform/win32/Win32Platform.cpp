#include <windows.h>

#include <atomic>

#include "platform/Platform.h"
#include "platform/win32/Module.h"

void* moduleHandle = nullptr;

namespace platform {

void ShowMessage(const char* caption, const char* text, bool systemModal) {
  MessageBoxA(nullptr, text, caption, MB_OK | (systemModal ? MB_SYSTEMMODAL : 0u));
}

void DebugOutput(const char* text) { OutputDebugStringA(text); }

uintptr_t CurrentThread() { return GetCurrentThreadId(); }

// A handle of the thread itself: Windows gives its number to no other thread while the handle is
// open, and signals it when the thread ends. (A host's own loader may hand back a handle on which
// every wait fails: then no thread is ever known to have ended.)
uintptr_t WatchCurrentThread() {
  HANDLE watch = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &watch,
                       SYNCHRONIZE, FALSE, 0))
    return 0;
  return reinterpret_cast<uintptr_t>(watch);
}

bool ThreadEnded(uintptr_t watch) {
  return watch != 0 && WaitForSingleObject(reinterpret_cast<HANDLE>(watch), 0) == WAIT_OBJECT_0;
}

void ForgetThread(uintptr_t watch) {
  if (watch != 0) CloseHandle(reinterpret_cast<HANDLE>(watch));
}

namespace {
std::atomic<ThreadEndCall> threadEndCall{nullptr};
}  // namespace

void SetThreadEndCall(ThreadEndCall call) { threadEndCall.store(call); }

}  // namespace platform

// The library's entry function: remembers the module, whose dialog template the command menu
// opens, and tells the machine of a thread that ends (Windows and Wine send it; a host's own loader
// may not).
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) moduleHandle = instance;
  if (reason == DLL_THREAD_DETACH)
    if (const platform::ThreadEndCall call = platform::threadEndCall.load())
      call(GetCurrentThreadId());
  return TRUE;
}
