/*
 * Runs the machine's Assign command with a given choice and turns what the dialog showed into a
 * list of problems, empty when none was found.
 */
#include "khost/ValidateDialog.h"

#include "khost/AssignStep.h"

namespace khost::validate {
namespace {
constexpr std::size_t kTextSize = 128;
}  // namespace

std::string EntryStart(char kind, int index) {
  // EntryStart('G', 1) gives "[G] 1:"; the colon keeps it from matching an entry numbered 10.
  return std::string("[") + kind + "] " + std::to_string(index) + ":";
}

bool DialogAvailable(const ValidateSubject& subject) {
#ifdef _WIN32
  (void)subject;
  return true;
#else
  // A library linked in has an empty path and counts as having no dialog here, so CheckSequences
  // skips its dialog check.
  return !subject.path.empty();
#endif
}

std::vector<std::string> AssignThroughDialog(Machine& machine, const Library& library,
                                             const DialogChoice& choice) {
  AssignChoice step;
  step.machine = choice.machine;
  step.note = choice.note;
  step.velocity = choice.velocity;
  step.button = choice.ok ? AssignChoice::Button::kOk : AssignChoice::Button::kCancel;
  const AssignOutcome outcome = RunAssignStep(machine, library, step);
  std::vector<std::string> problems;
  if (!outcome.shown) problems.push_back("the Assign command opened no dialog");
  const std::pair<const char*, const std::string*> texts[] = {
      {"the info text", &outcome.info}, {"the machine box", &outcome.machine},
      {"the note entry", &outcome.note}, {"the velocity entry", &outcome.velocity}};
  // The terminating NUL needs a byte too: 127 characters fit, 128 are reported.
  for (const auto& [what, text] : texts)
    if (text->size() >= kTextSize)
      problems.push_back(std::string(what) + " shows " + std::to_string(text->size()) +
                         " characters, more than its 128-byte buffer holds");
  return problems;
}

}  // namespace khost::validate
