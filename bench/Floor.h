// The least work a played step must do, to measure the real thing against. Three floors:
//
// - The checked floor is the send floor with what each send must add by itself: it asks the host
//   for the target's description at every send and checks what the machine's refusals need (the
//   counts and trackMax within their bounds, the track within the rows, the index within its
//   kind, every attribute and every entry of the parameter list that the send reads, looked at by
//   the tree's own EntriesPresent), finds the target's interface through its host record, walks
//   the descriptors' widths to the value's place, scales the velocity onto its parameter's range,
//   then resets as the send floor does (the note's send, or each send of two machines), stores the
//   value and calls the target's ProcessTick (the velocity's send, or each send of two machines).
//   What a step costs beyond it is the machine's own.
// - The send floor does what any send must, knowing nothing beforehand but where the value goes:
//   it asks the host for the target's description through the host's table, reads each
//   descriptor's type and no-value code and stores the code (the globals and the first row),
//   fills the other rows by copies doubling in length, stores the value and calls the target's
//   ProcessTick through its table. It checks nothing and finds no place: the machine's checks of
//   the description and its walk to the value's place are what a step costs beyond it.
// - The memcpy floor knows the blocks' bytes beforehand: it copies precomputed images into them,
//   stores the value and calls the tick. It reads no description at all.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/HostCallbacks.h"
#include "host/MachineInterface.h"

namespace bench {

// One target machine as a send reaches it: the host that describes it, its record there and its
// interface, with the images the memcpy floor copies.
struct FloorMachine {
  CHostCallbacks* host;
  CHostMachine* record;
  CMachineInterface* machine;
  const uint8_t* globalImage;
  size_t globalBytes;
  const uint8_t* trackImage;
  size_t trackBytes;
};

// A sent value at its place in a block.
struct FloorStore {
  uint8_t* at;
  uint8_t value;
};

// A target parameter as the checked floor finds it: its kind (global or track) and index.
struct FloorTarget {
  int32_t kind;
  int32_t index;
};

// What a played step sends: its row (Target Track), its note, and its velocity with the scale
// (Vel Mult / 128) it is taken by.
struct FloorStep {
  int32_t track;
  int32_t note;
  int32_t velocity;
  float scale;
};

// Rows 1 … of a block of `total` bytes from its first row of `row` bytes, by copies doubling in
// length: with plain memcpy calls (the send floor's way), and with the copies a send makes
// (src/target/Send.h), to show whether the hand-made short copies there pay.
void FillRowsByMemcpy(uint8_t* rows, size_t row, size_t total);
void FillRowsAsSendDoes(uint8_t* rows, size_t row, size_t total);

// Both targets on one machine: one reset, two stores, one call.
void SendFloorOneMachine(const FloorMachine& m, FloorStore note, FloorStore velocity);
void MemcpyFloorOneMachine(const FloorMachine& m, FloorStore note, FloorStore velocity);

// Each target on its own machine: a reset, a store and a call each, the note's machine first.
void SendFloorTwoMachines(const FloorMachine& noteMachine, FloorStore note,
                          const FloorMachine& velMachine, FloorStore velocity);
void MemcpyFloorTwoMachines(const FloorMachine& noteMachine, FloorStore note,
                            const FloorMachine& velMachine, FloorStore velocity);

// The checked floor: both targets on one machine (the note's send resets, the velocity's send
// ticks), or each on its own machine (each send resets and ticks), the note's first.
void CheckedFloorOneMachine(const FloorMachine& m, FloorTarget note, FloorTarget velocity,
                            FloorStep step);
void CheckedFloorTwoMachines(const FloorMachine& noteMachine, FloorTarget note,
                             const FloorMachine& velMachine, FloorTarget velocity, FloorStep step);

}  // namespace bench
