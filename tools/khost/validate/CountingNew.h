// The global operator new and delete, replaced by a program that links CountingNew.cpp (never a
// library), and counted on the calling thread between Begin and End. Both `khost validate` and the
// machine's own no-allocation test count with it.
#pragma once

namespace khost::counting {

struct Counts {
  long allocations;
  long releases;
};

// From now on, this thread's allocations and releases are counted (afresh from zero).
void Begin();
// Stops counting on this thread: what it counted since Begin.
Counts End();
// Whether what runs now on this thread is the machine's (counted) or the host's own work inside
// the machine's call (not counted); returns what was said before. Begin says the machine's.
bool Attribute(bool machines);

}  // namespace khost::counting
