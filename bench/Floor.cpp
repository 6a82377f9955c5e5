// Kept in a file of its own and out of line, so that the call through the table stays a real
// indirect call and the copies are not folded into the caller's loop.
#include "Floor.h"

#include <cstring>

namespace bench {

namespace {

void Reset(const FloorMachine& m) {
  std::memcpy(m.globals, m.globalImage, m.globalBytes);
  std::memcpy(m.tracks, m.trackImage, m.trackBytes);
}

}  // namespace

__attribute__((noinline)) void FloorOneMachine(const FloorMachine& m, FloorStore note,
                                               FloorStore velocity) {
  Reset(m);
  *note.at = note.value;
  *velocity.at = velocity.value;
  m.machine->ProcessTick();
}

__attribute__((noinline)) void FloorTwoMachines(const FloorMachine& noteMachine, FloorStore note,
                                                const FloorMachine& velMachine,
                                                FloorStore velocity) {
  Reset(noteMachine);
  *note.at = note.value;
  noteMachine.machine->ProcessTick();
  Reset(velMachine);
  *velocity.at = velocity.value;
  velMachine.machine->ProcessTick();
}

}  // namespace bench
