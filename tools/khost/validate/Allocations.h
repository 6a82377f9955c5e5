// Counting of the allocations that the machine under test makes on the calling thread while one of
// its calls is in progress; the host's own work inside that call (its built-in machines, callbacks
// and streams) is left out, told by the host's work hook (khost/HostWork.h), the one switch the
// counting program installs. The program that runs the battery supplies the counter by replacing
// the global operator new (CountingNew.cpp); without one, allocations are not counted.
#pragma once

namespace khost {

struct AllocationCounter {
  void (*begin)();  // start counting on this thread
  long (*end)();    // stop counting; the allocations since begin
};
void SetAllocationCounter(const AllocationCounter* counter);
const AllocationCounter* CurrentAllocationCounter();

}  // namespace khost
