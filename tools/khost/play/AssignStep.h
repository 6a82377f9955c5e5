// The user's part in the machine's own assignment dialog: "Assign" from its command menu, then the
// choices of one assign step, then OK, Cancel or closing the window.
//
// On Windows the machine shows its real dialog and a second thread (the message watcher's) works
// its controls as a user would. Natively the machine's stand-in runs the same dialog logic without
// a window and hands a driver to the drive function that khost sets through the library's
// KtStandInSetDialogDriver (tessary/DialogDriver.h).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "khost/Library.h"
#include "khost/Song.h"

namespace khost {

// What the user does in one assign step.
struct AssignChoice {
  // A machine to choose in the machine box; empty: leave the box as the dialog opens.
  std::string machine;
  // Each list: nullopt leaves it as it is; an empty text selects nothing; otherwise the first
  // entry that begins with the text, letter case aside (as the list box's own search finds it).
  std::optional<std::string> note;
  std::optional<std::string> velocity;
  enum class Button { kOk, kCancel, kClose } button = Button::kOk;
  // When given, runs once the choices are made, just before the button is pressed, on the thread
  // that works the dialog (not the one that runs it: on Windows the message watcher's, which may
  // wait here without holding up any dialog), so that several dialogs can press it at one moment.
  std::function<void()> beforePress;

  // Chooses `machine` and both entries (an empty text: none), then OK or Cancel.
  static AssignChoice Pressing(std::string machine, std::string note, std::string velocity,
                               bool ok);
};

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
