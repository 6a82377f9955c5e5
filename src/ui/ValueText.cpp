// Placeholder until value texts land.
#include "machine/Machine.h"

const char* mi::TextForValue(int32_t, int32_t) { return nullptr; }
