// Message boxes raised by machines, collected and printed.
//
// On Windows a watcher thread finds each dialog window ("#32770") of this process, reads a message
// box's caption and text, records them, prints them and presses OK, so that the machine's call
// returns. A dialog that is not a message box (it has list or combo boxes) goes to the dialog
// handler if one is set, and is otherwise recorded by its title and cancelled.
//
// Natively the machine's stand-in platform prints each message box to standard error as one line
// `message box "CAPTION": TEXT` (newlines of TEXT shown as \n); during a capture every such line
// written to the stderr stream is recorded, and everything is still printed as it comes.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace khost {

struct MessageBoxRecord {
  std::string caption;
  std::string text;
  bool dialog = false;  // a dialog window other than a message box

  bool operator==(const MessageBoxRecord& o) const {
    return caption == o.caption && text == o.text && dialog == o.dialog;
  }
};

// The text with its newlines shown as \n and its carriage returns left out.
std::string OnOneLine(const std::string& text);
// `message box "CAPTION": TEXT`, TEXT on one line.
std::string FormatMessageBox(const MessageBoxRecord& box);
// Test output shows a record as its line.
void PrintTo(const MessageBoxRecord& box, std::ostream* os);
// The reverse of FormatMessageBox; false for a line of another shape.
bool ParseMessageBoxLine(const std::string& line, MessageBoxRecord& box);

// Collects the message boxes raised while it exists into `into`. Scopes nest; the outermost one
// does the work. On Windows the first capture starts a watcher that presses every box and dialog of
// the process from then on; `on` false does nothing, for a program that watches them itself.
class MessageBoxCapture {
 public:
  explicit MessageBoxCapture(std::vector<MessageBoxRecord>& into, bool on = true);
  ~MessageBoxCapture();
  MessageBoxCapture(const MessageBoxCapture&) = delete;
  MessageBoxCapture& operator=(const MessageBoxCapture&) = delete;

 private:
  std::vector<MessageBoxRecord>& into_;
  bool on_;
  bool outermost_ = false;
};

// Windows only: called with the window handle of each dialog that is not a message box, on a
// thread of its own (so that a handler may wait for another dialog, which the next handler
// works). The handler must close the dialog. An empty function restores the default. Returns the
// handler it replaces, so that nested dialogs can put the outer one back.
using DialogHandler = std::function<void(void* window)>;
DialogHandler SetDialogHandler(DialogHandler handler);

// Called while a message box is shown, on the thread that shows it (as a host's message loop runs
// its own work inside a box's loop), before the box is closed: natively as the stand-in writes
// its line, on Windows through a window of the thread that set the handler (boxes of other
// threads are only closed). An empty function removes it.
using BoxHandler = std::function<void(const MessageBoxRecord& box)>;
void SetBoxHandler(BoxHandler handler);

// Runs `work` on the thread that called PrepareMachineThread, from whatever message loop that
// thread is in, and returns once it has run; natively (no loops) it runs at once. Windows uses it
// from the threads that work dialogs and boxes.
void PrepareMachineThread();
void RunOnMachineThread(const std::function<void()>& work);

}  // namespace khost
