// Placeholder until target records land: every record stays unassigned.
#include "target/TargetParam.h"

#include "machine/Machine.h"

CTargetParam::CTargetParam(mi* owner, CHostMachine* ownRecord)
    : host(owner->host), ownMachine(ownRecord), assigned(false), pending(false), savedName{},
      machine(nullptr), paramIndex(0), kind(0), param(nullptr), attrParam{} {}

void CTargetParam::Bind(int32_t, int32_t) {}
void CTargetParam::Assign(const char*, int32_t, int32_t) {}
bool CTargetParam::Validate() { return Usable(); }
void CTargetParam::Load(CMachineDataInput*) {}
void CTargetParam::Save(CMachineDataOutput*) const {}
CMachineInterface* CTargetParam::TargetInterface(CHostMachine*) { return nullptr; }
