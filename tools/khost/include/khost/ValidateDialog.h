// Assigning a machine's targets the way a user does: its Assign command, with the dialog it opens
// worked through RunAssignStep (AssignStep.h).
#pragma once

#include <string>
#include <vector>

#include "khost/Song.h"
#include "khost/Validate.h"

namespace khost::validate {

struct DialogChoice {
  std::string machine;  // chosen in the machine box when it lists it
  // Entries by their beginning, e.g. "[T] 1:"; empty selects nothing.
  std::string note;
  std::string velocity;
  bool ok = true;  // OK, else Cancel
};

// The entry of a parameter as the dialog lists it, up to its colon: kind letter and index.
std::string EntryStart(char kind, int index);

// Natively the dialog is reached through the library's file, which a library linked into the
// program does not have.
bool DialogAvailable(const ValidateSubject& subject);

// Runs the dialog. Returns what was wrong with it: it did not open, or a text it showed does not
// fit its 128-byte buffer.
std::vector<std::string> AssignThroughDialog(Machine& machine, const Library& library,
                                             const DialogChoice& choice);

}  // namespace khost::validate
