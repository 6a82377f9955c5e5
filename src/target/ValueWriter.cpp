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

// Each parameter's no-value code, packed from `at` on; returns the bytes written.
size_t StoreNoValues(uint8_t* at, const CParameterInfo* const* params, int32_t count) {
  uint8_t* const start = at;
  for (int32_t p = 0; p < count; ++p) {
    const CParameterInfo& d = *params[p];
    Store(at, d.paramType, d.valueNone);
    at += ParamWidth(d);
  }
  return static_cast<size_t>(at - start);
}

int32_t Widths(const CMachineInfo& info, int32_t first, int32_t count) {
  int32_t sum = 0;
  for (int32_t p = first; p < first + count; ++p) sum += ParamWidth(*info.paramList[p]);
  return sum;
}

// The two halves of a send, on the interface and the descriptor that the send has found already.
void ResetBlocks(CMachineInterface& i, const CMachineInfo& info) {
  if (auto* g = static_cast<uint8_t*>(i.globalValues))
    StoreNoValues(g, info.paramList, info.globalParamCount);
  // Every row the block has, not only the tracks in use: the machine must see only what we send.
  // The rows are alike, so only the first is walked; copies doubling in length fill the others,
  // which keeps the reset of a large block near the cost of one memcpy.
  auto* t = static_cast<uint8_t*>(i.trackValues);
  if (t == nullptr || info.trackMax <= 0) return;
  const size_t row = StoreNoValues(t, info.paramList + info.globalParamCount, info.trackParamCount);
  const size_t total = row * static_cast<size_t>(info.trackMax);
  for (size_t done = row; done > 0 && done < total; done *= 2)
    std::memcpy(t + done, t, done < total - done ? done : total - done);
}

void WriteValue(CMachineInterface& i, const CMachineInfo& info, const CParameterInfo& d,
                int32_t kind, int32_t index, int32_t track, int32_t value) {
  auto* block = static_cast<uint8_t*>(kind == tkGlobal ? i.globalValues : i.trackValues);
  if (block == nullptr) return;
  Store(block + ParamOffset(info, kind, static_cast<uint8_t>(track), static_cast<uint8_t>(index)),
        d.paramType, value);
}

}  // namespace

int32_t ParamOffset(const CMachineInfo& info, int32_t kind, uint8_t track, uint8_t index) {
  // Never walks past the counts, whatever index is asked for.
  if (kind == tkGlobal) {
    const int32_t n = index < info.globalParamCount ? index : info.globalParamCount;
    return Widths(info, 0, n);
  }
  if (kind == tkTrack) {
    // One walk of the row gives both its width and the parameter's place in it.
    const CParameterInfo* const* row = info.paramList + info.globalParamCount;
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
  WriteValue(*i, info, *d, kind, index, track, value);
}

void ResetToNoValue(CHostMachine* machine, const CMachineInfo& info) {
  if (CMachineInterface* i = CTargetParam::TargetInterface(machine)) ResetBlocks(*i, info);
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
  const CParameterInfo* d = ParamDescriptor(*info, target.kind, target.paramIndex);
  if (d == nullptr) return;
  if (resetFirst) ResetBlocks(*i, *info);
  WriteValue(*i, *info, *d, target.kind, target.paramIndex, track, value);
  if (callTick) i->ProcessTick();
}
