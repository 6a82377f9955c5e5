// OK in the dialog while tick and work are under way: on one thread (a target's tick that opens
// the dialog, a message box whose loop delivers it) and on two. OK never waits for them; they take
// the choice whole, between their calls; save and the texts see it at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "support/DialogSong.h"
#include "support/Ticks.h"

#ifndef _WIN32
#include "platform/standin/StandIn.h"
#endif

namespace dialogtest {
namespace {

// A hang is this test's failure: a dialog that waits for a call further down its own stack never
// returns. Aborts with a message if the test has not ended in time.
class HangGuard {
 public:
  HangGuard()
      : thread_([this] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_.wait_for(lock, std::chrono::seconds(30), [this] { return ended_; })) {
            std::fprintf(stderr, "the test hung: OK waited for a call that waits for it\n");
            std::abort();
          }
        }) {}
  ~HangGuard() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
    }
    done_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool ended_ = false;
  std::thread thread_;
};

// Saved data of a note target pending on a machine the song does not have, velocity unassigned.
const std::vector<uint8_t> kPendingOnGone{1, 0xFF, 'G', 'o', 'n', 'e', 0, 0, 0,
                                          0, 0,    2,   0,   0,   0,   1, 0};

class Handover : public ::testing::Test {
 protected:
  // Seq plays four steps into whichever machine its targets are on; every step is C-5 at full
  // velocity.
  void Start(const std::vector<uint8_t>* saved) {
    host.Add("Synth", MixerDescription());
    host.Add("Twin", MixerDescription());
    m = &host.AddSequencer("Seq", saved);
    m->SetTrackCount(4);
    ticks::Steps(*m, {81, 81, 81, 81}, {254, 254, 254, 254});
    m->OnSamples(nullptr, 1, 0);  // the first work call: ticks check the targets from here on
  }

  // The user opens the dialog, chooses a machine and its track Note and Velocity, presses OK.
  void OkOn(const char* machine) {
    MemoryDialog d;
    InitAssignDialog(d, *m);
    d.SelectMachine(d.FindMachineExact(machine));
    AssignDialogCommand(d, m, IDC_MACHINE_BOX, kMachineBoxSelChange);
    Song::Pick(d, plNote, "[T] 0: Note");
    Song::Pick(d, plVelocity, "[T] 1: Velocity");
    EXPECT_TRUE(AssignDialogCommand(d, m, kOkButton, 0).end);
  }

  // A tick with a Trigger at step 0, steps of 512 samples, then blocks of 256.
  void Play(int blocks, bool trigger = true) {
    host.timing.samplesPerTick = 512;
    m->gvals =
        GlobalValues{1, 1, 0, 255, 255, 255, 255, 255, static_cast<uint8_t>(trigger ? 0 : 255)};
    m->ProcessTick();
    for (int b = 0; b < blocks; ++b) m->OnSamples(nullptr, 256, 0);
  }

  fake::TestMachine& Machine(const char* name) {
    return *host.ByInterface(CTargetParam::TargetInterface(host.RecordOf(name)));
  }

  // Steps that reached the machine whole: one tick seeing both the note and the velocity. A step
  // played with half an assignment would reach one machine with the note alone and another with
  // the velocity alone.
  static size_t WholeSteps(const fake::TestMachine& t) {
    size_t whole = 0;
    for (const fake::Call& c : t.calls) {
      EXPECT_EQ(c.tracks[0], 81) << "a step without its note";
      EXPECT_EQ(c.tracks[1], 254) << "a step without its velocity";
      if (c.tracks[0] == 81 && c.tracks[1] == 254) ++whole;
    }
    return whole;
  }

  // The note target as saved: "Twin" and so on.
  std::string SavedNoteMachine() {
    const std::vector<uint8_t> bytes = host.Save(*m);
    if (bytes.size() < 3 || bytes[1] == 0) return "-";
    return std::string(reinterpret_cast<const char*>(bytes.data()) + 2);
  }

  // "Twin T0" for a usable record, "-" otherwise.
  std::string Describe(const CTargetParam& t) {
    if (!t.Usable()) return "-";
    return std::string(host.QueryMachineName(t.machine)) + " " + KindLetter(t.kind) +
           std::to_string(t.paramIndex);
  }

  fake::Host host;
  mi* m = nullptr;
};

// The Note and Velocity texts ask the machine the user sees each target on: a choice not taken
// yet wins for the records it changes, and only for those.
TEST_F(Handover, TextsAskTheTargetsAsTheUserSeesThem) {
  Start(nullptr);
  struct Case {
    uint32_t waiting;  // the records a choice of Twin, not taken yet, changes
    const char* noteAsked;
    const char* velocityAsked;
  };
  const Case cases[] = {{0, "Synth", "Synth"},
                        {cmNote, "Twin", "Synth"},
                        {cmVelocity, "Synth", "Twin"},
                        {cmNote | cmVelocity, "Twin", "Twin"}};
  for (const Case& c : cases) {
    OkOn("Synth");
    m->Settle();
    if (c.waiting != 0) {
      CTargetParam note, vel;
      m->ReadTargets(note, vel);
      note.Assign("Twin", tkTrack, 0);
      vel.Assign("Twin", tkTrack, 1);
      m->OfferTargets(note, vel, c.waiting);
    }
    for (const char* name : {"Synth", "Twin"}) Machine(name).textRequests.clear();
    m->TextForValue(ppNote, 81);
    m->TextForValue(ppVelocity, 200);
    // Three globals before the track parameters; 200 at Vel Mult 128 is 199.
    using Asked = std::vector<std::pair<int32_t, int32_t>>;
    const Asked both{{3, 81}, {4, 199}}, note{{3, 81}}, velocity{{4, 199}};
    const auto asked = [&](const char* name) {
      const bool n = std::string(c.noteAsked) == name, v = std::string(c.velocityAsked) == name;
      return n && v ? both : n ? note : v ? velocity : Asked{};
    };
    for (const char* name : {"Synth", "Twin"})
      EXPECT_EQ(Machine(name).textRequests, asked(name)) << name << ", waiting " << c.waiting;
    m->Settle();
  }
}

TEST_F(Handover, OkFromInsideATargetsTickTakesEffectAfterTheStepInProgress) {
  HangGuard guard;
  Start(nullptr);
  OkOn("Synth");
  m->Settle();
  bool once = true;
  std::string savedInside;
  Machine("Synth").onTick = [&] {
    if (!once) return;
    once = false;
    OkOn("Twin");
    // Saved from inside the step, the song already holds the new choice.
    savedInside = SavedNoteMachine();
  };
  Play(8);
  EXPECT_EQ(savedInside, "Twin");
  EXPECT_EQ(WholeSteps(Machine("Synth")), 1u) << "the step in progress, on the old targets";
  EXPECT_EQ(WholeSteps(Machine("Twin")), 3u) << "every later step, on the new ones";
  EXPECT_EQ(Describe(*m->noteTarget), "Twin T0");
  EXPECT_EQ(Describe(*m->velTarget), "Twin T1");
}

TEST_F(Handover, OkWhileAnotherThreadPlaysGivesEveryStepAWholeAssignment) {
  HangGuard guard;
  Start(nullptr);
  OkOn("Synth");
  m->Settle();
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    host.timing.samplesPerTick = 512;
    m->gvals = GlobalValues{1, 1, 0, 255, 255, 255, 255, 255, 0};
    m->ProcessTick();
    m->gvals.trigger = 255;
    for (int block = 0; !stop.load() || block < 400; ++block) {
      if (block % 16 == 0) m->ProcessTick();
      m->OnSamples(nullptr, 256, 0);
    }
  });
  for (int i = 0; i < 60; ++i) {
    OkOn(i % 2 == 0 ? "Twin" : "Synth");
    // Texts and save run on this thread meanwhile.
    m->TextForValue(9, 81);
    host.Save(*m);
  }
  stop.store(true);
  audio.join();
  m->Settle();
  const size_t steps = WholeSteps(Machine("Synth")) + WholeSteps(Machine("Twin"));
  EXPECT_GT(steps, 100u);
  EXPECT_EQ(Machine("Synth").calls.size() + Machine("Twin").calls.size(), steps);
  // The last choice holds.
  EXPECT_EQ(Describe(*m->noteTarget), "Synth T0");
  EXPECT_EQ(SavedNoteMachine(), "Synth");
}

#ifndef _WIN32

// The could-not-be-found box of a loaded target, shown by the tick; while it is open, its message
// loop runs `whileOpen`.
class BoxOpen {
 public:
  explicit BoxOpen(std::function<void()> whileOpen) : whileOpen_(std::move(whileOpen)) {
    platform::standin::SetMessageLoop(&BoxOpen::Loop, this);
  }
  ~BoxOpen() { platform::standin::SetMessageLoop(nullptr, nullptr); }
  int shown = 0;

 private:
  static void Loop(void* self) {
    auto* box = static_cast<BoxOpen*>(self);
    ++box->shown;
    box->whileOpen_();
  }
  std::function<void()> whileOpen_;
};

TEST_F(Handover, OkInsideTheBoxOfTheTickThatShowsItWins) {
  HangGuard guard;
  Start(&kPendingOnGone);
  BoxOpen box([&] { OkOn("Twin"); });
  Play(8);
  EXPECT_EQ(box.shown, 1);
  // The box's verdict (unassigned, to be reassigned) came before the user's choice, which holds.
  EXPECT_EQ(Describe(*m->noteTarget), "Twin T0");
  EXPECT_EQ(Describe(*m->velTarget), "Twin T1");
  EXPECT_EQ(WholeSteps(Machine("Twin")), 4u);
  EXPECT_EQ(SavedNoteMachine(), "Twin");
}

// Both loaded targets name a machine the song does not have. The user chooses inside the box of
// the note target's check; the velocity target's check then meets that choice, not the record it
// replaced, and shows no second box.
class BothOnGone : public Handover {
 protected:
  void OkInsideTheFirstBox(bool pickVelocity) {
    HangGuard guard;
    const std::vector<uint8_t> saved{1, 0xFF, 'G', 'o', 'n', 'e', 0, 0, 0, 0, 0, 2, 0, 0, 0,
                                     1, 0xFF, 'G', 'o', 'n', 'e', 0, 1, 0, 0, 0, 2, 0, 0, 0};
    Start(&saved);
    BoxOpen box([&] {
      MemoryDialog d;
      InitAssignDialog(d, *m);
      d.SelectMachine(d.FindMachineExact("Twin"));
      AssignDialogCommand(d, m, IDC_MACHINE_BOX, kMachineBoxSelChange);
      Song::Pick(d, plNote, "[T] 0: Note");
      if (pickVelocity) Song::Pick(d, plVelocity, "[T] 1: Velocity");
      AssignDialogCommand(d, m, kOkButton, 0);
    });
    Play(8);
    EXPECT_EQ(box.shown, 1) << "a box about a target the user had replaced";
    EXPECT_EQ(Describe(*m->noteTarget), "Twin T0");
    EXPECT_EQ(SavedNoteMachine(), "Twin");
    EXPECT_EQ(Machine("Twin").calls.size(), 4u);
  }
};

TEST_F(BothOnGone, OkInsideTheBoxWithBothChosen) {
  OkInsideTheFirstBox(true);
  EXPECT_EQ(Describe(*m->velTarget), "Twin T1");
}

TEST_F(BothOnGone, OkInsideTheBoxWithTheNoteAloneChosen) {
  OkInsideTheFirstBox(false);
  EXPECT_EQ(Describe(*m->velTarget), "-");
}

TEST_F(Handover, OkOnTheUiThreadWhileTheTickThreadShowsTheBox) {
  HangGuard guard;
  Start(&kPendingOnGone);
  std::mutex mutex;
  std::condition_variable changed;
  bool inBox = false, closed = false, tickEnded = false;
  BoxOpen box([&] {
    std::unique_lock<std::mutex> lock(mutex);
    inBox = true;
    changed.notify_all();
    changed.wait(lock, [&] { return closed; });
  });
  std::thread audio([&] {
    Play(8);
    std::lock_guard<std::mutex> lock(mutex);
    tickEnded = true;
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return inBox; });
  }
  // The tick is held in the box on the other thread: OK does not wait for it, and what the user
  // sees of the machine already shows the choice.
  OkOn("Twin");
  EXPECT_EQ(SavedNoteMachine(), "Twin");
  EXPECT_NE(m->TextForValue(9, 81), nullptr);
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_FALSE(tickEnded);
    closed = true;
  }
  changed.notify_all();
  audio.join();
  EXPECT_EQ(box.shown, 1);
  EXPECT_EQ(Describe(*m->noteTarget), "Twin T0");
  EXPECT_EQ(WholeSteps(Machine("Twin")), 4u);
  EXPECT_TRUE(Machine("Synth").calls.empty());
  EXPECT_EQ(SavedNoteMachine(), "Twin");
}

#endif  // !_WIN32

}  // namespace
}  // namespace dialogtest
