// The dialog model over the real controls of dialog template 101, reached by their ids.
#pragma once

#include <windows.h>

#include "platform/DialogModel.h"

class Win32DialogModel final : public DialogModel {
 public:
  // The dialog window is known from WM_INITDIALOG on.
  void Attach(HWND dialog) { dialog_ = dialog; }

  void SetInfoText(const char* text) override;
  void ResetMachines() override;
  void AddMachine(const char* name) override;
  int FindMachineExact(const char* name) override;
  int MachineCount() override;
  bool GetMachineItem(int index, char* buffer, int size) override;
  void SelectMachine(int index) override;
  void GetMachineText(char* buffer, int size) override;
  void ResetList(ParamListId list) override;
  void AddEntry(ParamListId list, const char* text) override;
  void SelectEntryByPrefix(ParamListId list, const char* prefix) override;
  bool GetSelectedEntry(ParamListId list, char* buffer, int size) override;
  int EntrySelection(ParamListId list) override;

 private:
  LRESULT ToMachineBox(UINT message, WPARAM w, LPARAM l);
  LRESULT ToList(ParamListId list, UINT message, WPARAM w, LPARAM l);

  HWND dialog_ = nullptr;
};
