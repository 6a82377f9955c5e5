// Where a parameter lies in another machine's value blocks and how a value gets there. Nothing is
// cached between sends: the description is asked for afresh, and the offsets walked each time.
#include "target/ValueWriter.h"

#include <cstring>

#include "target/Description.h"
#include "target/TargetParam.h"

namespace {

// Blocks are packed with no alignment, so a word may start at an odd offset: store byte by byte,
// least significant first.
void Store(uint8_t* at, int32_t type, int32_t value) {
  at[0] = static_cast<uint8_t>(value);
  if (type == ptWord) at[1] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> 8);
}

int32_t Widths(const CMachineInfo& info, int32_t first, int32_t count) {
  int32_t sum = 0;
  for (int32_t p = first; p < first + count; ++p) sum += ParamWidth(*info.paramList[p]);
  return sum;
}

}  // namespace

int32_t ParamOffset(const CMachineInfo& info, int32_t kind, uint8_t track, uint8_t index) {
  // Never walks past the counts, whatever index is asked for.
  if (kind == tkGlobal) {
    const int32_t n = index < info.globalParamCount ? index : info.globalParamCount;
    return Widths(info, 0, n);
  }
  if (kind == tkTrack) {
    const int32_t g = info.globalParamCount;
    const int32_t row = Widths(info, g, info.trackParamCount);
    const int32_t n = index < info.trackParamCount ? index : info.trackParamCount;
    return track * row + Widths(info, g, n);
  }
  return 0;
}

void WriteParamValue(const CMachineInfo& info, int32_t kind, int32_t index, int32_t track,
                     CHostMachine* machine, int32_t value) {
  const CParameterInfo* d = ParamDescriptor(info, kind, index);
  CMachineInterface* i = CTargetParam::TargetInterface(machine);
  if (d == nullptr || i == nullptr) return;
  auto* block = static_cast<uint8_t*>(kind == tkGlobal ? i->globalValues : i->trackValues);
  if (block == nullptr) return;
  Store(block + ParamOffset(info, kind, static_cast<uint8_t>(track), static_cast<uint8_t>(index)),
        d->paramType, value);
}

void ResetToNoValue(CHostMachine* machine, const CMachineInfo& info) {
  CMachineInterface* i = CTargetParam::TargetInterface(machine);
  if (i == nullptr) return;
  if (auto* g = static_cast<uint8_t*>(i->globalValues)) {
    for (int32_t p = 0; p < info.globalParamCount; ++p) {
      const CParameterInfo& d = *info.paramList[p];
      Store(g, d.paramType, d.valueNone);
      g += ParamWidth(d);
    }
  }
  // Every row the block has, not only the tracks in use: the machine must see only what we send.
  if (auto* t = static_cast<uint8_t*>(i->trackValues)) {
    const CParameterInfo* const* tracks = info.paramList + info.globalParamCount;
    for (int32_t row = 0; row < info.trackMax; ++row) {
      for (int32_t q = 0; q < info.trackParamCount; ++q) {
        const CParameterInfo& d = *tracks[q];
        Store(t, d.paramType, d.valueNone);
        t += ParamWidth(d);
      }
    }
  }
}

void SendValue(CTargetParam& target, int32_t track, int32_t value, bool callTick, bool resetFirst) {
  if (!target.Usable()) return;
  const CMachineInfo* info = target.host->QueryMachineInfo(target.machine);
  // Asked afresh at every send, so checked afresh too: the reset and the offsets walk the
  // description by its counts.
  if (!DescriptionIsSound(info)) return;
  // A track beyond the machine's rows is skipped whole: no reset, no write, no call.
  if (target.kind == tkTrack && (track < 0 || track >= info->trackMax)) return;
  CMachineInterface* i = CTargetParam::TargetInterface(target.machine);
  if (i == nullptr) return;

  if (target.kind == tkAttribute) {
    if (i->attrValues == nullptr || AttributeDescriptor(*info, target.paramIndex) == nullptr) return;
    std::memcpy(static_cast<int32_t*>(i->attrValues) + target.paramIndex, &value, sizeof value);
    if (callTick) i->ApplyAttributes();
    return;
  }
  if (ParamDescriptor(*info, target.kind, target.paramIndex) == nullptr) return;
  if (resetFirst) ResetToNoValue(target.machine, *info);
  WriteParamValue(*info, target.kind, target.paramIndex, track, target.machine, value);
  if (callTick) i->ProcessTick();
}
