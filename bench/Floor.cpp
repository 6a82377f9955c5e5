// Kept in a file of its own and out of line, so that the calls through the tables stay real
// indirect calls and the copies are not folded into the caller's loop.
#include "Floor.h"

#include <cstring>

#include "target/DescriptionCheck.h"
#include "target/Send.h"
#include "target/TargetParam.h"

namespace bench {

// The first row must already be in place. Each pass copies the filled part behind itself, the last
// one only what remains, so source and target never overlap: a row of 10 bytes in a block of 160
// takes four copies, of 10, 20, 40 and 80. A row of 0 is allowed only with a total of 0, since
// doubling 0 gets nowhere.
__attribute__((noinline)) void FillRowsByMemcpy(uint8_t* rows, size_t row, size_t total) {
  for (size_t done = row; done < total; done *= 2)
    std::memcpy(rows + done, rows, total - done < done ? total - done : done);
}

__attribute__((noinline)) void FillRowsAsSendDoes(uint8_t* rows, size_t row, size_t total) {
  send::CopyFirstRow(rows, row, total);
}

namespace {

// Each descriptor's no-value code from `at` on, a word's in two bytes; returns where the next goes.
uint8_t* StoreNoValues(uint8_t* at, const CParameterInfo* const* p, int32_t n) {
  for (int32_t k = 0; k < n; ++k) {
    const int32_t type = p[k]->paramType;
    // Unsigned, so that the shift below moves plain bits: 0xFFFF in a word gives the bytes FF FF,
    // low byte first.
    const auto none = static_cast<uint32_t>(p[k]->valueNone);
    *at++ = static_cast<uint8_t>(none);
    if (type == ptWord) *at++ = static_cast<uint8_t>(none >> 8);
  }
  return at;
}

// The send floor's reset, into the blocks of i by the description info.
void ResetBy(const CMachineInfo& info, CMachineInterface& i) {
  const CParameterInfo* const* params = info.paramList;
  StoreNoValues(static_cast<uint8_t*>(i.globalValues), params, info.globalParamCount);
  auto* rows = static_cast<uint8_t*>(i.trackValues);
  const auto row = static_cast<size_t>(
      StoreNoValues(rows, params + info.globalParamCount, info.trackParamCount) - rows);
  FillRowsByMemcpy(rows, row, row * static_cast<size_t>(info.trackMax));
}

void SendReset(const FloorMachine& m) { ResetBy(*m.host->QueryMachineInfo(m.record), *m.machine); }

// The byte counts are those of the images, so each image must be exactly as long as its block.
void MemcpyReset(const FloorMachine& m) {
  std::memcpy(m.machine->globalValues, m.globalImage, m.globalBytes);
  std::memcpy(m.machine->trackValues, m.trackImage, m.trackBytes);
}

template <void (*Reset)(const FloorMachine&)>
void OneMachine(const FloorMachine& m, FloorStore note, FloorStore velocity) {
  // The reset comes first: done after the stores it would wipe both values before the tick.
  Reset(m);
  *note.at = note.value;
  *velocity.at = velocity.value;
  m.machine->ProcessTick();
}

template <void (*Reset)(const FloorMachine&)>
void TwoMachines(const FloorMachine& noteMachine, FloorStore note, const FloorMachine& velMachine,
                 FloorStore velocity) {
  // The first machine's tick runs before the second is touched. Given one machine twice, this
  // would reset and tick it twice where OneMachine does so once.
  Reset(noteMachine);
  *note.at = note.value;
  noteMachine.machine->ProcessTick();
  Reset(velMachine);
  *velocity.at = velocity.value;
  velMachine.machine->ProcessTick();
}

// --- The checked floor ---------------------------------------------------------------------

bool Within(int32_t count, int32_t bound) {
  return static_cast<uint32_t>(count) <= static_cast<uint32_t>(bound);
}

// The velocity onto the parameter's range: a switch is on above 128, no velocity is the lowest,
// and otherwise v / 254 at the scale, held at 1, across lowest … highest, truncated.
int32_t Scaled(const CParameterInfo& p, int32_t v, float scale) {
  if (p.paramType == ptSwitch) return v > 128 ? 1 : 0;
  if (v <= 0) return p.lowest;
  float x = static_cast<float>(v) / 254.0f * scale;
  if (x > 1.0f) x = 1.0f;
  return static_cast<int32_t>((static_cast<double>(p.highest) - p.lowest) * x + p.lowest);
}

// One send: false when it is refused or skipped.
bool CheckedSend(const FloorMachine& m, FloorTarget target, const FloorStep& step, bool velocity,
                 bool reset, bool tick) {
  const CMachineInfo* info = m.host->QueryMachineInfo(m.record);
  if (info == nullptr) return false;
  const int32_t globals = info->globalParamCount, rowParams = info->trackParamCount;
  const int32_t rows = info->trackMax;
  if (!Within(globals, kMaxDescriptionCount) || !Within(rowParams, kMaxDescriptionCount) ||
      !Within(info->attrCount, kMaxDescriptionCount) || !Within(rows, kMaxTrackRows))
    return false;
  const bool track = target.kind == tkTrack;
  if (track && static_cast<uint32_t>(step.track) >= static_cast<uint32_t>(rows)) return false;
  if (static_cast<uint32_t>(target.index) >= static_cast<uint32_t>(track ? rowParams : globals))
    return false;
  // The entries this send reads: all of them with the reset or beyond row 0, else up to its own.
  int32_t read = track ? globals + target.index + 1 : globals;
  if (reset || (track && step.track != 0)) read = globals + rowParams;
  if (!EntriesPresent(info->paramList, read) || !EntriesPresent(info->attrList, info->attrCount))
    return false;
  CMachineInterface* i = CTargetParam::TargetInterface(m.record);
  if (i == nullptr) return false;

  const CParameterInfo* const* params = info->paramList;
  const CParameterInfo* const* row = params + globals;
  const CParameterInfo& p = *(track ? row : params)[target.index];
  const int32_t value = velocity ? Scaled(p, step.velocity, step.scale) : step.note;
  if (reset) ResetBy(*info, *i);
  // The value's place: the widths before it in its list, and the rows before its own.
  const CParameterInfo* const* list = track ? row : params;
  size_t offset = send::Widths(list, list + target.index);
  if (track && step.track != 0)
    offset += static_cast<size_t>(step.track) * send::Widths(row, row + rowParams);
  auto* at = static_cast<uint8_t*>(track ? i->trackValues : i->globalValues) + offset;
  at[0] = static_cast<uint8_t>(value);
  if (p.paramType == ptWord) at[1] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> 8);
  if (tick) i->ProcessTick();
  return true;
}

}  // namespace

__attribute__((noinline)) void CheckedFloorOneMachine(const FloorMachine& m, FloorTarget note,
                                                      FloorTarget velocity, FloorStep step) {
  CheckedSend(m, note, step, false, true, false);
  CheckedSend(m, velocity, step, true, false, true);
}

__attribute__((noinline)) void CheckedFloorTwoMachines(const FloorMachine& noteMachine,
                                                       FloorTarget note,
                                                       const FloorMachine& velMachine,
                                                       FloorTarget velocity, FloorStep step) {
  CheckedSend(noteMachine, note, step, false, true, true);
  CheckedSend(velMachine, velocity, step, true, true, true);
}

__attribute__((noinline)) void SendFloorOneMachine(const FloorMachine& m, FloorStore note,
                                                   FloorStore velocity) {
  OneMachine<SendReset>(m, note, velocity);
}

__attribute__((noinline)) void MemcpyFloorOneMachine(const FloorMachine& m, FloorStore note,
                                                     FloorStore velocity) {
  OneMachine<MemcpyReset>(m, note, velocity);
}

__attribute__((noinline)) void SendFloorTwoMachines(const FloorMachine& noteMachine,
                                                    FloorStore note, const FloorMachine& velMachine,
                                                    FloorStore velocity) {
  TwoMachines<SendReset>(noteMachine, note, velMachine, velocity);
}

__attribute__((noinline)) void MemcpyFloorTwoMachines(const FloorMachine& noteMachine,
                                                      FloorStore note,
                                                      const FloorMachine& velMachine,
                                                      FloorStore velocity) {
  TwoMachines<MemcpyReset>(noteMachine, note, velMachine, velocity);
}

}  // namespace bench
