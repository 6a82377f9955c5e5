// The assignment dialog as its logic sees it: one info text, a machine box that keeps itself
// sorted, and two unsorted lists. The logic (ui/AssignDialog.h) is written once against this; the
// Win32 build backs it with the template's real controls, tests and the native build with memory.
#pragma once

#include "platform/DialogIds.h"

// The two parameter lists, named by their control ids.
enum ParamListId : int { plNote = IDC_NOTE_LIST, plVelocity = IDC_VEL_LIST };

// The template's two buttons (Win32's IDOK and IDCANCEL).
constexpr int kOkButton = 1;
constexpr int kCancelButton = 2;

// The one notification of the machine box that the logic reacts to (Win32's CBN_SELCHANGE).
constexpr int kMachineBoxSelChange = 1;

// Every operation runs on the dialog's thread. Texts handed in are NUL-terminated and at most 127
// characters; buffers handed out are filled NUL-terminated and never beyond their size.
class DialogModel {
 public:
  virtual void SetInfoText(const char* text) = 0;

  // Machine box.
  virtual void ResetMachines() = 0;
  virtual void AddMachine(const char* name) = 0;
  // The index of the first item equal to name as a whole, letter case ignored, or -1.
  virtual int FindMachineExact(const char* name) = 0;
  virtual int MachineCount() = 0;
  // False when index is out of range or its text does not fit (then the buffer holds "").
  virtual bool GetMachineItem(int index, char* buffer, int size) = 0;
  virtual void SelectMachine(int index) = 0;
  // The selected name, or an empty text when nothing is selected.
  virtual void GetMachineText(char* buffer, int size) = 0;

  // Parameter lists: entries stay in the order they were added.
  virtual void ResetList(ParamListId list) = 0;
  virtual void AddEntry(ParamListId list, const char* text) = 0;
  // Selects the entry that begins with prefix, letter case ignored; leaves the list as it was when
  // none does.
  virtual void SelectEntryByPrefix(ParamListId list, const char* prefix) = 0;
  // False when no entry is selected or its text does not fit (then the buffer holds "").
  virtual bool GetSelectedEntry(ParamListId list, char* buffer, int size) = 0;
  // The index of the selected entry, or -1.
  virtual int EntrySelection(ParamListId list) = 0;

  // What the dialog showed once it was filled, kept between its messages by the logic
  // (ui/AssignDialog.cpp), so that OK changes only what the user changed.
  struct Opening {
    bool machineChosen = false;  // the user has chosen in the machine box since
    int noteEntry = -1;          // the selections the lists were filled with
    int velEntry = -1;
  };
  Opening opening;

 protected:
  ~DialogModel() = default;
};

// What a command from a control did, for the dialog procedure of either platform.
struct DialogCommandResult {
  bool handled;  // what the dialog procedure returns
  bool end;      // the dialog ends (with result 1)
};

// The dialog's logic as the platform runs it, on the dialog's thread: Init once the controls are
// there (WM_INITDIALOG), Command for each control's command (WM_COMMAND).
class DialogLogic {
 public:
  virtual void Init(DialogModel& dialog) = 0;
  virtual DialogCommandResult Command(DialogModel& dialog, int control, int notification) = 0;

 protected:
  ~DialogLogic() = default;
};
