// What the host does for itself inside a machine's call: a built-in machine's calls (made by the
// machine playing into it), the callbacks the host offers and its streams, each operation of their
// tables wrapped once where the table is made. A counter of what a machine allocates (the
// validator's) installs a hook that leaves this work out.
#pragma once

namespace khost {

// Says whether what runs now on this thread is the machine's own work; returns what it said before.
using HostWorkHook = bool (*)(bool machines);
void SetHostWorkHook(HostWorkHook hook);
HostWorkHook CurrentHostWorkHook();

// The host's own work for as long as it lives; what was said before comes back at its end.
class HostWork {
 public:
  HostWork();
  ~HostWork();
  HostWork(const HostWork&) = delete;
  HostWork& operator=(const HostWork&) = delete;

 private:
  bool machines_ = true;
};

}  // namespace khost
