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

}  // namespace platform
