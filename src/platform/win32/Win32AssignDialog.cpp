// The real assignment dialog: template 101 of this module, run modally by the "Assign" command.
#include <windows.h>

#include "platform/Platform.h"
#include "platform/win32/Module.h"
#include "platform/win32/Win32DialogModel.h"

namespace {

// One open dialog: its logic (which holds its machine, given at its creation) and its model, which
// remembers what the dialog opened with. It lives on the stack of the thread that runs the dialog.
struct OpenDialog {
  DialogLogic* logic;
  Win32DialogModel model;
};

OpenDialog* DialogOf(HWND dialog) {
  return reinterpret_cast<OpenDialog*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

}  // namespace

// The dialog procedure. The creation parameter carries the dialog's own logic: two dialogs
// opened at once on two threads must not meet in anything the library shares. The window keeps it
// from WM_INITDIALOG on.
INT_PTR CALLBACK AssignDialogProc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_INITDIALOG) {
    auto* open = reinterpret_cast<OpenDialog*>(l);
    SetWindowLongPtrA(dialog, DWLP_USER, l);
    if (open != nullptr) {
      open->model.Attach(dialog);
      open->logic->Init(open->model);
    }
    return TRUE;  // the system sets the focus
  }
  switch (message) {
    case WM_SHOWWINDOW:
      return TRUE;
    case WM_CLOSE:
      EndDialog(dialog, 1);
      return FALSE;
    case WM_COMMAND: {
      OpenDialog* open = DialogOf(dialog);
      if (open == nullptr) return FALSE;
      const DialogCommandResult result = open->logic->Command(open->model, LOWORD(w), HIWORD(w));
      if (result.end) EndDialog(dialog, 1);
      return result.handled ? TRUE : FALSE;
    }
    default:
      return FALSE;
  }
}

namespace platform {

void* ForegroundWindow() { return GetForegroundWindow(); }

void RunAssignDialog(DialogLogic& logic, void* owner) {
  OpenDialog open{&logic, Win32DialogModel()};
  // The result is 1 however the dialog ends, or -1 when it cannot be made; neither is needed.
  DialogBoxParamA(static_cast<HINSTANCE>(moduleHandle), MAKEINTRESOURCEA(IDD_ASSIGN),
                  static_cast<HWND>(owner), AssignDialogProc, reinterpret_cast<LPARAM>(&open));
}

}  // namespace platform
