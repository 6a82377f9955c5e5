// Assigning a machine's targets the way a user does: its Assign command, with the dialog it opens
// worked through RunAssignStep (play/AssignStep.h).
#pragma once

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

}  // namespace khost::validate
