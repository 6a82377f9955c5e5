// The seam between the machine's logic and Win32. The Win32 side shows real windows; the stand-in
// (native builds) never blocks: it records and prints what would have been shown.
#pragma once

#include <cstdint>

class DialogLogic;

namespace platform {

// A message box with an OK button, no icon and no owner window. Blocks until it is closed.
void ShowMessage(const char* caption, const char* text, bool systemModal);

// Text for a debugger to show; no log otherwise.
void DebugOutput(const char* text);

// The window in the foreground at this moment (an opaque handle), or null.
void* ForegroundWindow();

// The modal assignment dialog (template IDD_ASSIGN, platform/DialogIds.h) run by logic, owned by
// owner (may be null). Blocks the calling thread until it is closed; does nothing when it cannot
// be shown.
void RunAssignDialog(DialogLogic& logic, void* owner);

// [thread-safe] The calling thread, as a number no other live thread has; never 0.
uintptr_t CurrentThread();

// [thread-safe] A watch on the calling thread, which tells later whether the thread has ended; 0
// when the platform cannot watch it. While a watch is held, the thread's number is not given to
// another thread, so a watch that tells is always about the thread that holds that number.
uintptr_t WatchCurrentThread();
// [thread-safe] True only when the watched thread is known to have ended; false for a live one and
// wherever the platform cannot tell (a host's own loader may not).
bool ThreadEnded(uintptr_t watch);
// [thread-safe] Gives up a watch (0 included).
void ForgetThread(uintptr_t watch);

// Called with its number on a thread that is ending, where the platform learns of it (the library's
// thread-detach notice on Windows); a host's own loader may never send one. Null: none.
using ThreadEndCall = void (*)(uintptr_t thread);
// [thread-safe] The call for every thread that ends from now on.
void SetThreadEndCall(ThreadEndCall call);

}  // namespace platform
