// A target record: chosen by machine name (dialog or saved data), bound to one parameter of that
// machine's description, and checked at every tick so that a machine removed from the song is let
// go and one loaded by name is found again.
#include "target/TargetParam.h"

#include <cstdio>

#include "machine/Machine.h"
#include "machine/ModuleState.h"
#include "platform/Platform.h"
#include "target/Description.h"

namespace {

// How far into a host record the search for the interface pointer may look.
constexpr int32_t kSlotSearchWords = 65536;

const char kNotFoundFormat[] =
    "Machine named '%s' could not be found.\n"
    "Hence machine %s needs reassigning.\n"
    "Reasons:\n"
    "* the file could be corrupted\n"
    "* it is a bug - it happens sometimes :( If you get this message frequently, please let me know";

}  // namespace

CTargetParam::CTargetParam(mi* owner, CHostMachine* ownRecord)
    : host(owner->host),
      ownMachine(ownRecord),
      assigned(false),
      pending(false),
      savedName{},
      machine(nullptr),
      paramIndex(0),
      kind(0),
      param(nullptr),
      attrParam{} {
  // The host keeps every machine's interface pointer at the same word of its record. Our own record
  // is the one place where we know the value to look for: this machine's own address.
  bool found = false;
  if (ownRecord != nullptr) {
    const auto* words = reinterpret_cast<void* const*>(ownRecord);
    const void* self = static_cast<CMachineInterface*>(owner);
    for (int32_t i = 0; i < kSlotSearchWords; ++i) {
      if (words[i] == self) {
        interfaceSlot = i;
        found = true;
        break;
      }
    }
  }
  interfaceSlotFound = found;
}

CMachineInterface* CTargetParam::TargetInterface(CHostMachine* m) {
  if (!interfaceSlotFound || m == nullptr) return nullptr;
  return static_cast<CMachineInterface*>(reinterpret_cast<void* const*>(m)[interfaceSlot]);
}

void CTargetParam::Bind(int32_t newKind, int32_t index) {
  kind = newKind;
  assigned = true;
  paramIndex = index;
  param = nullptr;
  const CMachineInfo* info = host->QueryMachineInfo(machine);
  // A damaged song, or a machine of that name with fewer parameters, can name a parameter the
  // description does not have: such a record is refused, never read or written through.
  if (!DescriptionIsSound(info)) {
    assigned = false;
    return;
  }
  if (kind == tkAttribute) {
    const CAttributeInfo* attr = AttributeDescriptor(*info, index);
    if (attr == nullptr) {
      assigned = false;
      return;
    }
    // Attributes have no descriptor of their own; a word-sized stand-in lets the step player
    // scale onto the attribute's range like onto any parameter.
    attrParam = CParameterInfo{ptWord, attr->label, attr->label, attr->lowest, attr->highest,
                               0, 0, attr->valueDefault};
    param = &attrParam;
    return;
  }
  param = ParamDescriptor(*info, kind, index);
  if (param == nullptr) assigned = false;
}

void CTargetParam::Assign(const char* name, int32_t newKind, int32_t index) {
  machine = name != nullptr ? host->FindMachine(name) : nullptr;
  if (machine == nullptr) {
    assigned = false;
    return;
  }
  pending = false;
  Bind(newKind, index);
}

bool CTargetParam::Validate() {
  if (!assigned) return false;
  if (!pending) {
    // Removed machines do not come back as themselves: the host gives their record a name that
    // finds another machine or none (or no name at all).
    const char* name = host->QueryMachineName(machine);
    if (name != nullptr && host->FindMachine(name) == machine) return true;
    assigned = false;
    return false;
  }
  machine = host->FindMachine(savedName);
  if (machine == nullptr) {
    const char* owner = host->QueryMachineName(ownMachine);
    char text[1024];
    std::snprintf(text, sizeof text, kNotFoundFormat, savedName, owner != nullptr ? owner : "");
    platform::ShowMessage("Error", text, false);
    assigned = false;
    pending = false;
    return false;
  }
  pending = false;
  Bind(kind, paramIndex);
  if (!assigned) return false;
  assigned = Validate();
  return assigned;
}
