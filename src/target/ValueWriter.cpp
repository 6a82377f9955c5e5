// Where a parameter lies in another machine's value blocks and how a value gets there. Nothing is
// cached between sends: the description is asked for afresh, and the offsets walked each time.
#include "target/ValueWriter.h"

#include "target/DescriptionCheck.h"
#include "target/Send.h"
#include "target/TargetParam.h"

int32_t ParamOffset(const CMachineInfo& info, int32_t kind, uint8_t track, uint8_t index) {
  // Never walks past the counts, whatever index is asked for.
  const CParameterInfo* const* params = info.paramList;
  if (kind == tkGlobal) {
    const int32_t n = index < info.globalParamCount ? index : info.globalParamCount;
    return static_cast<int32_t>(send::Widths(params, params + n));
  }
  if (kind == tkTrack) {
    // One walk of the row gives both its width and the parameter's place in it.
    const CParameterInfo* const* row = params + info.globalParamCount;
    int32_t width = 0, place = -1;
    for (int32_t q = 0; q < info.trackParamCount; ++q) {
      if (q == index) place = width;
      width += ParamWidth(*row[q]);
    }
    return track * width + (place < 0 ? width : place);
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
  const int32_t offset =
      ParamOffset(info, kind, static_cast<uint8_t>(track), static_cast<uint8_t>(index));
  send::Store(block + offset, d->paramType, value);
}

void ResetToNoValue(CHostMachine* machine, const CMachineInfo& info) {
  if (CMachineInterface* i = CTargetParam::TargetInterface(machine))
    send::ResetToNoValue(*i, info.paramList, info.globalParamCount, info.trackParamCount,
                         info.trackMax);
}

void SendValue(CTargetParam& target, int32_t track, int32_t value, bool callTick, bool resetFirst) {
  if (!target.Usable()) return;
  const auto same = [value](const CParameterInfo&) { return value; };
  if (resetFirst) {
    if (callTick)
      send::Send<send::kReset | send::kTick>(target, track, same);
    else
      send::Send<send::kReset>(target, track, same);
  } else {
    if (callTick)
      send::Send<send::kTick>(target, track, same);
    else
      send::Send<0>(target, track, same);
  }
}
