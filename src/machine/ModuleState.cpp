#include "machine/ModuleState.h"

void* moduleHandle = nullptr;
mi* dialogMachine = nullptr;
int32_t interfaceSlot = 0;
bool interfaceSlotFound = false;
char describeBuffer[32] = {};
