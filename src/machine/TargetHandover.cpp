#include "machine/TargetHandover.h"

#include <cstring>
#include <type_traits>

static_assert(std::is_trivially_copyable<CTargetParam>::value,
              "a record travels as its bytes between threads");

namespace {

// The state of ticket t once it has landed and waits.
uint32_t Landed(uint32_t ticket) { return ticket << 1 | 1u; }

// A slot's sequence once the choice of the ticket that `state` names is whole in it.
uint32_t Whole(uint32_t state) { return (state & ~1u) + 2; }

}  // namespace

void TargetHandover::Words::Store(const Pair& pair) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&pair);
  for (size_t i = 0; i < kCount; ++i) {
    uint32_t word;
    std::memcpy(&word, bytes + 4 * i, 4);
    words_[i].store(word, std::memory_order_relaxed);
  }
}

void TargetHandover::Words::Load(Pair& pair) const {
  auto* bytes = reinterpret_cast<unsigned char*>(&pair);
  for (size_t i = 0; i < kCount; ++i) {
    const uint32_t word = words_[i].load(std::memory_order_relaxed);
    std::memcpy(bytes + 4 * i, &word, 4);
  }
}

void TargetHandover::Words::LoadWords(unsigned char* to, size_t first, size_t count) const {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t word = words_[first + i].load(std::memory_order_relaxed);
    std::memcpy(to + 4 * i, &word, 4);
  }
}

TargetHandover::TargetHandover() {
  const Pair empty;
  // As if the ticket before the first one had landed and been taken, with nothing in it.
  const uint32_t none = Landed(~0u) & ~kWaiting;
  shown_.Store(empty);
  shownTaken_.store(none, std::memory_order_relaxed);
  taken_ = none;
  state_.store(none, std::memory_order_relaxed);
  // Each slot starts out released by the ticket kSlots before its first one.
  for (uint32_t s = 0; s < kSlots; ++s) {
    slots_[s].sequence.store(Whole(Landed(s - kSlots)), std::memory_order_relaxed);
    slots_[s].released.store(s - kSlots, std::memory_order_relaxed);
    slots_[s].mask.store(0, std::memory_order_relaxed);
    slots_[s].pair.Store(empty);
  }
}

void TargetHandover::Publish(const CTargetParam& note, const CTargetParam& vel) {
  const Pair pair{note.Detached(), vel.Detached()};
  const uint32_t sequence = shownSequence_.load(std::memory_order_relaxed);
  shownSequence_.store(sequence + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  shown_.Store(pair);
  shownTaken_.store(taken_, std::memory_order_relaxed);
  shownSequence_.store(sequence + 2, std::memory_order_release);
}

bool TargetHandover::ReadShown(Pair& pair, uint32_t& taken) const {
  const uint32_t before = shownSequence_.load(std::memory_order_acquire);
  if (before & 1u) return false;
  shown_.Load(pair);
  taken = shownTaken_.load(std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_acquire);
  return shownSequence_.load(std::memory_order_relaxed) == before;
}

bool TargetHandover::ReadChoice(uint32_t state, Pair& pair, uint32_t& mask) const {
  const Slot& slot = slots_[(state >> 1) % kSlots];
  if (slot.sequence.load(std::memory_order_acquire) != Whole(state)) return false;
  mask = slot.mask.load(std::memory_order_relaxed);
  slot.pair.Load(pair);
  std::atomic_thread_fence(std::memory_order_acquire);
  return slot.sequence.load(std::memory_order_relaxed) == Whole(state);
}

void TargetHandover::Offer(const CTargetParam& note, const CTargetParam& vel, uint32_t mask) {
  const Pair own{note.Detached(), vel.Detached()};
  const uint32_t ticket = nextTicket_.fetch_add(1, std::memory_order_relaxed);
  Slot& slot = slots_[ticket % kSlots];
  // Only another dialog's offer, kSlots tickets earlier, can hold the slot: it is landing and
  // calls nothing meanwhile.
  while (slot.released.load(std::memory_order_acquire) != ticket - kSlots) {
  }
  for (;;) {
    uint32_t state = state_.load(std::memory_order_acquire);
    Pair merged = own;
    uint32_t mergedMask = mask;
    if (state & kWaiting) {
      // An earlier OK's choice waits: this one changes only its own part of it.
      Pair waiting;
      uint32_t waitingMask = 0;
      // Its slot is being reused by a newer offer, which holds it and lands soon: read that one.
      if (!ReadChoice(state, waiting, waitingMask)) continue;
      if (!(mask & cmNote)) merged.note = waiting.note;
      if (!(mask & cmVelocity)) merged.vel = waiting.vel;
      mergedMask |= waitingMask;
    }
    slot.sequence.store(Whole(Landed(ticket)) - 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    slot.mask.store(mergedMask, std::memory_order_relaxed);
    slot.pair.Store(merged);
    slot.sequence.store(Whole(Landed(ticket)), std::memory_order_release);
    // Lands only on the choice it was merged onto; otherwise another offer landed, or the machine
    // took the choice, meanwhile: merge again onto what there is now.
    if (state_.compare_exchange_strong(state, Landed(ticket), std::memory_order_acq_rel,
                                       std::memory_order_relaxed))
      break;
  }
  slot.released.store(ticket, std::memory_order_release);
}

bool TargetHandover::TryTake(CTargetParam& note, CTargetParam& vel) {
  uint32_t state = state_.load(std::memory_order_acquire);
  if (!(state & kWaiting)) return false;
  Pair choice;
  uint32_t mask = 0;
  if (!ReadChoice(state, choice, mask)) return false;
  // Taken only as it was read: an offer landing meanwhile holds this choice too.
  const uint32_t taken = state & ~kWaiting;
  if (!state_.compare_exchange_strong(state, taken, std::memory_order_acq_rel,
                                      std::memory_order_relaxed))
    return false;
  if (mask & cmNote) note.TakeAssignment(choice.note);
  if (mask & cmVelocity) vel.TakeAssignment(choice.vel);
  taken_ = taken;
  Publish(note, vel);
  return true;
}

void TargetHandover::Read(CTargetParam& note, CTargetParam& vel) const {
  for (;;) {
    const uint32_t state = state_.load(std::memory_order_acquire);
    Pair shown;
    uint32_t shownTaken = 0;
    if (!ReadShown(shown, shownTaken)) continue;
    // A choice waits, or the machine has taken it and not published it yet: either way it is
    // newer than what is published.
    if ((state & kWaiting) || shownTaken != state) {
      Pair choice;
      uint32_t mask = 0;
      if (!ReadChoice(state, choice, mask)) continue;
      if (mask & cmNote) shown.note = choice.note;
      if (mask & cmVelocity) shown.vel = choice.vel;
    }
    // Nothing landed or was taken while reading: what was read is one moment's assignment.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (state_.load(std::memory_order_relaxed) != state) continue;
    note = shown.note;
    vel = shown.vel;
    return;
  }
}

// The words of one record that hold where it points: from its start to its name (host, ownMachine,
// assigned, pending), and from machine to kind.
void TargetHandover::LoadPlace(const Words& words, uint32_t which, CTargetParam& into) const {
  auto* bytes = reinterpret_cast<unsigned char*>(&into);
  const auto at = [bytes](const void* field) {
    return static_cast<size_t>(static_cast<const unsigned char*>(field) - bytes);
  };
  const auto up = [](size_t n) { return (n + 3) / 4; };
  // The velocity record follows the note record in a Pair, a whole number of words on.
  const size_t record = which == cmNote ? 0 : sizeof(CTargetParam) / 4;
  static_assert(sizeof(CTargetParam) % 4 == 0, "a record is a whole number of words");
  const size_t flagsEnd = up(at(&into.savedName));
  words.LoadWords(bytes, record, flagsEnd);
  const size_t machineAt = at(&into.machine) / 4;
  const size_t kindEnd = up(at(&into.kind) + sizeof into.kind);
  const size_t indexEnd = up(at(&into.paramIndex) + sizeof into.paramIndex);
  const size_t end = kindEnd > indexEnd ? kindEnd : indexEnd;
  words.LoadWords(bytes + 4 * machineAt, record + machineAt, end - machineAt);
}

void TargetHandover::ReadPlace(uint32_t which, CTargetParam& into) const {
  // Read's steps, with only the words that a text reads loaded.
  for (;;) {
    const uint32_t state = state_.load(std::memory_order_acquire);
    const uint32_t before = shownSequence_.load(std::memory_order_acquire);
    if (before & 1u) continue;
    LoadPlace(shown_, which, into);
    const uint32_t shownTaken = shownTaken_.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (shownSequence_.load(std::memory_order_relaxed) != before) continue;
    if ((state & kWaiting) || shownTaken != state) {
      const Slot& slot = slots_[(state >> 1) % kSlots];
      if (slot.sequence.load(std::memory_order_acquire) != Whole(state)) continue;
      if (slot.mask.load(std::memory_order_relaxed) & which) LoadPlace(slot.pair, which, into);
      std::atomic_thread_fence(std::memory_order_acquire);
      if (slot.sequence.load(std::memory_order_relaxed) != Whole(state)) continue;
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    if (state_.load(std::memory_order_relaxed) != state) continue;
    return;
  }
}
