// The command menu, "Assign\nAbout...": the host calls RunCommand with the entry's index on the
// thread that delivers the command, and it returns once the dialog or the box has been closed.
#include "ui/Commands.h"
#include "machine/Machine.h"
#include "machine/ModuleState.h"
#include "machine/Version.h"
#include "platform/Platform.h"
#include "ui/AssignDialog.h"

// The version as the project defines it, major and minor: the DLL's version resource says the same.
const char* const kAboutText = "Korvex Tessary " KT_VERSION_SHORT
                               "\n"
                               "Step sequencer for Buzz\n"
                               "by Orvander (Korvex)";

void mi::RunCommand(int32_t index) {
  switch (index) {
    case 0: {
      // Set before the dialog starts and kept afterwards. The dialog itself is given its machine
      // at its creation: another thread's "Assign" may set this meanwhile.
      dialogMachine.store(this);
      AssignDialog dialog(*this);
      platform::RunAssignDialog(dialog, platform::ForegroundWindow());
      break;
    }
    case 1:
      // Never owned, whatever window is in the foreground.
      platform::ShowMessage("About", kAboutText, false);
      break;
    default:
      break;
  }
}
