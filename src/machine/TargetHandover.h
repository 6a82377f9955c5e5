// How the records reach the dialog, the texts and the saved data, and how the dialog's choice
// reaches tick and work, with no lock on either side.
//
// The two target records are written only by the machine's own tick, work and MIDI calls (which
// the host never runs at the same time). Every change is published at once, as a copy under a
// sequence counter: the machine is its only writer and never waits, and a reader that meets a copy
// being written reads again. Every word of a copy is an atomic, so a reader that loses the race
// reads stale words, never a torn one, and throws them away.
//
// The dialog may run on another thread, or inside one of those calls further down the same stack
// (a target's tick that opens Assign, a message box's loop): so it never touches the records. At
// OK it offers only what the user changed; the offer lands on whatever choice still waits, as one
// waiting choice that holds both, or it is tried again onto the newer one. The machine takes the
// waiting choice between its calls, whole, and never waits for a dialog still copying one (it
// takes it next time). Until then every reader sees the waiting choice as newer than the
// published records.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "target/TargetParam.h"

// Which records a choice changes; the others keep what the machine has.
enum ChoiceMask : uint32_t { cmNote = 1, cmVelocity = 2 };

class TargetHandover {
 public:
  TargetHandover();
  TargetHandover(const TargetHandover&) = delete;
  TargetHandover& operator=(const TargetHandover&) = delete;

  // [ui] [tick] [audio] [midi] Machine side, inside its own calls only (OnInitialise on [ui], tick,
  // work, MIDI): the records as they are now. Never waits.
  void Publish(const CTargetParam& note, const CTargetParam& vel);
  // [thread-safe] Dialog: the user's choice of the records `mask` names (the others are not read),
  // merged onto the choice that waits. Waits only for other dialogs' offers, never for the machine.
  void Offer(const CTargetParam& note, const CTargetParam& vel, uint32_t mask);
  // [tick] [audio] [midi] Machine side: a choice waits to be taken.
  bool Offered() const { return state_.load(std::memory_order_acquire) & kWaiting; }
  // [tick] [audio] [midi] Machine side, between calls: takes the waiting choice into the records
  // and publishes them. Never waits: false when there is none, or when a newer one is landing right
  // now (which holds this one too and is taken next time).
  bool TryTake(CTargetParam& note, CTargetParam& vel);
  // [thread-safe] Dialog, texts, save: the assignment as the user last made or saw it, as copies
  // that belong to no machine.
  void Read(CTargetParam& note, CTargetParam& vel) const;
  // [thread-safe] Texts: of the note record (`which` cmNote) or the velocity record (cmVelocity),
  // as Read gives it, only where it points and whether it is usable: host, assigned, pending,
  // machine, kind and paramIndex go into `into`, the rest of it is not read (a few bytes of the
  // name beside them may be overwritten).
  void ReadPlace(uint32_t which, CTargetParam& into) const;

 private:
  struct Pair {
    CTargetParam note, vel;
  };
  // A Pair held in atomic words: stored and loaded relaxed, ordered by the counter beside it.
  class Words {
   public:
    void Store(const Pair& pair);
    void Load(Pair& pair) const;
    // Words [first, first + count) to `to`, one after another.
    void LoadWords(unsigned char* to, size_t first, size_t count) const;

   private:
    static_assert(sizeof(Pair) % 4 == 0, "a record pair is a whole number of words");
    static constexpr size_t kCount = sizeof(Pair) / 4;
    std::atomic<uint32_t> words_[kCount];
  };
  // One offer: `sequence` is 2t + 1 while ticket t copies its merged choice in, 2t + 2 once it is
  // whole; `released` is the last ticket that landed from this slot, so that the next may use it.
  struct Slot {
    std::atomic<uint32_t> sequence;
    std::atomic<uint32_t> released;
    std::atomic<uint32_t> mask;
    Words pair;
  };
  static constexpr uint32_t kSlots = 4;
  static_assert((kSlots & (kSlots - 1)) == 0, "a slot's index survives the tickets' wrap");
  // state_ holds the ticket of the choice that landed last, shifted left by one, and kWaiting
  // while the machine has not taken it.
  static constexpr uint32_t kWaiting = 1;

  bool ReadShown(Pair& pair, uint32_t& taken) const;
  bool ReadChoice(uint32_t state, Pair& pair, uint32_t& mask) const;
  void LoadPlace(const Words& words, uint32_t which, CTargetParam& into) const;

  // Odd while the machine writes the published copy; shownTaken_ is written with it: the state of
  // the last choice taken into it.
  std::atomic<uint32_t> shownSequence_{0};
  Words shown_;
  std::atomic<uint32_t> shownTaken_;
  // Machine side only: the state its last TryTake left.
  uint32_t taken_;
  // Tickets number the offers in the order their dialogs pressed OK; ticket t uses slot
  // t % kSlots once the offer kSlots before it there has landed. Arithmetic wraps.
  Slot slots_[kSlots];
  std::atomic<uint32_t> nextTicket_{0};
  std::atomic<uint32_t> state_;
};
