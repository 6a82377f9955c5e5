/*
 * Knows the machine by its texts: parameters are found by label, boxes by caption and wording, all
 * compared with the strings in the header. The two name extractors first call IsNotFoundBox, and
 * its match is what lets them search for the middle text without testing for failure.
 */
#include "Tessary.h"

#include <cstring>

#include "khost/Library.h"

namespace khost::tessary {
namespace {

constexpr char kNotFoundStart[] = "Machine named '";
constexpr char kNotFoundMiddle[] = "' could not be found.\nHence machine ";

}  // namespace

std::string LibraryFile() { return std::string("Korvex Tessary") + LibrarySuffix(); }

StepParameters FindStepParameters(const MachineDesc& desc) {
  return {IndexOfLabel(desc.globals, kTriggerLabel), IndexOfLabel(desc.tracks, kNoteLabel),
          IndexOfLabel(desc.tracks, kVelocityLabel), IndexOfLabel(desc.globals, kVelMultLabel)};
}

std::string EntryStart(char kind, int index) {
  return std::string("[") + kind + "] " + std::to_string(index) + ":";
}

bool IsIncompatibleDataBox(const MessageBoxRecord& box) {
  return !box.dialog && box.caption == kErrorCaption && box.text == kIncompatibleData;
}

bool IsAboutBox(const MessageBoxRecord& box) { return !box.dialog && box.caption == kAboutCaption; }

bool IsDialogBox(const MessageBoxRecord& box) { return box.dialog && box.caption == kDialogTitle; }

bool IsNotFoundBox(const MessageBoxRecord& box, const std::string& missing) {
  if (box.dialog || box.caption != kErrorCaption) return false;
  // The middle text begins with the closing quote, so the whole name is compared: asking for
  // "Bass" does not match a box about "Bass 2".
  if (!missing.empty()) return box.text.rfind(kNotFoundStart + missing + kNotFoundMiddle, 0) == 0;
  return box.text.rfind(kNotFoundStart, 0) == 0 &&
         box.text.find(kNotFoundMiddle) != std::string::npos;
}

std::string NotFoundBoxMachine(const MessageBoxRecord& box) {
  if (!IsNotFoundBox(box)) return {};
  const std::size_t from = box.text.find(kNotFoundMiddle) + std::strlen(kNotFoundMiddle);
  // The machine's name runs up to these words; a box without them gives an empty name, not the
  // rest of its text.
  const std::size_t to = box.text.find(" needs reassigning", from);
  return to == std::string::npos ? std::string() : box.text.substr(from, to - from);
}

std::string NotFoundBoxMissing(const MessageBoxRecord& box) {
  if (!IsNotFoundBox(box)) return {};
  const std::size_t from = std::strlen(kNotFoundStart);
  return box.text.substr(from, box.text.find(kNotFoundMiddle) - from);
}

}  // namespace khost::tessary
