#include "machine/TargetHandover.h"

#include <cstring>
#include <type_traits>

static_assert(std::is_trivially_copyable<CTargetParam>::value,
              "a record travels as its bytes between threads");

namespace {

// Ticket a is later than ticket b (they wrap).
bool Later(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) > 0; }

uint32_t Whole(uint32_t ticket) { return 2 * ticket + 2; }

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
  shown_.Store(empty);
  // Each slot starts out holding a whole choice of the ticket kSlots before the first one, so that
  // the first round of tickets finds its slots free; none of them is ever read (head_ == taken_).
  for (uint32_t s = 0; s < kSlots; ++s) {
    slots_[s].sequence.store(Whole(s - kSlots), std::memory_order_relaxed);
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
  shownSequence_.store(sequence + 2, std::memory_order_release);
}

bool TargetHandover::ReadShown(Pair& pair) const {
  const uint32_t before = shownSequence_.load(std::memory_order_acquire);
  if (before & 1u) return false;
  shown_.Load(pair);
  std::atomic_thread_fence(std::memory_order_acquire);
  return shownSequence_.load(std::memory_order_relaxed) == before;
}

bool TargetHandover::ReadChoice(uint32_t ticket, Pair& pair, uint32_t& mask) const {
  const Slot& slot = slots_[ticket % kSlots];
  if (slot.sequence.load(std::memory_order_acquire) != Whole(ticket)) return false;
  mask = slot.mask.load(std::memory_order_relaxed);
  slot.pair.Load(pair);
  std::atomic_thread_fence(std::memory_order_acquire);
  return slot.sequence.load(std::memory_order_relaxed) == Whole(ticket);
}

void TargetHandover::Offer(const CTargetParam& note, const CTargetParam& vel, uint32_t mask) {
  const Pair pair{note.Detached(), vel.Detached()};
  const uint32_t ticket = nextTicket_.fetch_add(1, std::memory_order_relaxed);
  Slot& slot = slots_[ticket % kSlots];
  // Only another dialog's choice, kSlots tickets earlier, can hold the slot: it is being copied
  // and ends without calling anything.
  while (slot.sequence.load(std::memory_order_acquire) != Whole(ticket - kSlots)) {
  }
  slot.sequence.store(Whole(ticket) - 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  slot.mask.store(mask, std::memory_order_relaxed);
  slot.pair.Store(pair);
  slot.sequence.store(Whole(ticket), std::memory_order_release);
  // The newest choice wins: an older one finishing later does not push it back.
  uint32_t head = head_.load(std::memory_order_relaxed);
  while (Later(ticket, head) &&
         !head_.compare_exchange_weak(head, ticket, std::memory_order_release,
                                      std::memory_order_relaxed)) {
  }
}

bool TargetHandover::TryTake(CTargetParam& note, CTargetParam& vel) {
  const uint32_t head = head_.load(std::memory_order_acquire);
  if (head == taken_.load(std::memory_order_relaxed)) return false;
  Pair choice;
  uint32_t mask = 0;
  if (!ReadChoice(head, choice, mask)) return false;
  if (mask & cmNote) note.TakeAssignment(choice.note);
  if (mask & cmVelocity) vel.TakeAssignment(choice.vel);
  // Published before it counts as taken: a reader that finds it taken finds it published.
  Publish(note, vel);
  taken_.store(head, std::memory_order_release);
  return true;
}

void TargetHandover::Read(CTargetParam& note, CTargetParam& vel, uint32_t* waiting) const {
  for (;;) {
    // taken_ before head_: when they are equal, no choice waited at the moment head_ was read, and
    // what is published from then on holds every choice taken.
    const uint32_t taken = taken_.load(std::memory_order_acquire);
    const uint32_t head = head_.load(std::memory_order_acquire);
    Pair shown;
    if (!ReadShown(shown)) continue;
    uint32_t mask = 0;
    if (head != taken) {
      Pair choice;
      if (!ReadChoice(head, choice, mask)) continue;
      // Taken meanwhile (and perhaps changed since by the machine): read it as published.
      if (!Later(head, taken_.load(std::memory_order_acquire))) continue;
      if (mask & cmNote) shown.note = choice.note;
      if (mask & cmVelocity) shown.vel = choice.vel;
    }
    note = shown.note;
    vel = shown.vel;
    if (waiting != nullptr) *waiting = mask;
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
    const uint32_t taken = taken_.load(std::memory_order_acquire);
    const uint32_t head = head_.load(std::memory_order_acquire);
    const uint32_t before = shownSequence_.load(std::memory_order_acquire);
    if (before & 1u) continue;
    LoadPlace(shown_, which, into);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (shownSequence_.load(std::memory_order_relaxed) != before) continue;
    if (head != taken) {
      const Slot& slot = slots_[head % kSlots];
      if (slot.sequence.load(std::memory_order_acquire) != Whole(head)) continue;
      if (slot.mask.load(std::memory_order_relaxed) & which) LoadPlace(slot.pair, which, into);
      std::atomic_thread_fence(std::memory_order_acquire);
      if (slot.sequence.load(std::memory_order_relaxed) != Whole(head)) continue;
      if (!Later(head, taken_.load(std::memory_order_acquire))) continue;
    }
    return;
  }
}
