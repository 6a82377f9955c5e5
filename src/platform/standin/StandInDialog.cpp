// Native builds have no windows: the assignment dialog is the in-memory model, run by the same
// logic as the real one and operated by a drive function that a host of our own sets.
#include <atomic>

#include "platform/DialogIds.h"
#include "platform/Platform.h"
#include "platform/standin/DialogDriver.h"
#include "platform/standin/MemoryDialog.h"

// The driver's control ids are the template's, so that a host names a control alike on both
// builds, and a list's id is its ParamListId (the casts below).
static_assert(KT_INFO_TEXT == IDC_INFO_TEXT && KT_MACHINE_BOX == IDC_MACHINE_BOX &&
                  KT_NOTE_LIST == IDC_NOTE_LIST && KT_VEL_LIST == IDC_VEL_LIST,
              "the driver's control ids are the dialog template's");

namespace {

std::atomic<KtDialogDriveFunction> driveFunction{nullptr};

// Like the real dialog, each one works through the logic it was opened with (which holds its
// machine), whatever "Assign" runs meanwhile.
struct StandInDialog {
  MemoryDialog model;
  DialogLogic* logic = nullptr;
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
    d.logic->Command(d.model, IDC_MACHINE_BOX, kMachineBoxSelChange);
  } else if (IsList(control)) {
    d.model.SelectEntry(static_cast<ParamListId>(control), index);
  }
}

void Press(KtDialogDriver* driver, int button) {
  StandInDialog& d = Of(driver);
  if (d.ended) return;
  d.ended = d.logic->Command(d.model, button, 0).end;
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

void RunAssignDialog(DialogLogic& logic, void*) {
  const KtDialogDriveFunction drive = driveFunction.load();
  if (drive == nullptr) return;
  StandInDialog d;
  d.logic = &logic;
  d.logic->Init(d.model);
  KtDialogDriver driver{&d, InfoText, ItemCount, ItemText, Selection, Select, Ok, Cancel};
  drive(&driver);
}

}  // namespace platform
