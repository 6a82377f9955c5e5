// Kept in a file of its own and out of line, so that the calls through the tables stay real
// indirect calls and the copies are not folded into the caller's loop.
#include "Floor.h"

#include <cstring>

#include "target/Send.h"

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

// The description is asked for anew at every reset, as part of the measured cost.
void SendReset(const FloorMachine& m) {
  const CMachineInfo* info = m.host->QueryMachineInfo(m.record);
  const CParameterInfo* const* params = info->paramList;
  StoreNoValues(static_cast<uint8_t*>(m.machine->globalValues), params, info->globalParamCount);
  auto* rows = static_cast<uint8_t*>(m.machine->trackValues);
  // The row's length is measured by writing it: Note and Velocity give 2 bytes, eight parameters
  // with two words among them 10. The track descriptors follow the globals in the one list.
  const auto row = static_cast<size_t>(
      StoreNoValues(rows, params + info->globalParamCount, info->trackParamCount) - rows);
  FillRowsByMemcpy(rows, row, row * static_cast<size_t>(info->trackMax));
}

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

}  // namespace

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
