/* Native builds only: lets a host of our own operate the machine's assignment dialog, which has no
 * window there. Plain C, so that a host that speaks only the binary interface can include it (or
 * declare it itself); only the native shared object exports the one function below.
 *
 * When the machine runs its "Assign" command, it fills the dialog and calls the drive function set
 * here, on the same thread, with a driver for that dialog. The drive function reads what the dialog
 * shows, chooses as a user would, and ends with Ok or Cancel; returning without either is closing
 * the window. With no drive function set, "Assign" does nothing and returns at once. */
#ifndef KT_DIALOG_DRIVER_H
#define KT_DIALOG_DRIVER_H

#ifdef __cplusplus
extern "C" {
#endif

/* The dialog's controls, by their ids in the dialog template. */
enum { KT_INFO_TEXT = 1010, KT_MACHINE_BOX = 1000, KT_NOTE_LIST = 1001, KT_VEL_LIST = 1002 };

typedef struct KtDialogDriver KtDialogDriver;
struct KtDialogDriver {
  void* dialog; /* the machine's; pass the driver back unchanged */

  /* Texts stay valid until the next call through this driver. */
  const char* (*InfoText)(KtDialogDriver* driver);
  /* control is KT_MACHINE_BOX, KT_NOTE_LIST or KT_VEL_LIST; the machine box is sorted. */
  int (*ItemCount)(KtDialogDriver* driver, int control);
  const char* (*ItemText)(KtDialogDriver* driver, int control,
                          int index);                    /* null when out of range */
  int (*Selection)(KtDialogDriver* driver, int control); /* -1: none */

  /* Selects item index (-1 or out of range: none). Choosing in the machine box refills both lists,
   * as the real dialog does on a change of selection. */
  void (*Select)(KtDialogDriver* driver, int control, int index);
  /* End the dialog: Ok takes the choices into the machine's targets, Cancel changes nothing. Later
   * calls through the driver do nothing. */
  void (*Ok)(KtDialogDriver* driver);
  void (*Cancel)(KtDialogDriver* driver);
};

typedef void (*KtDialogDriveFunction)(KtDialogDriver* driver);

/* Sets (or, with null, clears) the drive function for every later "Assign" of this library. */
void KtStandInSetDialogDriver(KtDialogDriveFunction drive);

#ifdef __cplusplus
}
#endif

#endif
