// The machine's assignment dialog as a host of our own reaches it: the ids of its controls in the
// dialog template (the real window's on Windows), and natively the stand-in's driver. There the
// library exports one C function, KtStandInSetDialogDriver, which sets a drive function; when the
// machine runs "Assign", it calls that function on the same thread with a driver for the dialog.
// Declared here from the library's side of it, like every other table khost calls: plain C
// layout, by field order, never the machine's own header.
#pragma once

extern "C" {

// The template's control ids (tests/ui/DialogIdsTest.cpp holds them to the machine's).
enum { KT_INFO_TEXT = 1010, KT_MACHINE_BOX = 1000, KT_NOTE_LIST = 1001, KT_VEL_LIST = 1002 };

struct KtDialogDriver {
  void* dialog;  // the machine's; passed back unchanged
  // Texts stay valid until the next call through the driver.
  const char* (*InfoText)(KtDialogDriver* driver);
  int (*ItemCount)(KtDialogDriver* driver, int control);
  const char* (*ItemText)(KtDialogDriver* driver, int control, int index);  // null: out of range
  int (*Selection)(KtDialogDriver* driver, int control);                    // -1: none
  // Choosing in the machine box refills both lists, as the real dialog does.
  void (*Select)(KtDialogDriver* driver, int control, int index);
  void (*Ok)(KtDialogDriver* driver);
  void (*Cancel)(KtDialogDriver* driver);  // returning without Ok or Cancel is closing the window
};

using KtDialogDriveFunction = void (*)(KtDialogDriver* driver);
// What the library exports as tessary::kSetDialogDriver.
using KtSetDialogDriverFunction = void (*)(KtDialogDriveFunction drive);
}
