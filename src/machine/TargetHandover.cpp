#include "machine/TargetHandover.h"

void TargetHandover::Offer(const CTargetParam& note, const CTargetParam& vel) {
  lock_.Lock();
  offeredNote_ = note.Detached();
  offeredVel_ = vel.Detached();
  offered_.store(true, std::memory_order_release);
  lock_.Unlock();
}

bool TargetHandover::TryTake(CTargetParam& note, CTargetParam& vel) {
  if (!Offered() || !lock_.TryLock()) return false;
  note.TakeAssignment(offeredNote_);
  vel.TakeAssignment(offeredVel_);
  shownNote_ = note.Detached();
  shownVel_ = vel.Detached();
  offered_.store(false, std::memory_order_relaxed);
  lock_.Unlock();
  return true;
}

bool TargetHandover::TryShow(const CTargetParam& note, const CTargetParam& vel) {
  if (!lock_.TryLock()) return false;
  shownNote_ = note.Detached();
  shownVel_ = vel.Detached();
  lock_.Unlock();
  return true;
}

void TargetHandover::Read(CTargetParam& note, CTargetParam& vel) {
  lock_.Lock();
  // A choice not yet taken is newer than anything shown.
  const bool offered = offered_.load(std::memory_order_relaxed);
  note = offered ? offeredNote_ : shownNote_;
  vel = offered ? offeredVel_ : shownVel_;
  lock_.Unlock();
}
