// Identifiers shared by the dialog template (ui/AssignDialog.rc) and the code that drives it,
// written here alone: the stand-in driver's ids (platform/standin/DialogDriver.h), which a host
// includes or declares itself, are tied to them by static_assert in
// platform/standin/StandInDialog.cpp, and khost's own declaration in tests/ui/DialogIdsTest.cpp.
#pragma once

#define IDD_ASSIGN 101
#define IDC_MACHINE_BOX 1000
#define IDC_NOTE_LIST 1001
#define IDC_VEL_LIST 1002
#define IDC_INFO_TEXT 1010
