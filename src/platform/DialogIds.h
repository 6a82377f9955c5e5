// Identifiers shared by the dialog template and the code that drives it.
#pragma once

#define IDD_ASSIGN 101
#define IDC_MACHINE_BOX 1000
#define IDC_NOTE_LIST 1001
#define IDC_VEL_LIST 1002
#define IDC_INFO_TEXT 1010
