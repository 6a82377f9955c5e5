// The host's record of one machine (what machines see as an opaque CHostMachine).
#pragma once

#include <array>
#include <cstdint>

#include "khost/Abi.h"

namespace khost {

// A block of pointer-sized words. One fixed word holds the machine's interface pointer; machines
// find that word by scanning their own record for their own address, so no other word may ever
// equal an interface pointer: the others hold odd values, which no object address is.
class MachineRecord {
 public:
  static constexpr int kWords = 64;
  static constexpr int kInterfaceWord = 7;

  // `interfaceWord`: where this host keeps the pointer, the same word for every machine of a song.
  explicit MachineRecord(int interfaceWord = kInterfaceWord);
  MachineRecord(const MachineRecord&) = delete;
  MachineRecord& operator=(const MachineRecord&) = delete;

  CHostMachine* Raw() { return reinterpret_cast<CHostMachine*>(words_.data()); }
  const CHostMachine* Raw() const { return reinterpret_cast<const CHostMachine*>(words_.data()); }

  void SetInterface(void* machine);
  void* Interface() const;
  std::uintptr_t WordAt(int index) const { return words_.at(index); }
  int InterfaceWord() const { return interfaceWord_; }

 private:
  std::array<std::uintptr_t, kWords> words_;
  int interfaceWord_;
};

}  // namespace khost
