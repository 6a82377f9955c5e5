// Compiled, never run: our host names the dialog's controls by ids it declares itself, from the
// library's side (tools/khost/tessary/DialogDriver.h); they must be the template's.
#include "../../tools/khost/tessary/DialogDriver.h"
#include "platform/DialogIds.h"

static_assert(KT_INFO_TEXT == IDC_INFO_TEXT && KT_MACHINE_BOX == IDC_MACHINE_BOX &&
                  KT_NOTE_LIST == IDC_NOTE_LIST && KT_VEL_LIST == IDC_VEL_LIST,
              "khost's control ids are the dialog template's");
