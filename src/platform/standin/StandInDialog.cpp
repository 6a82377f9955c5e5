// Native builds have no windows: the assignment dialog is the in-memory model, run by the same
// logic as the real one and operated by a drive function that a host of our own sets.
#include <atomic>

#include "platform/Platform.h"
#include "platform/standin/DialogDriver.h"
#include "platform/standin/MemoryDialog.h"
#include "ui/AssignDialog.h"

namespace {

std::atomic<KtDialogDriveFunction> driveFunction{nullptr};

// Like the real dialog, each one works on the machine it was opened for, whatever "Assign" runs
// meanwhile.
struct StandInDialog {
  MemoryDialog model;
  mi* machine = nullptr;
  bool ended = false;
};

StandInDialog& Of(KtDialogDriver* driver) { return *static_cast<StandInDialog*>(driver->dialog); }

bool IsList(int control) { return control == KT_NOTE_LIST || control == KT_VEL_LIST; }

const std::vector<std::string>* ItemsOf(StandInDialog& d, int control) {
  if (control == KT_MACHINE_BOX) return &d.model.Machines();
  if (IsList(control)) return &d.model.Entries(static_cast<ParamListId>(control));
  return nullptr;
}

const char* InfoText(KtDialogDriver* driver) { return Of(driver).model.InfoText().c_str(); }

int ItemCount(KtDialogDriver* driver, int control) {
  const std::vector<std::string>* items = ItemsOf(Of(driver), control);
  return items != nullptr ? static_cast<int>(items->size()) : 0;
}

const char* ItemText(KtDialogDriver* driver, int control, int index) {
  const std::vector<std::string>* items = ItemsOf(Of(driver), control);
  if (items == nullptr || index < 0 || index >= static_cast<int>(items->size())) return nullptr;
  return (*items)[index].c_str();
}

int Selection(KtDialogDriver* driver, int control) {
  StandInDialog& d = Of(driver);
  if (control == KT_MACHINE_BOX) return d.model.SelectedMachine();
  if (IsList(control)) return d.model.SelectedEntry(static_cast<ParamListId>(control));
  return -1;
}

void Select(KtDialogDriver* driver, int control, int index) {
  StandInDialog& d = Of(driver);
  if (d.ended) return;
  if (control == KT_MACHINE_BOX) {
    d.model.SelectMachine(index);
    AssignDialogCommand(d.model, d.machine, IDC_MACHINE_BOX, kMachineBoxSelChange);
  } else if (IsList(control)) {
    d.model.SelectEntry(static_cast<ParamListId>(control), index);
  }
}

void Press(KtDialogDriver* driver, int button) {
  StandInDialog& d = Of(driver);
  if (d.ended) return;
  d.ended = AssignDialogCommand(d.model, d.machine, button, 0).end;
}

void Ok(KtDialogDriver* driver) { Press(driver, kOkButton); }
void Cancel(KtDialogDriver* driver) { Press(driver, kCancelButton); }

}  // namespace

extern "C" __attribute__((visibility("default"))) void KtStandInSetDialogDriver(
    KtDialogDriveFunction drive) {
  driveFunction.store(drive);
}

namespace platform {

void* ForegroundWindow() { return nullptr; }

void RunAssignDialog(mi& machine, void*) {
  const KtDialogDriveFunction drive = driveFunction.load();
  if (drive == nullptr) return;
  StandInDialog d;
  d.machine = &machine;
  InitAssignDialog(d.model, *d.machine);
  KtDialogDriver driver{&d, InfoText, ItemCount, ItemText, Selection, Select, Ok, Cancel};
  drive(&driver);
}

}  // namespace platform
