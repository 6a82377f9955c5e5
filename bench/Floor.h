// The least work a played step must do, to measure the real thing against: put each target
// machine's blocks back to their no-value codes, store the sent bytes and call that machine's
// ProcessTick through its table. It knows the layout beforehand, which the machine may not: it
// asks the host nothing and walks no descriptor.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/MachineInterface.h"

namespace bench {

// One target machine's blocks and the images that a reset leaves in them.
struct FloorMachine {
  CMachineInterface* machine;
  uint8_t* globals;
  const uint8_t* globalImage;
  size_t globalBytes;
  uint8_t* tracks;
  const uint8_t* trackImage;
  size_t trackBytes;
};

// A sent value at its place in a block.
struct FloorStore {
  uint8_t* at;
  uint8_t value;
};

// Both targets on one machine: one reset, two stores, one call.
void FloorOneMachine(const FloorMachine& m, FloorStore note, FloorStore velocity);

// Each target on its own machine: a reset, a store and a call each, the note's machine first.
void FloorTwoMachines(const FloorMachine& noteMachine, FloorStore note,
                      const FloorMachine& velMachine, FloorStore velocity);

}  // namespace bench
