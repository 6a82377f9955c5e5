// The validator counts allocations with the replaced operator new of CountingNew.cpp: linked into
// the programs that run the battery, this installs it, and tells it what the host does for itself.
#include "khost/HostWork.h"
#include "validate/Allocations.h"
#include "validate/CountingNew.h"

namespace {

void Begin() { khost::counting::Begin(); }
long End() { return khost::counting::End().allocations; }

const khost::AllocationCounter kCounter{Begin, End};
// Whose work runs now (khost::counting::Attribute) is switched through the host's work hook alone:
// the host's own operations and the validator's calls back both go through it.
[[maybe_unused]] const bool kInstalled = (khost::SetAllocationCounter(&kCounter),
                                          khost::SetHostWorkHook(khost::counting::Attribute), true);

}  // namespace
