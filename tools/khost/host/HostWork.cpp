/*
 * Brackets a piece of work with two calls of one process-wide hook: the constructor keeps what
 * hook(false) returns, the destructor hands it back.
 */
#include "khost/HostWork.h"

#include <atomic>

namespace khost {
namespace {
std::atomic<HostWorkHook> gHook{nullptr};
}  // namespace

void SetHostWorkHook(HostWorkHook hook) { gHook.store(hook); }
HostWorkHook CurrentHostWorkHook() { return gHook.load(); }

HostWork::HostWork() {
  if (HostWorkHook hook = gHook.load()) machines_ = hook(false);
}

HostWork::~HostWork() {
  if (HostWorkHook hook = gHook.load()) hook(machines_);
}

}  // namespace khost
