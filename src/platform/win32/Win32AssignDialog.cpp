// The real assignment dialog: template 101 of this module, run modally by the "Assign" command.
#include <windows.h>

#include "machine/ModuleState.h"
#include "platform/Platform.h"
#include "platform/win32/Win32DialogModel.h"
#include "ui/AssignDialog.h"

namespace {

// The machine a dialog window was opened for.
mi* MachineOf(HWND dialog) { return reinterpret_cast<mi*>(GetWindowLongPtrA(dialog, DWLP_USER)); }

}  // namespace

// The dialog procedure. The creation parameter carries nothing: dialogMachine names the machine
// whose "Assign" ran last, which at WM_INITDIALOG is this dialog's. The window keeps it from there
// on, since a host may deliver "Assign" for another machine while this dialog is still open.
INT_PTR CALLBACK AssignDialogProc(HWND dialog, UINT message, WPARAM w, LPARAM) {
  Win32DialogModel model(dialog);
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(dialogMachine));
      if (dialogMachine != nullptr) InitAssignDialog(model, *dialogMachine);
      return TRUE;  // the system sets the focus
    case WM_SHOWWINDOW:
      return TRUE;
    case WM_CLOSE:
      EndDialog(dialog, 1);
      return FALSE;
    case WM_COMMAND: {
      const DialogCommandResult result =
          AssignDialogCommand(model, MachineOf(dialog), LOWORD(w), HIWORD(w));
      if (result.end) EndDialog(dialog, 1);
      return result.handled ? TRUE : FALSE;
    }
    default:
      return FALSE;
  }
}

namespace platform {

void* ForegroundWindow() { return GetForegroundWindow(); }

void RunAssignDialog(void* owner) {
  // The result is 1 however the dialog ends, or -1 when it cannot be made; neither is needed.
  DialogBoxParamA(static_cast<HINSTANCE>(moduleHandle), MAKEINTRESOURCEA(IDD_ASSIGN),
                  static_cast<HWND>(owner), AssignDialogProc, 0);
}

}  // namespace platform
