// The dialog model held in memory, for the native build (which has no windows) and for tests of
// both builds; the DLL never carries it. It behaves as the template's controls do (a sorted
// drop-down list that compares without regard to letter case, folded as Windows folds the letters
// of code page 1252, two unsorted lists) and lets a caller
// read what it shows and act as the user would.
#pragma once

#include <string>
#include <vector>

#include "platform/DialogModel.h"

class MemoryDialog final : public DialogModel {
 public:
  void SetInfoText(const char* text) override;
  void ResetMachines() override;
  void AddMachine(const char* name) override;
  int FindMachineExact(const char* name) override;
  int MachineCount() override { return static_cast<int>(machines_.size()); }
  bool GetMachineItem(int index, char* buffer, int size) override;
  void SelectMachine(int index) override;
  void GetMachineText(char* buffer, int size) override;
  void ResetList(ParamListId list) override;
  void AddEntry(ParamListId list, const char* text) override;
  void SelectEntryByPrefix(ParamListId list, const char* prefix) override;
  bool GetSelectedEntry(ParamListId list, char* buffer, int size) override;
  int EntrySelection(ParamListId list) override { return SelectedEntry(list); }

  // What the user sees.
  const std::string& InfoText() const { return info_; }
  const std::vector<std::string>& Machines() const { return machines_; }
  int SelectedMachine() const { return machineSelection_; }
  const std::vector<std::string>& Entries(ParamListId list) const { return Of(list).entries; }
  int SelectedEntry(ParamListId list) const { return Of(list).selection; }

  // What the user does: an index out of range clears the selection, as the real controls do.
  // (Choosing a machine also notifies the dialog; see AssignDialogCommand.)
  void SelectEntry(ParamListId list, int index);

 private:
  struct List {
    std::vector<std::string> entries;
    int selection = -1;
  };
  List& Of(ParamListId list) { return list == plNote ? note_ : velocity_; }
  const List& Of(ParamListId list) const { return list == plNote ? note_ : velocity_; }

  std::string info_;
  std::vector<std::string> machines_;
  int machineSelection_ = -1;
  List note_, velocity_;
};
