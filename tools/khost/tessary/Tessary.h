// What khost knows about the machine it was written for, beyond the binary interface: the file its
// library is, the parameters a step is made of, its commands, its dialog and the boxes it shows.
// The song reader, the player and the validator all take these from here; a change to the machine's
// texts is made once, here, and nowhere else in khost.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "khost/Description.h"
#include "khost/MessageBoxes.h"
#include "khost/NoteBytes.h"

namespace khost::tessary {

// "Korvex Tessary.dll" or "Korvex Tessary.so": the library's file name on this platform.
std::string LibraryFile();

// Where the machine takes a step from: the global Trigger and the track Note and Velocity.
constexpr char kTriggerLabel[] = "Trigger";
constexpr char kNoteLabel[] = "Note";
constexpr char kVelocityLabel[] = "Velocity";
constexpr char kVelMultLabel[] = "Vel Mult";

struct StepParameters {
  int trigger = -1;  // among the global parameters
  int note = -1;     // among the track parameters
  int velocity = -1;
  int velMult = -1;  // among the global parameters: the velocity scaling, 128 for 100 %
  bool Complete() const { return trigger >= 0 && note >= 0 && velocity >= 0; }
};
StepParameters FindStepParameters(const MachineDesc& desc);

// The other global parameters that steer its step clock, and the attribute of its MIDI input.
constexpr char kStepLengthLabel[] = "Step Length";
constexpr char kStepLenDivLabel[] = "Step Len Div";
constexpr char kNumStepsLabel[] = "Num Steps";
constexpr char kLoopLabel[] = "Loop";
constexpr char kOffModeLabel[] = "'off' Mode";
constexpr char kDotsAreOffLabel[] = "'...' = 'off'";
constexpr char kMidiChannelLabel[] = "MIDI channel (0=off)";
// 'off' Mode's values: an off step sends a note-off, sends nothing, or takes no time.
constexpr int kOffModeOff = 0;
constexpr int kOffModeDots = 1;
constexpr int kOffModeSkip = 2;
// A step's note byte: no value, and an off step.
constexpr int kNoNote = 0;
constexpr int kOffNote = kNoteOffByte;

// Its command menu.
constexpr int kAssignCommand = 0;
constexpr int kAboutCommand = 1;

// The assignment dialog: its title, and its list entries, "[G] 0: Note" (the kind letter, the
// index, the label), whose every text has a buffer of this many bytes.
constexpr char kDialogTitle[] = "Korvex Tessary - Parameter Assignment";
constexpr std::size_t kDialogTextSize = 128;
// The beginning of an entry, up to its colon: "[G] 0:".
std::string EntryStart(char kind, int index);

// Natively, the export that sets the stand-in dialog's drive function (tessary/DialogDriver.h).
constexpr char kSetDialogDriver[] = "KtStandInSetDialogDriver";

// Its message boxes.
constexpr char kErrorCaption[] = "Error";
constexpr char kAboutCaption[] = "About";
constexpr char kIncompatibleData[] = "Incompatible data";
bool IsIncompatibleDataBox(const MessageBoxRecord& box);
bool IsAboutBox(const MessageBoxRecord& box);
bool IsDialogBox(const MessageBoxRecord& box);  // the assignment dialog
// "Machine named 'X' could not be found. Hence machine ...", raised when a tick resolves a loaded
// target; for the machine `missing` alone when one is named.
bool IsNotFoundBox(const MessageBoxRecord& box, const std::string& missing = {});
// The machine such a box says needs reassigning, and the one it says is missing; empty for another
// box.
std::string NotFoundBoxMachine(const MessageBoxRecord& box);
std::string NotFoundBoxMissing(const MessageBoxRecord& box);

}  // namespace khost::tessary
