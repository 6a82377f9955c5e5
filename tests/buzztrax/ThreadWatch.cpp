// A library for the Debian tracker's machine loader that watches the thread loading it with the
// machine's own Win32 platform code, as the machine's value texts do for every thread that asks
// (platform/Platform.h), and says what it saw in debug output: the loader must provide the calls
// and must never report a live thread as ended. It exports no machine, so the loader skips it.
#include <windows.h>

#include <cstdint>

#include "platform/Platform.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

extern "C" BOOL WINAPI ThreadWatchEntry(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    const uintptr_t watch = platform::WatchCurrentThread();
    OutputDebugStringA(watch != 0 ? "thread watch: taken\n" : "thread watch: none\n");
    OutputDebugStringA(platform::ThreadEnded(watch)
                           ? "thread watch: a live thread reads as ended\n"
                           : "thread watch: a live thread reads as live\n");
    platform::ForgetThread(watch);
    OutputDebugStringA("thread watch: given up\n");
  }
  return DllMain(instance, reason, reserved);
}
