// The dialog reads a target only while it is usable: a pending record has a name but no machine
// yet, and counts as unassigned here. Every text goes through a 128-byte buffer and is shortened
// to fit; a host answering null for a name or a label is read as an empty text.
#include "ui/AssignDialog.h"

#include <cstdio>
#include <cstring>

#include "machine/Machine.h"
#include "platform/Platform.h"
#include "target/DescriptionCheck.h"
#include "target/TargetParam.h"
#include "ui/MachineItem.h"

namespace {

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The label of the target's parameter in the description its machine has now.
const char* LabelOf(const CTargetParam& target) {
  CParameterInfo attribute;
  const CParameterInfo* p = target.CurrentDescriptor(attribute);
  return p != nullptr ? OrEmpty(p->label) : "";
}

// A machine's name as the dialog holds it: at most 127 characters.
void ShortName(char* name, CHostCallbacks& host, CHostMachine* machine) {
  std::snprintf(name, kDialogTextSize, "%s", OrEmpty(host.QueryMachineName(machine)));
}

// Appends to text (kDialogTextSize bytes), shortened to fit.
// Out of line: inlined, the compiler would warn of the very shortening this is for.
__attribute__((noinline)) void Append(char* text, const char* format, const char* argument) {
  const size_t used = std::strlen(text);
  std::snprintf(text + used, kDialogTextSize - used, format, argument);
}

}  // namespace

// The steps of the dialog, in the order it takes them; this file's alone.
static void FillMachineBox(DialogModel& dialog, CHostCallbacks& host, const char* ownName);
static void SelectCurrentMachine(DialogModel& dialog, const CTargetParam& target);
static void RefillParamLists(DialogModel& dialog, mi& machine);
static void SelectCurrentEntry(DialogModel& dialog, ParamListId list, const CTargetParam& target);
static void ApplyAssignment(DialogModel& dialog, mi& machine);
static void ApplyEntry(const char* entry, const char* machineName, CTargetParam& target);
// The info text for the machine's current assignment, into text (kDialogTextSize bytes).
static void FormatInfoText(char* text, mi& machine);

CMyDataOut::CMyDataOut(DialogModel* destination_, AddMessage addMessage_, const char* leaveOut_)
    : destination(destination_), addMessage(addMessage_), leaveOut{} {
  MakeMachineItem(leaveOut, leaveOut_);
}

void CMyDataOut::WriteBytes(const void* source, int32_t) {
  char item[kDialogTextSize];
  MakeMachineItem(item, static_cast<const char*>(source));
  // Both sides made alike, so a long own name is still left out, and only it.
  if (std::strcmp(item, leaveOut) == 0) return;
  (destination->*addMessage)(item);
}

void FormatInfoText(char* text, mi& machine) {
  CTargetParam note, vel;
  machine.ReadTargets(note, vel);
  const bool noteUsable = note.Usable();
  const bool velUsable = vel.Usable();

  std::snprintf(text, kDialogTextSize, "%s\nCurrent assign:", OrEmpty(machine.OwnName()));
  if (!noteUsable && !velUsable) {
    Append(text, "%s", " None");
    return;
  }
  char name[kDialogTextSize];
  ShortName(name, machine.Host(), noteUsable ? note.machine : vel.machine);
  Append(text, " Machine '%s',\n", name);
  if (noteUsable)
    Append(text, " Note->%s,", LabelOf(note));
  else
    Append(text, "%s", " No note assign,");
  if (velUsable)
    Append(text, " Vel->%s", LabelOf(vel));
  else
    Append(text, "%s", " No vel assign");
}

void InitAssignDialog(DialogModel& dialog, mi& machine) {
  char text[kDialogTextSize];
  FormatInfoText(text, machine);
  dialog.SetInfoText(text);

  FillMachineBox(dialog, machine.Host(), machine.OwnName());

  // Copies: the records belong to tick and work, which may be running on another thread or further
  // up this one's stack.
  CTargetParam note, vel;
  machine.ReadTargets(note, vel);
  if (note.Usable())
    SelectCurrentMachine(dialog, note);
  else if (vel.Usable())
    SelectCurrentMachine(dialog, vel);

  RefillParamLists(dialog, machine);
  if (note.Usable()) SelectCurrentEntry(dialog, plNote, note);
  if (vel.Usable()) SelectCurrentEntry(dialog, plVelocity, vel);
  dialog.opening = {false, dialog.EntrySelection(plNote), dialog.EntrySelection(plVelocity)};
}

void FillMachineBox(DialogModel& dialog, CHostCallbacks& host, const char* ownName) {
  CMyDataOut collector(&dialog, &DialogModel::AddMachine, ownName);
  dialog.ResetMachines();
  host.EnumerateMachineNames(&collector);
}

// The box's item equal to name byte for byte, or -1.
static int FindSameName(DialogModel& dialog, const char* name) {
  char item[kDialogTextSize];
  const int count = dialog.MachineCount();
  for (int i = 0; i < count; ++i)
    if (dialog.GetMachineItem(i, item, sizeof item) && std::strcmp(item, name) == 0) return i;
  return -1;
}

void SelectCurrentMachine(DialogModel& dialog, const CTargetParam& target) {
  char item[kDialogTextSize];
  MakeMachineItem(item, target.host->QueryMachineName(target.machine));
  // Letter case is ignored, but the very name wins: with "synth" and "SYNTH" in the song, a target
  // on SYNTH shows SYNTH, and OK keeps it there.
  int index = FindSameName(dialog, item);
  if (index < 0) index = dialog.FindMachineExact(item);
  if (index >= 0) dialog.SelectMachine(index);
}

void RefillParamLists(DialogModel& dialog, mi& machine) {
  dialog.ResetList(plNote);
  dialog.ResetList(plVelocity);
  char name[kDialogTextSize];
  dialog.GetMachineText(name, sizeof name);
  if (name[0] == '\0') return;
  CHostCallbacks& host = machine.Host();
  const MachineOfItem named(host, name);
  CHostMachine* chosen = named.Name() != nullptr ? host.FindMachine(named.Name()) : nullptr;
  if (chosen == nullptr) return;
  FillParamList(dialog, plNote, host, chosen, kNoteListFilter);
  FillParamList(dialog, plVelocity, host, chosen, kVelocityListFilter);
}

void FillParamList(DialogModel& dialog, ParamListId list, CHostCallbacks& host,
                   CHostMachine* machine, uint8_t filter) {
  const CMachineInfo* info = host.QueryMachineInfo(machine);
  // A description that does not hold what its counts promise offers nothing: no entry of it could
  // be assigned, and walking it by its counts would read past its end. Nor does one with more rows
  // than a send may reset: every send into it is refused, so an entry chosen would never play.
  // A target already on it keeps its place (OK without a change keeps it) and plays once the
  // machine describes itself soundly again.
  if (!DescriptionIsSound(info) || !RowsWritable(*info)) return;
  char entry[kDialogTextSize];
  struct Group {
    uint8_t flag;
    int32_t kind;
    int32_t count;
  };
  const Group groups[] = {{lfGlobals, tkGlobal, info->globalParamCount},
                          {lfTracks, tkTrack, info->trackParamCount}};
  for (const Group& g : groups) {
    if (!(filter & g.flag)) continue;
    for (int32_t i = 0; i < g.count; ++i) {
      const CParameterInfo* p = ParamDescriptor(*info, g.kind, i);
      if (!(filter & TypeFilterFlag(p->paramType))) continue;
      FormatEntry(entry, KindLetter(g.kind), i, p->label);
      dialog.AddEntry(list, entry);
    }
  }
  if (filter & lfAttributes)
    for (int32_t i = 0; i < info->attrCount; ++i) {
      FormatEntry(entry, KindLetter(tkAttribute), i, AttributeDescriptor(*info, i)->label);
      dialog.AddEntry(list, entry);
    }
}

void SelectCurrentEntry(DialogModel& dialog, ParamListId list, const CTargetParam& target) {
  char text[kDialogTextSize];
  FormatEntry(text, KindLetter(target.kind), target.paramIndex, LabelOf(target));
  platform::DebugOutput(text);
  dialog.SelectEntryByPrefix(list, text);
}

void ApplyEntry(const char* entry, const char* machineName, CTargetParam& target) {
  const EntryTarget chosen = ParseEntry(entry);
  target.Assign(machineName, chosen.kind, chosen.index);
}

void ApplyAssignment(DialogModel& dialog, mi& machine) {
  char name[kDialogTextSize];
  dialog.GetMachineText(name, sizeof name);
  if (name[0] == '\0') return;

  // Everything the user chose is read before the targets change.
  char noteEntry[kDialogTextSize];
  char velEntry[kDialogTextSize];
  const bool noteChosen =
      dialog.GetSelectedEntry(plNote, noteEntry, sizeof noteEntry) && noteEntry[0] != '\0';
  const bool velChosen =
      dialog.GetSelectedEntry(plVelocity, velEntry, sizeof velEntry) && velEntry[0] != '\0';

  // The choice is made on copies and handed over whole: tick and work take it between their calls
  // and never see a record half-changed, and OK never waits for them, wherever they are.
  CTargetParam note, vel;
  machine.ReadTargets(note, vel);
  // OK changes only what the user changed: a list still showing the selection it was filled with,
  // under the machine the box opened on, keeps its target exactly (an attribute target, which no
  // list offers; a loaded target not resolved yet; a velocity target on another machine).
  const bool boxChosen = dialog.opening.machineChosen;
  struct Choice {
    CTargetParam* target;
    uint32_t mask;
    bool changed;
    bool chosen;
    const char* entry;
  };
  const Choice choices[] = {
      {&note, cmNote, boxChosen || dialog.EntrySelection(plNote) != dialog.opening.noteEntry,
       noteChosen, noteEntry},
      {&vel, cmVelocity, boxChosen || dialog.EntrySelection(plVelocity) != dialog.opening.velEntry,
       velChosen, velEntry}};
  const MachineOfItem named(machine.Host(), name);
  uint32_t changed = 0;
  for (const Choice& c : choices) {
    if (!c.changed) continue;
    changed |= c.mask;
    if (c.chosen)
      ApplyEntry(c.entry, named.Name(), *c.target);
    else
      c.target->assigned = false;
  }
  // Only what this OK changed: it lands on whatever another OK, at the same moment or before, left
  // waiting, and the rest of that choice stands.
  if (changed != 0) machine.OfferTargets(note, vel, changed);
}

DialogCommandResult AssignDialogCommand(DialogModel& dialog, mi* machine, int control,
                                        int notification) {
  switch (control) {
    case kOkButton:
      if (machine != nullptr) ApplyAssignment(dialog, *machine);
      return {true, true};
    case kCancelButton:
      return {true, true};
    case IDC_MACHINE_BOX:
      if (notification == kMachineBoxSelChange && machine != nullptr) {
        dialog.opening.machineChosen = true;
        RefillParamLists(dialog, *machine);
      }
      return {true, false};
    default:
      return {false, false};
  }
}
