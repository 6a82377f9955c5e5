// Counting of the allocations that the machine under test makes on the calling thread while one of
// its calls is in progress; the host's own work inside that call (khost/HostWork.h: its built-in
// machines, callbacks and streams) is left out. The program that runs the battery supplies the
// counter by replacing the global operator new (CountingNew.cpp); without one, allocations are not
// counted.
#pragma once

namespace khost {

struct AllocationCounter {
  void (*begin)();  // start counting on this thread
  long (*end)();    // stop counting; the allocations since begin
  // Whether what runs now is the machine's (true) or the host's own work; returns what it was.
  bool (*machines)(bool);
};
void SetAllocationCounter(const AllocationCounter* counter);
const AllocationCounter* CurrentAllocationCounter();

}  // namespace khost
