// The windows of this process, found, read and worked as a user would: the machine's message
// boxes and its assignment dialog are modal, so a second thread does this while the first waits in
// the machine's call. Windows only.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include <string>
#include <vector>

namespace winauto {

// Visible top-level dialog windows ("#32770") of this process, message boxes among them.
std::vector<HWND> VisibleDialogs();
// The first visible top-level window of this process with this title; null when there is none.
HWND FindWindowTitled(const std::string& title);
// The same, polled about every millisecond until `milliseconds` have passed by the clock: the call
// that should show it may fail to, and then the caller goes on instead of hanging.
HWND WaitForWindow(const std::string& title, int milliseconds = 20000);

// A dialog of statics and buttons alone; one with lists (the assignment dialog) is not.
bool IsMessageBox(HWND dialog);

std::string WindowText(HWND window);
std::string ClassOf(HWND window);
std::string ControlText(HWND dialog, int id);
// A message box's text: its text control's, or the first static that shows any.
std::string MessageBoxText(HWND box);
// Whether it shows an icon.
bool ShowsIcon(HWND box);
// The ids of its visible buttons.
std::vector<int> VisibleButtons(HWND window);

// A combo box's or a list box's entries, by the control's class.
std::vector<std::string> Items(HWND control);
int Selection(HWND control);             // -1: none
std::string SelectedItem(HWND control);  // "": none
// The control's own search, letter case aside: the whole text (`whole`) or its beginning; -1 when
// no entry matches.
int FindItem(HWND control, const std::string& text, bool whole);
// Selects entry `index` (-1: none) of control `id` of the dialog; a combo box then tells its dialog
// of the change, as it does when the user chooses.
void Select(HWND dialog, int id, int index);

// A click on button `id`: sent, so that it returns once the window has handled it.
void Press(HWND window, int id);
// The same, posted: for a thread that must not wait for the window.
void PressLater(HWND window, int id);
void Close(HWND window);

}  // namespace winauto

#endif
