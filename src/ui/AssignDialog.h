// The assignment dialog's logic: shows the current assignment, offers the song's other machines and
// the chosen machine's parameters, and at OK assigns both targets by machine name. All of it runs
// on the thread that ran the "Assign" command, against a DialogModel; it may allocate and call the
// host, and never blocks beyond what the host's calls do.
#pragma once

#include <cstdint>

#include "host/HostCallbacks.h"
#include "platform/DialogModel.h"
#include "ui/ListEntry.h"

class mi;

// Collects the host's enumeration of machine names into the machine box, leaving out the own
// machine. The host calls WriteBytes once per machine, on the dialog's thread.
class CMyDataOut final : public CMachineDataOutput {
 public:
  using AddMessage = void (DialogModel::*)(const char* text);
  CMyDataOut(DialogModel* destination, AddMessage addMessage, const char* leaveOut);

  // Takes source as a NUL-terminated name (count is not read) and adds its item (ui/MachineItem.h)
  // unless that is the item of the name to leave out: byte for byte the same name where it fits,
  // the same cut and digest where it does not.
  void WriteBytes(const void* source, int32_t count) override;

  DialogModel* destination;
  AddMessage addMessage;
  char leaveOut[kDialogTextSize];  // the item of the name to leave out
};

// Fills every control for the machine's current assignment (WM_INITDIALOG).
void InitAssignDialog(DialogModel& dialog, mi& machine);
// Adds the entries of the machine's parameters that pass the filter (ui/ListEntry.h) to the list.
void FillParamList(DialogModel& dialog, ParamListId list, CHostCallbacks& host,
                   CHostMachine* machine, uint8_t filter);

// A command from a control of the dialog, for the dialog procedure of either platform.
DialogCommandResult AssignDialogCommand(DialogModel& dialog, mi* machine, int control,
                                        int notification);

// The dialog of one machine, given it at its creation: two dialogs opened at once on two threads
// each work on their own machine, whatever "Assign" runs meanwhile.
class AssignDialog final : public DialogLogic {
 public:
  explicit AssignDialog(mi& machine) : machine_(machine) {}
  void Init(DialogModel& dialog) override { InitAssignDialog(dialog, machine_); }
  DialogCommandResult Command(DialogModel& dialog, int control, int notification) override {
    return AssignDialogCommand(dialog, &machine_, control, notification);
  }

 private:
  mi& machine_;
};
