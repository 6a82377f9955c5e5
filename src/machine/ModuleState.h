// State shared by every machine of the library in the process. No locks: every search for
// interfaceSlot that succeeds writes the same value, and once found it is never lost. Atomic only
// because machines are made on one thread while others play on another.
#pragma once

#include <atomic>
#include <cstdint>

class mi;

extern void* moduleHandle;  // set by the library's entry function at process attach
extern mi* dialogMachine;   // the machine whose assignment dialog is open (or ran last)
extern std::atomic<int32_t>
    interfaceSlot;  // word of a host machine record that holds its interface pointer
extern std::atomic<bool> interfaceSlotFound;  // a search for interfaceSlot has found it
extern char describeBuffer[32];               // value texts formatted from a number
