// State shared by every machine of the library in the process. No locks: the host does not run
// two calls of one machine at once, and every search for interfaceSlot writes the same value.
#pragma once

#include <cstdint>

class mi;

extern void* moduleHandle;        // set by the library's entry function at process attach
extern mi* dialogMachine;         // the machine whose assignment dialog is open (or ran last)
extern int32_t interfaceSlot;     // word of a host machine record that holds its interface pointer
extern bool interfaceSlotFound;   // the last search for interfaceSlot found it
extern char describeBuffer[32];   // value texts formatted from a number
