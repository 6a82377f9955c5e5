// Playing allocates nothing: this program replaces the global operator new and delete with
// counting versions, so it stands apart from the other test programs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "support/PlaybackSong.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<int> allocations{0};
std::atomic<int> releases{0};

void* Allocate(std::size_t size) {
  if (counting.load()) ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}

void Release(void* p) {
  if (p != nullptr && counting.load()) ++releases;
  std::free(p);
}

}  // namespace

// (Nothing here is over-aligned, so the aligned forms keep the library's own pair.)
void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace {

class NoAllocation : public playback::PlaybackSong {
 protected:
  void SetUp() override {
    PlaybackSong::SetUp();
    other = &host.Add("Other", fake::SynthDescription());
    synth->capture = false;
    other->capture = false;
    m->avals = 1;
    host.timing.samplesPerTick = 100;
    for (int32_t i = 4; i < 8; ++i) m->stepNote[i] = kNoteOff;  // free for MIDI keys
  }

  // A stretch of playing: ticks that bring notes and a Trigger, work calls in which steps fall
  // due, and MIDI keys pressed (from stopped, so that they play at once) and released, in each
  // 'off' Mode.
  void Play() {
    for (int round = 0; round < 12; ++round) {
      TrackValues& row = m->tvals[round % 4];
      m->gvals.offMode = static_cast<uint8_t>(round % 3);
      m->gvals.trigger = round % 4 == 0 ? 0 : 255;
      m->gvals.stepLenDiv = static_cast<uint8_t>(1 + round % 4);
      row = TrackValues{static_cast<uint8_t>(1 + round), static_cast<uint8_t>(20 * round)};
      m->ProcessTick();
      row = TrackValues{0, 255};
      for (int block = 0; block < 4; ++block) m->Work(0, 256, 0);
      if (round % 2 == 1) m->StopPlayback();
      m->MidiNoteIn(0, 60 + round, 100);
      m->Work(0, 256, 0);
      m->MidiNoteIn(0, 60 + round, 0);
    }
  }

  // Counts what the calls of f allocate and release.
  template <typename F>
  std::pair<int, int> Counted(F f) {
    allocations = 0;
    releases = 0;
    counting = true;
    f();
    counting = false;
    return {allocations.load(), releases.load()};
  }

  fake::TestMachine* other = nullptr;
};

TEST_F(NoAllocation, CountingSeesAnAllocation) {
  // Through a volatile pointer, so that the compiler may not leave the pair out.
  int* volatile p = nullptr;
  const auto counted = Counted([&p] {
    p = new int(1);
    delete p;
  });
  EXPECT_EQ(counted, std::make_pair(1, 1));
}

TEST_F(NoAllocation, BothTargetsOnOneMachine) {
  AssignToSynth();
  EXPECT_EQ(Counted([this] { Play(); }), std::make_pair(0, 0));
  EXPECT_GT(synth->callCount, 50);
}

TEST_F(NoAllocation, TargetsOnTwoMachines) {
  m->noteTarget->Assign("Synth", tkTrack, 0);
  m->velTarget->Assign("Other", tkTrack, 1);
  EXPECT_EQ(Counted([this] { Play(); }), std::make_pair(0, 0));
  EXPECT_GT(synth->callCount, 50);
  EXPECT_EQ(other->callCount, synth->callCount);
}

}  // namespace
