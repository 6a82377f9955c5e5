/*
 * Keeps the process-wide pointer to the installed counter, which stays null until one is set.
 */
#include "validate/Allocations.h"

namespace khost {
namespace {
const AllocationCounter* gCounter = nullptr;
}  // namespace

void SetAllocationCounter(const AllocationCounter* counter) { gCounter = counter; }
const AllocationCounter* CurrentAllocationCounter() { return gCounter; }

}  // namespace khost
