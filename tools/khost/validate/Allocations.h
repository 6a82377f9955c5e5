// Counting of the allocations that the calling thread makes while a machine call is in progress.
// The program that runs the battery supplies the counter by replacing the global operator new
// (CountingNew.cpp); without one, allocations are not counted.
#pragma once

namespace khost {

struct AllocationCounter {
  void (*begin)();  // start counting on this thread
  long (*end)();    // stop counting; the allocations since begin
};
void SetAllocationCounter(const AllocationCounter* counter);
const AllocationCounter* CurrentAllocationCounter();

}  // namespace khost
