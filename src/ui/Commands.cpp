// Placeholder until the command menu lands.
#include "machine/Machine.h"

void mi::RunCommand(int32_t) {}
