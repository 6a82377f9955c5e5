/*
 * Keeps a row of words, one holding the machine's interface pointer, the others distinct filler
 * values.
 */
#include "khost/Record.h"

namespace khost {

MachineRecord::MachineRecord(int interfaceWord) : interfaceWord_(interfaceWord) {
  for (int i = 0; i < kWords; ++i) words_[i] = 0x4B480001u + 2u * static_cast<unsigned>(i);
  // Throws on an index outside the row, so later accesses go unchecked.
  words_.at(interfaceWord_) = 0;
}

void MachineRecord::SetInterface(void* machine) {
  words_[interfaceWord_] = reinterpret_cast<std::uintptr_t>(machine);
}

void* MachineRecord::Interface() const { return reinterpret_cast<void*>(words_[interfaceWord_]); }

}  // namespace khost
