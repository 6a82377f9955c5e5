#include "target/Description.h"

#include "target/TargetParam.h"

namespace {
// No real machine comes near these; a larger count is damage, not a description.
constexpr int32_t kMaxCount = 4096;
// The host's patterns hold at most 128 tracks, and so does every machine's track block we know
// of; twice that leaves room for an odd machine while a reset stays a few kilobytes. A trackMax
// beyond it would have every reset write (and a lying one, write past) megabytes to gigabytes.
constexpr int32_t kMaxTrackRows = 256;

bool CountSound(int32_t count) { return count >= 0 && count <= kMaxCount; }
}  // namespace

bool DescriptionIsSound(const CMachineInfo* info) {
  if (info == nullptr) return false;
  if (!CountSound(info->globalParamCount) || !CountSound(info->trackParamCount) ||
      !CountSound(info->attrCount) || info->trackMax < 0 ||
      info->trackMax > kMaxTrackRows)
    return false;
  const int32_t params = info->globalParamCount + info->trackParamCount;
  if (params > 0 && info->paramList == nullptr) return false;
  for (int32_t p = 0; p < params; ++p)
    if (info->paramList[p] == nullptr) return false;
  if (info->attrCount > 0 && info->attrList == nullptr) return false;
  for (int32_t a = 0; a < info->attrCount; ++a)
    if (info->attrList[a] == nullptr) return false;
  return true;
}

const CParameterInfo* ParamDescriptor(const CMachineInfo& info, int32_t kind, int32_t index) {
  if (index < 0) return nullptr;
  if (kind == tkGlobal)
    return index < info.globalParamCount ? info.paramList[index] : nullptr;
  if (kind == tkTrack)
    return index < info.trackParamCount ? info.paramList[info.globalParamCount + index] : nullptr;
  return nullptr;
}

const CAttributeInfo* AttributeDescriptor(const CMachineInfo& info, int32_t index) {
  return index >= 0 && index < info.attrCount ? info.attrList[index] : nullptr;
}
