// Value texts asked by many threads: a text formatted from a number stays the asking thread's
// until that thread asks again or ends, whether the platform tells the machine that a thread ended
// or the machine has to find out (a host whose own loader never tells); up to kDescribeThreads
// threads at once each get their texts, the borrowed Note text included, and beyond them a thread
// gets none rather than a buffer that another thread may still be reading. Run natively, under
// ThreadSanitizer and under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "machine/ModuleState.h"
#include "support/DialogSong.h"
#include "support/FakeSong.h"
#include "target/TargetParam.h"
#ifndef _WIN32
#include "platform/standin/StandIn.h"
#endif

namespace {

constexpr char kSynthText[] = "Synth's text";

// Holds each thread until `count` have arrived, for at most ten seconds; false when they did not.
class Meeting {
 public:
  explicit Meeting(int count) : count_(count) {}
  bool Arrive() {
    std::unique_lock<std::mutex> lock(mutex_);
    const int round = round_;
    if (++arrived_ == count_) {
      arrived_ = 0;
      ++round_;
      changed_.notify_all();
      return true;
    }
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return round_ != round; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  const int count_;
  int arrived_ = 0;
  int round_ = 0;
};

// Set once the thread that built it has ended as far as its own thread-local objects go: built
// before the thread asks for a text, it is destroyed after whatever the machine's platform keeps
// for the thread.
struct EndSignal {
  std::atomic<bool>* ended = nullptr;
  ~EndSignal() {
    if (ended != nullptr) ended->store(true);
  }
};
thread_local EndSignal endSignal;

std::string Divs(int value) { return std::to_string(value) + " divs"; }

// Told: the platform tells the machine that a thread ended. Not told: the machine must find out,
// as under a host whose loader never sends the notice (a test program on Windows is not a library,
// so there it is never told).
class ValueTextThreads : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
#ifndef _WIN32
    platform::standin::SetThreadEndNotices(GetParam());
#endif
  }
  void TearDown() override {
#ifndef _WIN32
    platform::standin::SetThreadEndNotices(true);
#endif
  }
};

TEST_P(ValueTextThreads, ShortLivedThreadsInTurnLeaveAHeldTextAlone) {
  mi m;
  m.numTracks = 16;
  const char* held = m.TextForValue(ppStepLength, 4242);
  ASSERT_STREQ(held, "4242 divs");
  // One after the other, each ended before the next starts (joined only at the end, so that no
  // platform gives a later thread an earlier one's number): more threads than there are buffers.
  std::vector<std::thread> threads;
  std::vector<std::string> texts(kDescribeThreads * 2);
  for (int k = 0; k < kDescribeThreads * 2; ++k) {
    std::atomic<bool> ended{false};
    threads.emplace_back([&, k] {
      endSignal.ended = &ended;
      const char* text = m.TextForValue(ppStepLength, k);
      texts[static_cast<size_t>(k)] = text != nullptr ? text : "(none)";
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ended.load() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    ASSERT_TRUE(ended.load()) << "thread " << k << " did not end";
  }
  for (std::thread& t : threads) t.join();
  for (int k = 0; k < kDescribeThreads * 2; ++k)
    EXPECT_EQ(texts[static_cast<size_t>(k)], Divs(k)) << "thread " << k;
  EXPECT_STREQ(held, "4242 divs");
  EXPECT_EQ(m.TextForValue(ppStepLength, 7), held) << "the thread's buffer changed";
}

// As many threads as there are buffers, this one among them, each holding a number's text while
// all of them are inside the Note text the target gives (the loop guard has room for them all).
TEST_P(ValueTextThreads, AsManyThreadsAsBuffersAtOnceEachKeepTheirOwn) {
  fake::Host host;
  Meeting insideTarget(kDescribeThreads);
  std::atomic<int> metInside{0};
  host.Add("Synth", dialogtest::MixerDescription()).sharedText = [&](int32_t, int32_t) {
    if (insideTarget.Arrive()) ++metInside;
    return kSynthText;
  };
  mi& m = host.AddSequencer("Seq");
  m.numTracks = 16;
  m.noteTarget->Assign("Synth", tkTrack, 0);
  Meeting held(kDescribeThreads);
  std::atomic<int> wrong{0}, noText{0};
  const auto ask = [&](int i) {
    const char* text = m.TextForValue(ppStepLength, 1000 + i);
    if (text == nullptr) ++noText;
    held.Arrive();
    const char* note = m.TextForValue(ppNote, 81);
    if (note == nullptr) ++noText;
    if (note != nullptr && note != kSynthText) ++wrong;
    held.Arrive();
    if (text != nullptr && Divs(1000 + i) != text) ++wrong;
  };
  std::vector<std::thread> threads;
  for (int i = 1; i < kDescribeThreads; ++i) threads.emplace_back(ask, i);
  ask(0);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(noText.load(), 0) << "texts that came back null";
  EXPECT_EQ(wrong.load(), 0) << "texts that were another's";
  EXPECT_EQ(metInside.load(), kDescribeThreads) << "threads that met inside the target";
}

// More threads than buffers, all holding their texts at once: those beyond the room get none, and
// no two share a buffer.
TEST_P(ValueTextThreads, BeyondTheBuffersNullNeverAnotherThreadsBuffer) {
  mi m;
  m.numTracks = 16;
  constexpr int kThreads = kDescribeThreads + 36;
  Meeting met(kThreads);
  std::vector<const char*> texts(kThreads);
  std::atomic<int> wrong{0};
  const auto ask = [&](int i) {
    const char* text = m.TextForValue(ppStepLength, 2000 + i);
    texts[static_cast<size_t>(i)] = text;
    met.Arrive();
    // Every thread has asked: each text is still the one its thread was given.
    if (text != nullptr && Divs(2000 + i) != text) ++wrong;
    met.Arrive();
  };
  std::vector<std::thread> threads;
  for (int i = 1; i < kThreads; ++i) threads.emplace_back(ask, i);
  ask(0);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0) << "held texts that another thread overwrote";
  std::vector<const char*> given;
  for (const char* t : texts)
    if (t != nullptr) given.push_back(t);
  EXPECT_EQ(std::set<const char*>(given.begin(), given.end()).size(), given.size())
      << "threads given one buffer";
  EXPECT_EQ(given.size(), static_cast<size_t>(kDescribeThreads)) << "threads given a buffer";
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Ends, ValueTextThreads, ::testing::Values(false),
                         [](const auto&) { return std::string("NotTold"); });
#else
INSTANTIATE_TEST_SUITE_P(Ends, ValueTextThreads, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "Told" : "NotTold");
});
#endif

}  // namespace
