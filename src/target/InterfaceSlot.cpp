#include "target/InterfaceSlot.h"

std::atomic<int32_t> interfaceSlot{0};
std::atomic<bool> interfaceSlotFound{false};

namespace {

// How far into a host record the search for the interface pointer may look.
constexpr int32_t kSlotSearchWords = 65536;

}  // namespace

void FindInterfaceSlot(CHostMachine* ownRecord, const CMachineInterface* self) {
  // Our own record is the one place where we know the value to look for: this machine's address.
  if (ownRecord == nullptr) return;
  const auto* words = reinterpret_cast<void* const*>(ownRecord);
  for (int32_t i = 0; i < kSlotSearchWords; ++i) {
    if (words[i] == self) {
      interfaceSlot = i;
      interfaceSlotFound = true;
      return;
    }
  }
}
