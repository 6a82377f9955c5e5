// Assigning a machine's targets the way a user does: its Assign command, with the dialog it opens
// worked through RunAssignStep (play/AssignStep.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "khost/Song.h"
#include "khost/Validate.h"
#include "play/AssignStep.h"

namespace khost::validate {

// Natively the dialog is reached through the library's driver entry: a library loaded from its
// file has it, one linked into the program only when it was given.
bool DialogAvailable(const ValidateSubject& subject);

// Runs the dialog. Returns what was wrong with it: it did not open, or a text it showed does not
// fit its buffer.
std::vector<std::string> AssignThroughDialog(Machine& machine, const Library& library,
                                             const AssignChoice& choice);

// Dialogs opened together on several threads, owned by one window and not by each other. The
// dialog's owner is the foreground window as it opens, which is the dialog opened just before: an
// owner that ends before a dialog it owns, on another thread, leaves that dialog's loop waiting for
// ever. On Windows, a window of its own thread (which answers what the dialogs send their owner);
// natively nothing.
class SharedOwner {
 public:
  SharedOwner();
  ~SharedOwner();
  SharedOwner(const SharedOwner&) = delete;
  SharedOwner& operator=(const SharedOwner&) = delete;
  // Makes it the foreground window, for the next dialog to open.
  void Front();

 private:
  struct Window;
  std::unique_ptr<Window> window_;
};

}  // namespace khost::validate
