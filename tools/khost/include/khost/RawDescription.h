// A machine description as a host hands it out: a CMachineInfo and everything it points to (its
// parameter and attribute records, their lists, every text) in one allocation of its own, so that
// a host can replace a machine's description and free the old one, and any later read of the old
// one fails at once: under AddressSanitizer it goes back to the heap, which poisons it; natively
// otherwise, and on Windows, its pages are made inaccessible (mprotect, VirtualProtect) and their
// addresses are never handed out again while the object lives.
#pragma once

#include <cstddef>

#include "khost/Abi.h"
#include "khost/Description.h"

namespace khost {

class RawDescription {
 public:
  // `commands` is the command list as one text, entries separated by '\n'.
  RawDescription(const MachineDesc& desc, const char* commands);
  ~RawDescription();
  RawDescription(const RawDescription&) = delete;
  RawDescription& operator=(const RawDescription&) = delete;

  // Valid until Free; the counts and trackMax may be edited to hand out a description that lies.
  CMachineInfo* Info() { return info_; }
  const CMachineInfo* Info() const { return info_; }
  // Every byte of it stops being readable. Info() keeps the old address, now dangling.
  void Free();
  bool Freed() const { return freed_; }

 private:
  unsigned char* memory_ = nullptr;
  std::size_t size_ = 0;
  CMachineInfo* info_ = nullptr;
  bool freed_ = false;
};

}  // namespace khost
