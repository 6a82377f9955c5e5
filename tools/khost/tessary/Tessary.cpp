#include "Tessary.h"

#include "khost/Library.h"

namespace khost::tessary {
namespace {

constexpr char kNotFoundStart[] = "Machine named '";
constexpr char kNotFoundMiddle[] = "' could not be found.\nHence machine ";

}  // namespace

std::string LibraryFile() { return std::string("Korvex Tessary") + LibrarySuffix(); }

StepParameters FindStepParameters(const MachineDesc& desc) {
  return {IndexOfLabel(desc.globals, kTriggerLabel), IndexOfLabel(desc.tracks, kNoteLabel),
          IndexOfLabel(desc.tracks, kVelocityLabel)};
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
  if (!missing.empty()) return box.text.rfind(kNotFoundStart + missing + kNotFoundMiddle, 0) == 0;
  return box.text.rfind(kNotFoundStart, 0) == 0 &&
         box.text.find(kNotFoundMiddle) != std::string::npos;
}

}  // namespace khost::tessary
