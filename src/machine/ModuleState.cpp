#include "machine/ModuleState.h"

void* moduleHandle = nullptr;
mi* dialogMachine = nullptr;
std::atomic<int32_t> interfaceSlot{0};
std::atomic<bool> interfaceSlotFound{false};
char describeBuffer[32] = {};
