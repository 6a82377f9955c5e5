/*
 * Turns each call of the dialog logic into a window message to the machine box, a parameter list
 * or the info text. Attach must have supplied the dialog window first, since every call finds its
 * control through it. Text comes back through the caller's buffer, emptied before the control is
 * asked, so a failure leaves an empty string.
 */
#include "platform/win32/Win32DialogModel.h"

// The dialog procedure hands the logic the raw ids and codes of WM_COMMAND, so these constants
// must equal the system's.
static_assert(kOkButton == IDOK && kCancelButton == IDCANCEL, "button ids are Win32's");
static_assert(kMachineBoxSelChange == CBN_SELCHANGE, "the machine box notification is Win32's");

LRESULT Win32DialogModel::ToMachineBox(UINT message, WPARAM w, LPARAM l) {
  return SendMessageA(GetDlgItem(dialog_, IDC_MACHINE_BOX), message, w, l);
}

LRESULT Win32DialogModel::ToList(ParamListId list, UINT message, WPARAM w, LPARAM l) {
  return SendDlgItemMessageA(dialog_, list, message, w, l);
}

void Win32DialogModel::SetInfoText(const char* text) {
  SetDlgItemTextA(dialog_, IDC_INFO_TEXT, text);
}

void Win32DialogModel::ResetMachines() { ToMachineBox(CB_RESETCONTENT, 0, 0); }

void Win32DialogModel::AddMachine(const char* name) {
  ToMachineBox(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
}

int Win32DialogModel::FindMachineExact(const char* name) {
  const LRESULT index = ToMachineBox(CB_FINDSTRINGEXACT, 0, reinterpret_cast<LPARAM>(name));
  return index == CB_ERR ? -1 : static_cast<int>(index);
}

int Win32DialogModel::MachineCount() {
  const LRESULT count = ToMachineBox(CB_GETCOUNT, 0, 0);
  return count == CB_ERR ? 0 : static_cast<int>(count);
}

bool Win32DialogModel::GetMachineItem(int index, char* buffer, int size) {
  if (size <= 0) return false;
  buffer[0] = '\0';
  // CB_GETLBTEXT knows no buffer size: measure first.
  const LRESULT length = ToMachineBox(CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  // The length leaves out the NUL: 127 characters fit a buffer of 128, 128 do not. An item too
  // long is refused, not cut.
  if (length == CB_ERR || length >= size) return false;
  if (ToMachineBox(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)) ==
      CB_ERR) {
    buffer[0] = '\0';
    return false;
  }
  return true;
}

// An index of -1 clears the selection. The box sends no CBN_SELCHANGE for a selection made by
// message.
void Win32DialogModel::SelectMachine(int index) { ToMachineBox(CB_SETCURSEL, index, 0); }

void Win32DialogModel::GetMachineText(char* buffer, int size) {
  if (size <= 0) return;
  buffer[0] = '\0';
  // Unlike the item reads, this cuts a text that is too long to the buffer.
  GetDlgItemTextA(dialog_, IDC_MACHINE_BOX, buffer, size);
}

void Win32DialogModel::ResetList(ParamListId list) { ToList(list, LB_RESETCONTENT, 0, 0); }

void Win32DialogModel::AddEntry(ParamListId list, const char* text) {
  ToList(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

void Win32DialogModel::SelectEntryByPrefix(ParamListId list, const char* prefix) {
  // The search ignores case, starts after entry 0 and wraps round, so entry 0 is tried last.
  ToList(list, LB_SELECTSTRING, 0, reinterpret_cast<LPARAM>(prefix));
}

bool Win32DialogModel::GetSelectedEntry(ParamListId list, char* buffer, int size) {
  if (size <= 0) return false;
  buffer[0] = '\0';
  const LRESULT index = ToList(list, LB_GETCURSEL, 0, 0);
  if (index == LB_ERR) return false;
  // LB_GETTEXT knows no buffer size: measure first.
  const LRESULT length = ToList(list, LB_GETTEXTLEN, index, 0);
  if (length == LB_ERR || length >= size) return false;
  const LRESULT copied = ToList(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(buffer));
  // An empty entry counts as no selection.
  if (copied == LB_ERR || copied == 0) {
    buffer[0] = '\0';
    return false;
  }
  return true;
}

int Win32DialogModel::EntrySelection(ParamListId list) {
  const LRESULT index = ToList(list, LB_GETCURSEL, 0, 0);
  return index == LB_ERR ? -1 : static_cast<int>(index);
}
