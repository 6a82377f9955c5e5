// A target record: chosen by machine name (dialog or saved data), bound to one parameter of that
// machine's description, and checked at every tick so that a machine removed from the song is let
// go and one loaded by name is found again.
#include "target/TargetParam.h"

#include <cstdio>
#include <cstring>

#include "platform/Platform.h"
#include "target/DescriptionCheck.h"

namespace {

const char kNotFoundFormat[] =
    "Machine named '%s' could not be found.\n"
    "Hence machine %s needs reassigning.\n"
    "Reasons:\n"
    "* the file could be corrupted\n"
    "* it is a bug - it happens sometimes :( If you get this message frequently, please let me "
    "know";

// The message is formatted into this many bytes; longer names are cut at its end.
constexpr size_t kMessageBytes = 1024;

}  // namespace

CTargetParam::CTargetParam()
    : host(nullptr),
      ownMachine(nullptr),
      assigned(false),
      pending(false),
      savedName{},
      nameCut(false),
      machine(nullptr),
      paramIndex(0),
      kind(0),
      changed_(nullptr) {}

CTargetParam::CTargetParam(CHostCallbacks* ownHost, CHostMachine* ownRecord,
                           const ChangeCall* changed)
    : CTargetParam() {
  host = ownHost;
  ownMachine = ownRecord;
  changed_ = changed;
}

const CMachineInfo* CTargetParam::CurrentDescription() const {
  if (!Usable() || host == nullptr) return nullptr;
  const CMachineInfo* info = host->QueryMachineInfo(machine);
  return DescriptionIsSound(info) ? info : nullptr;
}

const CParameterInfo* CTargetParam::Descriptor(const CMachineInfo& info,
                                               CParameterInfo& attribute) const {
  if (kind != tkAttribute) return ParamDescriptor(info, kind, paramIndex);
  const CAttributeInfo* attr = AttributeDescriptor(info, paramIndex);
  if (attr == nullptr) return nullptr;
  attribute = AttributeStandIn(*attr);
  return &attribute;
}

const CParameterInfo* CTargetParam::CurrentDescriptor(CParameterInfo& attribute,
                                                      const CMachineInfo** info) const {
  const CMachineInfo* now = CurrentDescription();
  if (info != nullptr) *info = now;
  return now != nullptr ? Descriptor(*now, attribute) : nullptr;
}

void CTargetParam::TakeAssignment(const CTargetParam& from) {
  assigned = from.assigned;
  pending = from.pending;
  std::memcpy(savedName, from.savedName, sizeof savedName);
  nameCut = from.nameCut;
  machine = from.machine;
  paramIndex = from.paramIndex;
  kind = from.kind;
}

CTargetParam CTargetParam::Detached() const {
  CTargetParam copy = *this;
  copy.changed_ = nullptr;
  return copy;
}

void CTargetParam::Changed() {
  if (changed_ != nullptr) changed_->call(changed_->context);
}

void CTargetParam::Bind(int32_t newKind, int32_t index) {
  kind = newKind;
  assigned = true;
  paramIndex = index;
  // A damaged song, or a machine of that name with fewer parameters, can name a parameter the
  // description does not have: such a record is refused, never read or written through. A
  // description whose lists hold the parameter but whose trackMax is more than a reset may write
  // keeps the record (its name, its saved bytes, its texts): only the sends refuse it. Nothing of
  // the description is kept; it is only looked at.
  const CMachineInfo* info = host->QueryMachineInfo(machine);
  CParameterInfo attribute;
  if (!DescriptionIsSound(info) || Descriptor(*info, attribute) == nullptr) assigned = false;
}

void CTargetParam::Assign(const char* name, int32_t newKind, int32_t index) {
  machine = name != nullptr ? host->FindMachine(name) : nullptr;
  if (machine == nullptr) {
    assigned = false;
  } else {
    pending = false;
    Bind(newKind, index);
  }
  Changed();
}

bool CTargetParam::Validate() {
  if (!assigned) return false;
  if (!pending) {
    // Removed machines do not come back as themselves: the host gives their record a name that
    // finds another machine or none (or no name at all).
    const char* name = host->QueryMachineName(machine);
    if (name != nullptr && host->FindMachine(name) == machine) return true;
    assigned = false;
    Changed();
    return false;
  }
  // A cut name is not asked for: the host would give a machine whose whole name is the prefix.
  machine = nameCut ? nullptr : host->FindMachine(savedName);
  if (machine == nullptr) {
    const char* owner = host->QueryMachineName(ownMachine);
    char text[kMessageBytes];
    std::snprintf(text, sizeof text, kNotFoundFormat, savedName, owner != nullptr ? owner : "");
    platform::ShowMessage("Error", text, false);
    assigned = false;
    pending = false;
    Changed();
    return false;
  }
  pending = false;
  Bind(kind, paramIndex);
  if (assigned) assigned = Validate();
  Changed();
  return assigned;
}
