/*
 * Runs a machine's Assign command through RunAssignStep and turns what its dialog showed into a
 * list of problems, empty when there are none.
 */
#include "validate/world/Dialog.h"

#include "tessary/Tessary.h"

namespace khost::validate {

bool DialogAvailable(const ValidateSubject& subject) {
#ifdef _WIN32
  (void)subject;
  return true;
#else
  return !subject.path.empty() || subject.library->Symbol(tessary::kSetDialogDriver) != nullptr;
#endif
}

std::vector<std::string> AssignThroughDialog(Machine& machine, const Library& library,
                                             const AssignChoice& choice) {
  const AssignOutcome outcome = RunAssignStep(machine, library, choice);
  std::vector<std::string> problems;
  // A dialog that did not open does not end the check: the texts are still measured.
  if (!outcome.shown) problems.push_back("the Assign command opened no dialog");
  const std::pair<const char*, const std::string*> texts[] = {
      {"the info text", &outcome.info},
      {"the machine box", &outcome.machine},
      {"the note entry", &outcome.note},
      {"the velocity entry", &outcome.velocity}};
  // A text needs room for its terminating zero, so one as long as the buffer already counts: n
  // bytes hold n - 1 characters.
  for (const auto& [what, text] : texts)
    if (text->size() >= tessary::kDialogTextSize)
      problems.push_back(std::string(what) + " shows " + std::to_string(text->size()) +
                         " characters, more than its " + std::to_string(tessary::kDialogTextSize) +
                         "-byte buffer holds");
  return problems;
}

}  // namespace khost::validate
