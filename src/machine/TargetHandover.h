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
// OK it offers its choice into one of a few slots and returns; the machine takes the newest choice
// between its calls, whole, and never waits for a dialog still copying one (it takes it next
// time). Until then every reader sees the waiting choice as newer than the published records.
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

  // [audio] Machine side, inside its own calls only: the records as they are now. Never waits.
  void Publish(const CTargetParam& note, const CTargetParam& vel);
  // [thread-safe] Dialog: the user's choice, changing the records `mask` names. Waits only for
  // another dialog's choice being copied into the same slot, never for the machine.
  void Offer(const CTargetParam& note, const CTargetParam& vel, uint32_t mask);
  // [audio] Machine side: a choice waits to be taken.
  bool Offered() const {
    return head_.load(std::memory_order_acquire) != taken_.load(std::memory_order_relaxed);
  }
  // [audio] Machine side, between calls: takes the newest choice into the records and publishes
  // them. Never waits: false when there is none, or when it is being overwritten right now by a
  // newer one (which is then taken next time).
  bool TryTake(CTargetParam& note, CTargetParam& vel);
  // [thread-safe] Dialog, texts, save: the assignment as the user last made or saw it, as copies
  // that belong to no machine; `waiting` (when given) receives the mask of a choice not yet taken.
  void Read(CTargetParam& note, CTargetParam& vel, uint32_t* waiting = nullptr) const;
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
  // One choice: `sequence` is 2t + 1 while the choice of ticket t is being copied in, 2t + 2 once
  // it is whole.
  struct Slot {
    std::atomic<uint32_t> sequence;
    std::atomic<uint32_t> mask;
    Words pair;
  };
  static constexpr uint32_t kSlots = 4;

  bool ReadShown(Pair& pair) const;
  bool ReadChoice(uint32_t ticket, Pair& pair, uint32_t& mask) const;
  void LoadPlace(const Words& words, uint32_t which, CTargetParam& into) const;

  // Odd while the machine writes the published copy.
  std::atomic<uint32_t> shownSequence_{0};
  Words shown_;
  // Tickets number the choices in the order their dialogs pressed OK; ticket t goes into slot
  // t % kSlots once the choice kSlots before it there is whole. Arithmetic wraps.
  Slot slots_[kSlots];
  std::atomic<uint32_t> nextTicket_{0};
  // The newest whole choice, and the choice the machine took last: equal when none waits.
  std::atomic<uint32_t> head_{~0u};
  std::atomic<uint32_t> taken_{~0u};
};
