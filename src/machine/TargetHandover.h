// How the dialog's choice reaches tick and work, and how the records reach the dialog, the texts
// and the saved data.
//
// The two target records are written only by the machine's own tick, work and MIDI calls (which
// the host never runs at the same time). The dialog may run on another thread, or inside one of
// those calls further down the same stack (a target's tick that opens Assign, a message box's
// loop): so it never touches the records. At OK it offers its choice here and returns at once; the
// machine takes it between its calls, whole, when the outermost call ends or the next begins.
// The other way, the machine shows its records here after they change, and everything that reads
// them from outside those calls (dialog, value texts, save) reads the newest of the two copies.
#pragma once

#include <atomic>

#include "platform/ShortLock.h"
#include "target/TargetParam.h"

class TargetHandover {
 public:
  // Dialog, any thread: the user's choice for both targets. Waits at most for a copy.
  void Offer(const CTargetParam& note, const CTargetParam& vel);
  // Machine side, between calls: true when a choice waits to be taken.
  bool Offered() const { return offered_.load(std::memory_order_acquire); }
  // Machine side, between calls: takes a waiting choice into the records (and shows them). Never
  // blocks: false when there is none, or the other side is copying right now (taken next time).
  bool TryTake(CTargetParam& note, CTargetParam& vel);
  // Machine side: shows the records as they are now. Never blocks; false when it must be tried
  // again later.
  bool TryShow(const CTargetParam& note, const CTargetParam& vel);
  // Dialog, texts, save, on any thread: the assignment as the user last made or saw it, as copies
  // that belong to no machine.
  void Read(CTargetParam& note, CTargetParam& vel);

 private:
  platform::ShortLock lock_;
  std::atomic<bool> offered_{false};
  CTargetParam offeredNote_, offeredVel_;
  CTargetParam shownNote_, shownVel_;
};
