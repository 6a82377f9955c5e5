// Where the host keeps each machine's interface pointer in its record: the same word for every
// machine, so one search, in this machine's own record, tells it for all of them. No locks: every
// search that succeeds writes the same value, and once found it is never lost. Atomic only because
// machines are made on one thread while others play on another.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/HostCallbacks.h"
#include "host/MachineInterface.h"

extern std::atomic<int32_t> interfaceSlot;    // word of a host record that holds the pointer
extern std::atomic<bool> interfaceSlotFound;  // a search has found it

// OnInitialise, host thread: looks for self, the machine's own interface, in its own host record.
// A failed search is this machine's alone (the host gave it a bad record): a slot found by another
// machine stays good for all.
void FindInterfaceSlot(CHostMachine* ownRecord, const CMachineInterface* self);
