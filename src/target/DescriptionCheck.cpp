/*
 * Checks a whole description, and looks up single descriptors by index, relying on counts and
 * lists checked beforehand.
 */
#include "target/DescriptionCheck.h"

#include "target/TargetParam.h"

bool DescriptionIsSound(const CMachineInfo* info) {
  // Counts go first: at most 4096 each, they cannot overflow the sum.
  return info != nullptr && ListCountsSound(*info) &&
         ListsHold(*info, info->globalParamCount + info->trackParamCount);
}

const CParameterInfo* ParamDescriptor(const CMachineInfo& info, int32_t kind, int32_t index) {
  if (index < 0) return nullptr;
  if (kind == tkGlobal) return index < info.globalParamCount ? info.paramList[index] : nullptr;
  // Track entries follow the globals: with 3 globals, track index 1 is paramList[4].
  if (kind == tkTrack)
    return index < info.trackParamCount ? info.paramList[info.globalParamCount + index] : nullptr;
  return nullptr;
}

const CAttributeInfo* AttributeDescriptor(const CMachineInfo& info, int32_t index) {
  return index >= 0 && index < info.attrCount ? info.attrList[index] : nullptr;
}
