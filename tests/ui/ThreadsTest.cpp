// Texts, saves and dialogs asked on other threads while the machine ticks, and on several threads
// at once: each gets its own machine's answer, never older than what the machine's last call did.
// Run natively, under ThreadSanitizer and under Wine.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/DialogSong.h"
#include "support/Ticks.h"

namespace dialogtest {
namespace {

// Saved data: the note target on Synth's track parameter 0, the velocity target unassigned.
const std::vector<uint8_t> kNoteOnSynth{1, 0xFF, 'S', 'y', 'n', 't', 'h', 0, 0,
                                        0, 0,    0,   2,   0,   0,   0,   1, 0};

constexpr char kSynthText[] = "Synth's text";

// Polls until the condition holds, for at most ten seconds.
template <class Condition>
bool Await(Condition condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition())
    if (std::chrono::steady_clock::now() > end) return false;
  return true;
}

// A tick that resolves a loaded target, while four other threads ask the same machine for its
// Note text all the time: as soon as the tick has returned, the text is the target's.
TEST(Threads, WhatATickResolvedIsSeenOnceItReturns) {
  fake::Host host;
  host.Add("Synth", MixerDescription()).sharedText = [](int32_t, int32_t) { return kSynthText; };
  std::vector<mi*> machines;
  for (int i = 0; i < 2000; ++i) {
    mi& m = host.AddSequencer("Seq" + std::to_string(i), &kNoteOnSynth);
    m.OnSamples(nullptr, 1, 0);  // the first work call: ticks check the targets from here on
    machines.push_back(&m);
  }
  std::atomic<mi*> asked{nullptr};
  std::atomic<bool> stop{false};
  std::vector<std::thread> ui;
  for (int t = 0; t < 4; ++t)
    ui.emplace_back([&] {
      while (!stop.load())
        if (mi* m = asked.load()) m->TextForValue(ppNote, 81);
    });
  int stale = 0;
  for (mi* m : machines) {
    asked.store(m);
    ASSERT_TRUE(m->noteTarget->pending);
    m->ProcessTick();
    if (m->TextForValue(ppNote, 81) != kSynthText) ++stale;
  }
  stop.store(true);
  for (std::thread& t : ui) t.join();
  EXPECT_EQ(stale, 0) << "texts right after the tick that still showed the loaded record";
}

// The Velocity text scales by Vel Mult and Num Steps and Trigger compare with the track count,
// which ticks and SetTrackCount change on their thread meanwhile: no data race (ThreadSanitizer
// tells), and every text is one of those the values give.
TEST(Threads, TextsWhileTheTickAndTheTrackCountChange) {
  fake::Host host;
  host.Add("Synth", MixerDescription()).sharedText = [](int32_t, int32_t value) {
    return value == 254 ? "full" : value == 127 ? "half" : "other";
  };
  mi& m = host.AddSequencer("Seq");
  m.velTarget->Assign("Synth", tkTrack, 1);
  m.SetTrackCount(4);
  m.OnSamples(nullptr, 1, 0);
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    for (int i = 0; !stop.load() || i < 1000; ++i) {
      m.SetTrackCount(i % 2 == 0 ? 4 : 8);
      m.gvals =
          GlobalValues{0, 0, 0, 255, 255, 255, 255, static_cast<uint8_t>(i % 2 ? 128 : 64), 255};
      m.ProcessTick();
    }
  });
  for (int i = 0; i < 20000; ++i) {
    const std::string steps = m.TextForValue(ppNumSteps, 100);
    EXPECT_TRUE(steps == "All (4)" || steps == "All (8)") << steps;
    const std::string trigger = m.TextForValue(ppTrigger, 6);
    EXPECT_TRUE(trigger == "6" || trigger == "Off") << trigger;
    const std::string velocity = m.TextForValue(ppVelocity, 254);
    EXPECT_TRUE(velocity == "full" || velocity == "half") << velocity;
    if (HasFailure()) break;
  }
  stop.store(true);
  audio.join();
}

// Two threads ask the same machine for its Note text at the same time: the second is not taken
// for a loop of machines coming back to it, and both get the target's text.
TEST(Threads, TwoThreadsAskTheSameNoteTextAtOnce) {
  fake::Host host;
  std::atomic<int> inside{0};
  std::atomic<bool> secondDone{false};
  host.Add("Synth", MixerDescription()).sharedText = [&](int32_t, int32_t) {
    // The first request waits inside the target until the second has been answered.
    if (inside.fetch_add(1) == 0) Await([&] { return secondDone.load(); });
    return kSynthText;
  };
  mi& m = host.AddSequencer("Seq");
  m.noteTarget->Assign("Synth", tkTrack, 0);
  const char* first = nullptr;
  std::thread ui([&] { first = m.TextForValue(ppNote, 81); });
  ASSERT_TRUE(Await([&] { return inside.load() == 1; }));
  const char* second = m.TextForValue(ppNote, 81);
  secondDone.store(true);
  ui.join();
  EXPECT_EQ(first, kSynthText);
  EXPECT_EQ(second, kSynthText);
  EXPECT_EQ(inside.load(), 2);
}

// Two threads ask two machines for their own texts: each gets its own machine's.
TEST(Threads, TwoMachinesTextsOnTwoThreads) {
  fake::Host host;
  mi& two = host.AddSequencer("Two");
  mi& three = host.AddSequencer("Three");
  for (mi* m : {&two, &three}) m->SetTrackCount(4);
  std::atomic<int> wrong{0};
  const auto ask = [&](mi& m, int32_t divs, const char* expected) {
    for (int i = 0; i < 20000; ++i) {
      const char* text = m.TextForValue(ppStepLength, divs);
      if (std::strcmp(text, expected) != 0) ++wrong;
      text = m.TextForValue(ppNumSteps, divs);
      if (std::strcmp(text, std::to_string(divs).c_str()) != 0) ++wrong;
    }
  };
  std::thread other([&] { ask(three, 3, "3 divs"); });
  ask(two, 2, "2 divs");
  other.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Several dialogs press OK on one machine at once, each choosing both targets on one machine,
// while the machine plays and save and the texts are asked: every step, save and the final records
// hold one dialog's choice whole.
TEST(Threads, OkOnSeveralThreadsAtOnceKeepsEachChoiceWhole) {
  Song song;
  mi& m = *song.m;
  m.SetTrackCount(4);
  ticks::Steps(m, {81, 81, 81, 81}, {254, 254, 254, 254});
  m.OnSamples(nullptr, 1, 0);
  // Save from inside a send, on the audio thread, while the dialogs offer.
  std::atomic<int> savedInside{0}, wrongInside{0};
  for (const char* name : {"Synth", "Twin"})
    song.host.ByInterface(CTargetParam::TargetInterface(song.host.RecordOf(name)))->onTick = [&] {
      const std::vector<uint8_t> saved = song.host.Save(m);
      const std::string machine(reinterpret_cast<const char*>(saved.data()) + 2);
      ++savedInside;
      if (machine != "Synth" && machine != "Twin") ++wrongInside;
    };
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    song.host.timing.samplesPerTick = 512;
    m.gvals = GlobalValues{1, 1, 0, 255, 255, 255, 255, 255, 0};
    m.ProcessTick();
    m.gvals.trigger = 255;
    for (int block = 0; !stop.load() || block < 400; ++block) {
      if (block % 16 == 0) m.ProcessTick();
      m.OnSamples(nullptr, 256, 0);
    }
  });
  const auto user = [&](const char* machine, const char* note, const char* vel, int times) {
    for (int i = 0; i < times; ++i) {
      MemoryDialog d = song.Open();
      d.SelectMachine(d.FindMachineExact(machine));
      AssignDialogCommand(d, &m, IDC_MACHINE_BOX, kMachineBoxSelChange);
      Song::Pick(d, plNote, note);
      Song::Pick(d, plVelocity, vel);
      AssignDialogCommand(d, &m, kOkButton, 0);
      // A copy read now is one dialog's choice: both targets on one machine.
      CTargetParam n, v;
      m.ReadTargets(n, v);
      EXPECT_TRUE(n.Usable() && v.Usable() && n.machine == v.machine &&
                  n.paramIndex == (n.machine == song.host.RecordOf("Twin") ? 0 : 2));
    }
  };
  std::vector<std::thread> users;
  users.emplace_back(user, "Twin", "[T] 0: Note", "[T] 1: Velocity", 200);
  users.emplace_back(user, "Synth", "[G] 2: Root", "[G] 0: Volume", 200);
  users.emplace_back(user, "Twin", "[T] 0: Note", "[T] 1: Velocity", 200);
  for (std::thread& t : users) t.join();
  stop.store(true);
  audio.join();
  m.Settle();
  EXPECT_GT(savedInside.load(), 0);
  EXPECT_EQ(wrongInside.load(), 0);
  const std::string note = song.Describe(*m.noteTarget);
  const std::string vel = song.Describe(*m.velTarget);
  EXPECT_TRUE((note == "Twin T0" && vel == "Twin T1") || (note == "Synth G2" && vel == "Synth G0"))
      << note << " / " << vel;
}

// The saved form of both targets, "Synth T0 / Synth G0", "-" for an unassigned one: version,
// assigned, the name, then the index and the kind as 32-bit words, note target first.
std::string SavedPair(const std::vector<uint8_t>& bytes) {
  std::string out;
  size_t at = 0;
  for (int record = 0; record < 2; ++record) {
    if (record == 1) out += " / ";
    if (at + 2 > bytes.size()) return out + "?";
    const bool assigned = bytes[at + 1] != 0;
    at += 2;
    if (!assigned) {
      out += "-";
      continue;
    }
    const std::string name(reinterpret_cast<const char*>(bytes.data()) + at);
    at += name.size() + 1;
    if (at + 8 > bytes.size()) return out + "?";
    int32_t index, kind;
    std::memcpy(&index, bytes.data() + at, 4);
    std::memcpy(&kind, bytes.data() + at + 4, 4);
    at += 8;
    out += name + " " + KindLetter(kind) + std::to_string(index);
  }
  return out;
}

// Many dialogs of one machine, all open at once, half of them changing only the note target and
// half only the velocity target, press OK at the same moment: more offers at once than the
// machine's handover holds. Every serial order keeps both changes, so every timing must. While
// the choice waits (the machine idle), save, the texts and a dialog opened now show both changes;
// with the machine playing meanwhile, it plays and ends on both.
TEST(Threads, OksAtOnceOnOneMachineKeepEveryChange) {
  constexpr int kEach = 6;  // dialogs per target
  constexpr int kRounds = 100;
  struct Side {
    const char* entry[2];  // what the round picks: even rounds, odd rounds
    const char* record[2];
  };
  const Side noteSide{{"[G] 2: Root", "[T] 0: Note"}, {"Synth G2", "Synth T0"}};
  const Side velSide{{"[G] 0: Volume", "[T] 1: Velocity"}, {"Synth G0", "Synth T1"}};
  // The Note and Velocity texts are Synth's for the position asked (Synth has three globals).
  static const char* const kAt[] = {"at 0", "at 1", "at 2", "at 3", "at 4", "at 5"};
  const char* const noteText[2] = {kAt[2], kAt[3]};
  const char* const velText[2] = {kAt[0], kAt[4]};
  const char* const info[2] = {"Seq\nCurrent assign: Machine 'Synth',\n Note->Root, Vel->Volume",
                               "Seq\nCurrent assign: Machine 'Synth',\n Note->Note, Vel->Velocity"};
  for (const bool playing : {false, true}) {
    SCOPED_TRACE(playing ? "the machine playing meanwhile" : "the machine idle meanwhile");
    Song song;
    mi& m = *song.m;
    song.host.ByInterface(CTargetParam::TargetInterface(song.host.RecordOf("Synth")))->sharedText =
        [](int32_t param, int32_t) { return param >= 0 && param < 6 ? kAt[param] : "?"; };
    m.SetTrackCount(4);
    ticks::Steps(m, {81, 81, 81, 81}, {254, 254, 254, 254});
    m.OnSamples(nullptr, 1, 0);
    m.noteTarget->Assign("Synth", tkTrack, 0);
    m.velTarget->Assign("Synth", tkTrack, 1);
    std::atomic<bool> stop{false};
    std::thread audio;
    if (playing)
      audio = std::thread([&] {
        song.host.timing.samplesPerTick = 512;
        m.gvals = GlobalValues{1, 1, 0, 255, 255, 255, 255, 255, 0};
        m.ProcessTick();
        m.gvals.trigger = 255;
        for (int block = 0; !stop.load(); ++block) {
          if (block % 16 == 0) m.ProcessTick();
          m.OnSamples(nullptr, 256, 0);
        }
      });
    int lost = 0;
    for (int round = 0; round < kRounds; ++round) {
      const int r = round % 2;
      std::atomic<int> open{0};
      const auto user = [&](const Side* side, ParamListId list) {
        MemoryDialog d = song.Open();
        Song::Pick(d, list, side->entry[r]);
        // Everyone has opened and chosen before anyone presses OK.
        open.fetch_add(1);
        while (open.load() < 2 * kEach) std::this_thread::yield();
        AssignDialogCommand(d, &m, kOkButton, 0);
      };
      std::vector<std::thread> users;
      for (int i = 0; i < kEach; ++i) {
        users.emplace_back(user, &noteSide, plNote);
        users.emplace_back(user, &velSide, plVelocity);
      }
      for (std::thread& t : users) t.join();
      const std::string both = std::string(noteSide.record[r]) + " / " + velSide.record[r];
      const std::string saved = SavedPair(song.host.Save(m));
      if (saved != both) ++lost;
      EXPECT_EQ(saved, both) << "round " << round;
      EXPECT_STREQ(m.TextForValue(ppNote, 81), noteText[r]) << "round " << round;
      EXPECT_STREQ(m.TextForValue(ppVelocity, 254), velText[r]) << "round " << round;
      EXPECT_EQ(song.Open().InfoText(), info[r]) << "round " << round;
      if (!playing) {
        EXPECT_TRUE(m.Unsettled()) << "the idle machine has taken nothing yet";
        m.Settle();
      }
      if (HasFailure()) break;
    }
    stop.store(true);
    if (audio.joinable()) audio.join();
    m.Settle();
    EXPECT_EQ(lost, 0) << "rounds that lost a change";
    const int last = (kRounds - 1) % 2;
    EXPECT_EQ(song.Describe(*m.noteTarget), noteSide.record[last]);
    EXPECT_EQ(song.Describe(*m.velTarget), velSide.record[last]);
  }
}

}  // namespace
}  // namespace dialogtest
