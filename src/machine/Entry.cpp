// The library's two exports. Nothing may throw out of them.
#include <new>

#include "host/MachineInterface.h"
#include "machine/Description.h"
#include "machine/Machine.h"

#define KT_EXPORT extern "C" __attribute__((visibility("default")))

// Host: any time, also before a machine exists; the record is static and never freed.
KT_EXPORT const CMachineInfo* GetInfo() { return &MachineDescription(); }

// Host: one object per machine placed in the song; null when it cannot be allocated.
KT_EXPORT CMachineInterface* CreateMachine() { return new (std::nothrow) mi(); }
