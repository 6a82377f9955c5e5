#include "khost/Record.h"

namespace khost {

MachineRecord::MachineRecord() {
  for (int i = 0; i < kWords; ++i) words_[i] = 0x4B480001u + 2u * static_cast<unsigned>(i);
  words_[kInterfaceWord] = 0;
}

void MachineRecord::SetInterface(void* machine) {
  words_[kInterfaceWord] = reinterpret_cast<std::uintptr_t>(machine);
}

void* MachineRecord::Interface() const { return reinterpret_cast<void*>(words_[kInterfaceWord]); }

}  // namespace khost
