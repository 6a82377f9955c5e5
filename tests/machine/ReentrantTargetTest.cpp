// Targets that call back into the machine playing into them, from inside its send: every call a
// host or a machine can make, from every operation of the target that the machine calls. None may
// crash, recurse without end or hang, and afterwards the machine plays as if nothing had happened.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/FakeSong.h"
#include "support/PlaybackSong.h"
#include "support/Ticks.h"

#ifndef _WIN32
#include "platform/standin/DialogDriver.h"
#endif

namespace playback {
namespace {

// Which of its operations the target calls back from.
enum class From { kTick, kApplyAttributes, kText };

struct CallBack {
  const char* what;
  std::function<void(mi&)> call;
};

// Every call into the machine that a target could make.
std::vector<CallBack> CallBacks() {
  return {
      {"work of one block", [](mi& m) { m.OnSamples(nullptr, 256, 0); }},
      {"work of 2^20 samples", [](mi& m) { m.OnSamples(nullptr, 1 << 20, 0); }},
      {"work of no samples", [](mi& m) { m.OnSamples(nullptr, 0, 0); }},
      {"work of -5 samples", [](mi& m) { m.OnSamples(nullptr, -5, 0); }},
      {"tick", [](mi& m) { m.ProcessTick(); }},
      {"tick with a Trigger",
       [](mi& m) {
         m.gvals.trigger = 2;
         m.ProcessTick();
       }},
      {"tick that stops",
       [](mi& m) {
         m.gvals.trigger = 200;
         m.ProcessTick();
       }},
      {"MIDI note on", [](mi& m) { m.MidiNoteIn(0, 60, 100); }},
      {"MIDI note off", [](mi& m) { m.MidiNoteIn(0, 60, 0); }},
      {"fewer tracks", [](mi& m) { m.SetTrackCount(2); }},
      {"no tracks", [](mi& m) { m.SetTrackCount(0); }},
      {"negative tracks", [](mi& m) { m.SetTrackCount(-1); }},
      {"more tracks than the table", [](mi& m) { m.SetTrackCount(1000); }},
      {"stop", [](mi& m) { m.StopPlayback(); }},
      // Stopped, a key starts playback and plays its step at once: from inside a send, that step
      // would send again, and the target call back again.
      {"stop, then a MIDI key",
       [](mi& m) {
         m.SetTrackCount(m.Steps().NumTracks() + 1);  // a free step for the key
         m.StopPlayback();
         m.MidiNoteIn(0, 64, 100);
       }},
      {"save",
       [](mi& m) {
         fake::Output out;
         m.OnSave(&out);
       }},
      {"Note text", [](mi& m) { m.TextForValue(9, 60); }},
      {"Velocity text", [](mi& m) { m.TextForValue(10, 60); }},
#ifndef _WIN32
      // Natively the stand-in's box and dialog. Real windows opened from inside a send are the
      // validator's, under Wine, which works them from another thread.
      {"About", [](mi& m) { m.RunCommand(1); }},
      {"Assign", [](mi& m) { m.RunCommand(0); }},
#endif
  };
}

class ReentrantTarget : public PlaybackSong {
 protected:
  void SetUp() override {
    PlaybackSong::SetUp();
    // Note into Synth's track Note; velocity into the attribute of a machine of its own, so that
    // the target's attributes-changed operation is called too.
    attrs = &host.Add("Attrs", std::make_shared<fake::Description>(
                                   std::vector<fake::Param>{}, std::vector<fake::Param>{},
                                   std::vector<fake::Attr>{{"Level", 0, 254, 0}}, 0));
    m->avals = 1;  // MIDI channel 1 (0 on the wire)
    m->noteTarget->Assign("Synth", tkTrack, 0);
    m->velTarget->Assign("Attrs", tkAttribute, 0);
    ASSERT_TRUE(m->noteTarget->Usable() && m->velTarget->Usable());
    saved = host.Save(*m);
  }

  // Installs the call back on the target operation.
  void CallBackFrom(From from, std::function<void()> call) {
    synth->onTick = from == From::kTick ? call : nullptr;
    attrs->onApplyAttributes = from == From::kApplyAttributes ? call : nullptr;
    synth->onText = from == From::kText ? call : nullptr;
  }

  // Plays a while with the call back in place: a Trigger, blocks of work, and the texts that make
  // the target describe (for calls back from its text operation).
  void PlayWhileCalledBack() {
    Trigger(0, 512);
    for (int block = 0; block < 12; ++block) {
      Work(256);
      m->TextForValue(9, 60);
    }
    m->MidiNoteIn(0, 62, 90);
    Work(256);
  }

  // With the call back gone and the song as it was, a fresh run plays steps 0, 1, 2, … one step
  // apart into both targets.
  void ExpectPlaysNormally(const std::string& what) {
    CallBackFrom(From::kTick, nullptr);
    m->SetTrackCount(8);
    std::vector<int32_t> notes;
    for (int32_t i = 0; i < 8; ++i) notes.push_back(kFirstNote + i);
    ticks::Steps(*m, notes, std::vector<int32_t>(8, 254));
    m->gvals = GlobalValues{1, 1, 8, 1, 0, 0, 0, 128, 255};
    m->ProcessTick();
    synth->calls.clear();
    attrs->calls.clear();
    Trigger(0, 512);
    for (int block = 0; block < 8; ++block) Work(256);
    EXPECT_EQ(PlayedSteps(), (Steps{0, 1, 2, 3})) << what;
    EXPECT_EQ(attrs->calls.size(), 4u) << what;
    EXPECT_EQ(attrs->Attr(0), 254) << what;
    EXPECT_EQ(host.Save(*m), saved) << what << ": the records are as they were";
    EXPECT_TRUE(synth->GuardsIntact() && attrs->GuardsIntact()) << what;
  }

  fake::TestMachine* attrs = nullptr;
  std::vector<uint8_t> saved;
};

TEST_F(ReentrantTarget, EveryCallFromEveryTargetOperationIsSurvived) {
#ifndef _WIN32
  // "Assign" from inside a send: the dialog comes up and is cancelled.
  KtStandInSetDialogDriver([](KtDialogDriver* d) { d->Cancel(d); });
#endif
  for (From from : {From::kTick, From::kApplyAttributes, From::kText}) {
    for (const CallBack& c : CallBacks()) {
      const std::string what = std::string(c.what) + " from the target's " +
                               (from == From::kTick              ? "tick"
                                : from == From::kApplyAttributes ? "attributes"
                                                                 : "text");
      // Bounded: a target that calls back at every one of its calls, forever, must not take the
      // machine with it; its calls are counted to show the recursion ended.
      int depth = 0, deepest = 0, calls = 0;
      CallBackFrom(from, [&] {
        ++calls;
        deepest = std::max(deepest, ++depth);
        c.call(*m);
        --depth;
      });
      PlayWhileCalledBack();
      EXPECT_LE(deepest, 2) << what << ": the target was called from inside its own call back";
      EXPECT_LT(calls, 200) << what;
      ExpectPlaysNormally(what);
    }
  }
#ifndef _WIN32
  KtStandInSetDialogDriver(nullptr);
#endif
}

// The target that works the machine from its tick: the outer work call counts the time, the inner
// one nothing, so the steps still fall one step apart.
TEST_F(ReentrantTarget, WorkFromInsideASendCountsNothing) {
  int inner = 0;
  synth->onTick = [&] {
    ++inner;
    m->OnSamples(nullptr, 100000, 0);
  };
  Trigger(0, 512);
  std::vector<int> blocksPlayed;
  std::vector<int32_t> steps;
  for (int block = 0; block < 8; ++block) {
    Work(256);
    const Steps played = PlayedSteps();
    if (!played.empty()) blocksPlayed.push_back(block);
    steps.insert(steps.end(), played.begin(), played.end());
  }
  EXPECT_EQ(blocksPlayed, (std::vector<int>{0, 2, 4, 6}));
  EXPECT_EQ(steps, (Steps{0, 1, 2, 3})) << "the inner work call advanced the clock";
  EXPECT_EQ(inner, 4);
}

// A target that triggers the machine again from its tick: the loop of the outer work call lets go,
// and the clock is the one the inner tick set.
TEST_F(ReentrantTarget, ATickFromInsideASendRestartsTheClock) {
  bool once = true;
  synth->onTick = [&] {
    if (!once) return;
    once = false;
    m->gvals.trigger = 5;
    m->ProcessTick();
    m->gvals.trigger = 255;
  };
  Trigger(0, 512);
  Work(256 + 512 * 3);  // steps 0 to 3 would be due, but step 0's send restarts at step 5
  EXPECT_EQ(PlayedSteps(), (Steps{0}));
  EXPECT_EQ(m->Steps().CurStep(), 4);
  EXPECT_EQ(m->Steps().SampleCount(), 512);
  Work(1);
  EXPECT_EQ(PlayedSteps(), (Steps{5}));
}

}  // namespace
}  // namespace playback
