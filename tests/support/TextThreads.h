// Value texts asked by many threads of a host, for the tests of the machine's own code and of the
// library through its binary interface alike: `ask` is the machine's TextForValue (position,
// value), called on each thread as the host calls it. It knows nothing of the machine's own
// declarations.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace textthreads {

using Ask = std::function<const char*(int position, int value)>;

// The machine's parameters whose texts are asked: Step Length's is formatted from the number
// ("N divs"), Note's is the note target's own.
constexpr int kStepLength = 0, kNote = 9;

inline std::string Divs(int value) { return std::to_string(value) + " divs"; }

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

#ifndef _WIN32
// Set when the thread that first used it has ended as far as its thread-local objects go: used
// before the thread asks for a text, it is destroyed after whatever the machine keeps for the
// thread.
struct EndSignal {
  std::atomic<bool>* ended = nullptr;
  ~EndSignal() {
    if (ended != nullptr) ended->store(true);
  }
};
inline thread_local EndSignal endSignal;
#endif

// This thread holds a number's text while `threads` short-lived threads ask for one in turn, each
// ended before the next starts. Windows gives an ended thread's number to no new thread soon, so
// there each is joined at once; the C library of Linux gives a joined thread's number to the next
// one, so there each is left unjoined until the end, and its end seen by a thread-local object
// (which mingw-w64's threads do not destroy reliably). What went wrong, one line each; empty when
// nothing did.
inline std::vector<std::string> ShortLivedThreadsInTurn(const Ask& ask, int threads) {
  std::vector<std::string> wrong;
  const char* held = ask(kStepLength, 4242);
  if (held == nullptr || std::strcmp(held, "4242 divs") != 0) return {"no held text to start with"};
  std::vector<std::thread> started;
  std::vector<std::string> texts(static_cast<size_t>(threads));
  for (int k = 0; k < threads; ++k) {
    std::atomic<bool> ended{false};
    started.emplace_back([&, k] {
#ifndef _WIN32
      endSignal.ended = &ended;
#endif
      const char* text = ask(kStepLength, k);
      texts[static_cast<size_t>(k)] = text != nullptr ? text : "no text";
    });
#ifdef _WIN32
    started.back().join();
    ended.store(true);
#else
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ended.load() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
#endif
    if (!ended.load()) {
      wrong.push_back("thread " + std::to_string(k) + " did not end");
      break;
    }
  }
  for (std::thread& t : started)
    if (t.joinable()) t.join();
  for (int k = 0; k < static_cast<int>(started.size()); ++k)
    if (texts[static_cast<size_t>(k)] != Divs(k))
      wrong.push_back("thread " + std::to_string(k) + ": " + texts[static_cast<size_t>(k)]);
  if (std::strcmp(held, "4242 divs") != 0) wrong.push_back(std::string("held text now ") + held);
  if (ask(kStepLength, 7) != held) wrong.push_back("this thread's buffer changed");
  return wrong;
}

// The note target's text source for ThreadsAtOnce: holds each thread that asks until all of them
// are inside, and gives kText.
class NoteTarget {
 public:
  static constexpr const char* kText = "the target's text";
  explicit NoteTarget(int threads) : inside_(threads) {}
  const char* Text() {
    if (inside_.Arrive()) ++met_;
    return kText;
  }
  int Met() const { return met_.load(); }

 private:
  Meeting inside_;
  std::atomic<int> met_{0};
};

// `threads` threads at once, this one among them, each holding a number's text until every one
// has asked; with `note`, all of them also inside the Note text at once.
struct AtOnce {
  int given = 0;        // threads given a number's text
  int distinct = 0;     // distinct buffers among those
  int overwritten = 0;  // held texts that were no longer their thread's once all had asked
  int noNote = 0;       // Note texts that came back null
  int wrongNote = 0;    // Note texts that were not the target's
};
inline AtOnce ThreadsAtOnce(const Ask& ask, int threads, NoteTarget* note = nullptr) {
  Meeting met(threads);
  std::vector<const char*> texts(static_cast<size_t>(threads));
  std::atomic<int> overwritten{0}, noNote{0}, wrongNote{0};
  const auto run = [&](int i) {
    const char* text = ask(kStepLength, 1000 + i);
    texts[static_cast<size_t>(i)] = text;
    met.Arrive();
    if (note != nullptr) {
      const char* got = ask(kNote, 81);
      if (got == nullptr) ++noNote;
      if (got != nullptr && std::strcmp(got, NoteTarget::kText) != 0) ++wrongNote;
    }
    met.Arrive();
    if (text != nullptr && Divs(1000 + i) != text) ++overwritten;
  };
  std::vector<std::thread> others;
  for (int i = 1; i < threads; ++i) others.emplace_back(run, i);
  run(0);
  for (std::thread& t : others) t.join();
  AtOnce result;
  std::set<const char*> buffers;
  for (const char* t : texts)
    if (t != nullptr) {
      ++result.given;
      buffers.insert(t);
    }
  result.distinct = static_cast<int>(buffers.size());
  result.overwritten = overwritten.load();
  result.noNote = noNote.load();
  result.wrongNote = wrongNote.load();
  return result;
}

// As many threads as the room (`room` of them) at once, inside the note target's text together:
// each got a buffer of its own, kept its text, and got the target's text.
inline void ExpectEachKeptItsOwn(const Ask& ask, int room, NoteTarget& note) {
  const AtOnce at = ThreadsAtOnce(ask, room, &note);
  EXPECT_EQ(at.given, room) << "threads given a number's text";
  EXPECT_EQ(at.distinct, room) << "buffers among them";
  EXPECT_EQ(at.overwritten, 0) << "held texts that another thread overwrote";
  EXPECT_EQ(at.noNote, 0) << "Note texts that came back null";
  EXPECT_EQ(at.wrongNote, 0) << "Note texts that were not the target's";
  EXPECT_EQ(note.Met(), room) << "threads that met inside the target";
}

// More threads than the room at once: the room's worth got a buffer each, the others none.
inline void ExpectNoneBeyondTheRoom(const Ask& ask, int room) {
  const AtOnce at = ThreadsAtOnce(ask, room + 36);
  EXPECT_EQ(at.given, room) << "threads given a number's text";
  EXPECT_EQ(at.distinct, at.given) << "threads given one buffer";
  EXPECT_EQ(at.overwritten, 0) << "held texts that another thread overwrote";
}

// Short-lived threads in turn: every failure of ShortLivedThreadsInTurn.
inline void ExpectHeldTextAlone(const Ask& ask, int threads) {
  for (const std::string& wrong : ShortLivedThreadsInTurn(ask, threads)) ADD_FAILURE() << wrong;
}

}  // namespace textthreads
