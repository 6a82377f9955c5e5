// The user's part in the machine's own assignment dialog: "Assign" from its command menu, then the
// choices of one assign step, then OK, Cancel or closing the window.
//
// On Windows the machine shows its real dialog and a second thread (the message watcher's) works
// its controls as a user would. Natively the machine's stand-in runs the same dialog logic without
// a window and hands a driver to the drive function that khost sets through the library's
// KtStandInSetDialogDriver.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "khost/Library.h"
#include "khost/Song.h"
#include "khost/SongFile.h"

namespace khost {

struct AssignOutcome {
  bool shown = false;  // the dialog opened and was worked
  std::string info;    // its info text as it opened
  // What stood selected when the button was pressed ("" for nothing).
  std::string machine, note, velocity;
  std::vector<std::string> misses;  // choices the dialog did not offer
};

// Runs command 0 of `machine`, a machine of `library`, and works the dialog it opens. Blocks until
// the command returns. `whileOpen`, when given, runs once the choices are made and before the
// button is pressed, on the thread that runs the dialog (from inside its message loop), as a host
// delivers another command while the dialog is open; it may run another assign step.
AssignOutcome RunAssignStep(Machine& machine, const Library& library, const AssignChoice& choice,
                            const std::function<void()>& whileOpen = {});

// One line for the timeline.
std::string DescribeAssignStep(const AssignChoice& choice, const AssignOutcome& outcome);

}  // namespace khost
