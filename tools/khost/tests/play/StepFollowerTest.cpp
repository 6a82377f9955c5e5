// khost's account of the machine's step clock against the machine itself: seeded random ticks,
// work blocks, track counts and MIDI notes go to both, and after every call the account must have
// played as many steps as reached the target, the very steps whose notes it received. And the
// timeline of a machine whose clock runs otherwise than the account says.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <sstream>

#include "khost/Calls.h"
#include "khost/Kit.h"
#include "khost/Song.h"
#include "play/SongPlayer.h"
#include "tessary/SavedTargets.h"
#include "tessary/StepFollower.h"
#include "tessary/Tessary.h"

namespace khost {
namespace {

using tessary::FollowedCall;
using tessary::StepFollower;

constexpr int kSamplesPerTick = 1024;

class StepFollowerTest : public ::testing::TestWithParam<unsigned> {
 protected:
  void SetUp() override {
    std::string error;
    library_ = Library::Open(BesideExecutable(tessary::LibraryFile()), error);
    ASSERT_TRUE(library_) << error;
  }

  std::shared_ptr<Library> library_;
};

int Index(const std::vector<ParamDesc>& params, const char* label) {
  const int i = IndexOfLabel(params, label);
  EXPECT_GE(i, 0) << label;
  return i;
}

// A song of Synth and a sequencer "Seq" of `tracks` tracks whose saved data names Synth's global
// Note and track Velocity as targets (pending until the first tick after the first work call,
// which the account must know too), MIDI on channel 0; and khost's account of Seq, given the same.
struct ClockSong {
  ClockSong(const std::shared_ptr<Library>& library, int samplesPerTick, int tracks)
      : song(samplesPerTick), synth(*song.AddBuiltin(BuiltinSpec::Synth(), "Synth")) {
    MachineOptions options;
    options.savedData = KitImplementation::Framed(
        tessary::EncodeTargets(tessary::SavedTarget::To("Synth", tessary::kGlobalTarget, 0),
                               tessary::SavedTarget::To("Synth", tessary::kTrackTarget, 1)));
    options.tracks = tracks;
    seq = song.AddMachine(library, "Seq", options);
    const MachineDesc& d = seq->Desc();
    follower = StepFollower::For(d);
    if (!follower) return;
    follower->SetTrackCount(tracks);
    follower->LoadedSavedTargets();
    seq->SetAttribute(0, 1);
    follower->SetAttribute(0, 1);
    stepLength = Index(d.globals, tessary::kStepLengthLabel);
    stepLenDiv = Index(d.globals, tessary::kStepLenDivLabel);
    numSteps = Index(d.globals, tessary::kNumStepsLabel);
    loop = Index(d.globals, tessary::kLoopLabel);
    offMode = Index(d.globals, tessary::kOffModeLabel);
    dotsAreOff = Index(d.globals, tessary::kDotsAreOffLabel);
    trigger = Index(d.globals, tessary::kTriggerLabel);
    note = Index(d.tracks, tessary::kNoteLabel);
  }

  Song song;
  Machine& synth;
  Machine* seq = nullptr;
  std::optional<StepFollower> follower;
  // Where the clock's parameters are.
  int stepLength = -1, stepLenDiv = -1, numSteps = -1, loop = -1, offMode = -1, dotsAreOff = -1,
      trigger = -1, note = -1;
};

TEST_P(StepFollowerTest, PlaysTheStepsTheMachinePlays) {
  std::mt19937 random(GetParam());
  const auto draw = [&](int lowest, int highest) {
    return std::uniform_int_distribution<int>(lowest, highest)(random);
  };
  ClockSong s(library_, kSamplesPerTick, 8);
  ASSERT_TRUE(s.follower);
  Machine& synth = s.synth;
  Machine& seq = *s.seq;
  std::optional<StepFollower>& follower = s.follower;
  int tracks = 8;
  const int stepLength = s.stepLength, stepLenDiv = s.stepLenDiv, numSteps = s.numSteps,
            loop = s.loop, offMode = s.offMode, dotsAreOff = s.dotsAreOff, trigger = s.trigger,
            note = s.note;

  // Track i only ever holds the note i + 1 (or off), so the note Synth receives names the step.
  // MIDI keys give notes from 81 up, which name no track.
  std::vector<int> held;
  int calls = 0, steps = 0;
  const auto check = [&](const FollowedCall& call, const char* what) {
    ++calls;
    const std::vector<BlockSnapshot>& ticks = synth.Builtin()->Ticks();
    SCOPED_TRACE(std::string(what) + " call " + std::to_string(calls));
    if (call.intoSavedTargets) {
      EXPECT_TRUE(ticks.empty()) << "steps into targets not looked up yet reach no machine";
    } else {
      ASSERT_EQ(ticks.size(), call.steps.size());
      for (std::size_t k = 0; k < ticks.size(); ++k) {
        const std::int32_t received = synth.Builtin()->Global(ticks[k], 0);
        if (received >= 1 && received <= 8) {
          EXPECT_EQ(received, call.steps[k] + 1) << k;
        }
      }
    }
    steps += static_cast<int>(call.steps.size());
    synth.Builtin()->ClearLog();
  };

  for (int tick = 0; tick < 400; ++tick) {
    if (draw(0, 9) == 0) {
      tracks = draw(1, 8);
      seq.SetTrackCount(tracks);
      follower->SetTrackCount(tracks);
    }
    if (draw(0, 3) == 0) {
      const bool on = held.empty() || draw(0, 1) == 0;
      const int key = on ? 60 + draw(0, 4) : held[draw(0, static_cast<int>(held.size()) - 1)];
      if (on) held.push_back(key);
      if (!on) held.erase(std::remove(held.begin(), held.end(), key), held.end());
      seq.MidiNote(0, key, on ? draw(1, 127) : 0);
      check(follower->MidiNote(0, key, on ? 1 : 0, kSamplesPerTick), "MIDI");
    }
    ValueFrame frame = seq.Frame();
    const auto maybe = [&](int index, int lowest, int highest) {
      if (draw(0, 5) == 0) frame.Global(index, draw(lowest, highest));
    };
    maybe(stepLength, 1, 3);
    maybe(stepLenDiv, 1, 4);
    maybe(numSteps, 1, 9);
    maybe(loop, 0, 1);
    maybe(offMode, 0, 2);
    if (draw(0, 15) == 0) frame.Global(dotsAreOff, draw(0, 1));
    if (draw(0, 7) == 0) frame.Global(trigger, draw(0, 9));
    for (int t = 0; t < tracks; ++t) {
      const int roll = draw(0, 11);
      if (roll == 0) frame.Track(t, note, t + 1);
      if (roll == 1) frame.Track(t, note, tessary::kOffNote);
    }
    seq.Tick(frame);
    check(follower->Tick(frame, kSamplesPerTick), "tick");
    for (int done = 0; done < kSamplesPerTick;) {
      const int n = std::min(draw(1, 600), kSamplesPerTick - done);
      seq.Work(n);
      check(follower->Work(n), "work");
      done += n;
    }
  }
  EXPECT_GT(steps, 200) << "the songs drawn play";
}

INSTANTIATE_TEST_SUITE_P(Seeds, StepFollowerTest, ::testing::Values(1u, 2u, 3u, 4u));

// Random songs at ordinary tempos, block by block: which steps each block played (the notes that
// reached Synth, in order) and where playback stopped must be the account's, in every block. The
// songs reach what ordinary ones do: ticks of 1 to 5,292 samples and Step Len Div up to 255 (steps
// of no length among them), blocks of 1 to 256 samples with several steps and whole cycles due in
// one, tempo changes, Loop, every 'off' Mode, Trigger and MIDI keys between blocks.
struct Difference {
  int song, tick, block;
  std::string what;
};

std::vector<Difference> PlaySeededSongs(const std::shared_ptr<Library>& library, unsigned seed,
                                        int songs, int& blocks, int& steps) {
  std::mt19937 random(seed);
  const auto draw = [&](int lowest, int highest) {
    return std::uniform_int_distribution<int>(lowest, highest)(random);
  };
  std::vector<Difference> differences;
  for (int n = 0; n < songs; ++n) {
    int tracks = draw(1, 16);
    ClockSong s(library, draw(1, 5292), tracks);
    if (!s.follower) return {{n, -1, -1, "no account for the machine"}};
    Song& song = s.song;
    Machine& synth = s.synth;
    Machine& seq = *s.seq;
    std::optional<StepFollower>& follower = s.follower;
    std::vector<int> held;

    int tick = 0, block = 0;
    // One call's steps against the notes Synth took in it.
    const auto compare = [&](const FollowedCall& call, const char* what) {
      ++blocks;
      steps += static_cast<int>(call.steps.size());
      std::vector<std::int32_t> expected, received;
      if (!call.intoSavedTargets)
        for (int step : call.steps) expected.push_back(follower->SentNote(step));
      for (const BlockSnapshot& t : synth.Builtin()->Ticks())
        received.push_back(synth.Builtin()->Global(t, 0));
      synth.Builtin()->ClearLog();
      if (expected == received) return;
      std::ostringstream text;
      const auto notes = [&text](const std::vector<std::int32_t>& list) {
        text << ' ' << list.size() << " notes:";
        for (std::size_t k = 0; k < list.size() && k < 16; ++k) text << ' ' << list[k];
        if (list.size() > 16) text << " ...";
      };
      text << what << ": the account sends";
      notes(expected);
      text << "; Synth took";
      notes(received);
      differences.push_back({n, tick, block, text.str()});
    };
    const auto key = [&] {
      const bool on = held.empty() || draw(0, 1) == 0;
      const int k = on ? 60 + draw(0, 11) : held[draw(0, static_cast<int>(held.size()) - 1)];
      if (on) held.push_back(k);
      if (!on) held.erase(std::remove(held.begin(), held.end(), k), held.end());
      const int velocity = on ? draw(1, 127) : 0;
      seq.MidiNote(0, k, velocity);
      compare(follower->MidiNote(0, k, velocity, song.Timing().samplesPerTick), "MIDI");
    };

    for (tick = 0; tick < 48; ++tick) {
      block = -1;
      if (draw(0, 5) == 0)
        song.Timing().samplesPerTick = draw(0, 3) == 0 ? draw(1, 64) : draw(1, 5292);
      if (draw(0, 19) == 0) {
        tracks = draw(1, 16);
        seq.SetTrackCount(tracks);
        follower->SetTrackCount(tracks);
      }
      if (draw(0, 7) == 0) key();
      ValueFrame frame = seq.Frame();
      const auto maybe = [&](int index, int lowest, int highest) {
        if (draw(0, 4) == 0) frame.Global(index, draw(lowest, highest));
      };
      maybe(s.stepLength, 1, draw(0, 7) == 0 ? 255 : 4);
      maybe(s.stepLenDiv, 1, draw(0, 1) == 0 ? 255 : 16);
      maybe(s.numSteps, 1, 18);
      maybe(s.loop, 0, 1);
      maybe(s.offMode, 0, 2);
      if (draw(0, 15) == 0) frame.Global(s.dotsAreOff, draw(0, 1));
      if (draw(0, 5) == 0) frame.Global(s.trigger, draw(0, 17));
      for (int t = 0; t < tracks; ++t) {
        const int roll = draw(0, 9);
        if (roll == 0) frame.Track(t, s.note, t + 1);
        if (roll == 1) frame.Track(t, s.note, tessary::kOffNote);
      }
      seq.Tick(frame);
      compare(follower->Tick(frame, song.Timing().samplesPerTick), "tick");
      const int count = draw(1, 6);
      for (block = 0; block < count; ++block) {
        const int samples = draw(0, 3) == 0 ? draw(1, 8) : draw(1, 256);
        seq.Work(samples);
        compare(follower->Work(samples), "work");
        if (draw(0, 9) == 0) key();
      }
    }
  }
  return differences;
}

class SeededSongsTest : public StepFollowerTest {};

TEST_P(SeededSongsTest, EveryBlockPlaysTheStepsTheAccountPlays) {
  int blocks = 0, steps = 0;
  const std::vector<Difference> differences =
      PlaySeededSongs(library_, GetParam(), 75, blocks, steps);
  for (std::size_t k = 0; k < differences.size() && k < 5; ++k) {
    const Difference& e = differences[k];
    ADD_FAILURE() << "song " << e.song << ", tick " << e.tick << ", block " << e.block << ": "
                  << e.what;
  }
  EXPECT_EQ(differences.size(), 0u) << "of " << blocks << " calls";
  EXPECT_GT(steps, blocks) << "the songs drawn play several steps a call";
}

INSTANTIATE_TEST_SUITE_P(Seeds, SeededSongsTest, ::testing::Values(11u, 12u, 13u, 14u));

// Until a tick brings them, the clock's settings are the defaults of the description it reads: a
// key before the first tick starts a run at them. The track count 4 and the tick's 1,024 samples
// are the run's; the first work call counts nothing, the second 4,097 samples.
TEST_F(StepFollowerTest, TakesItsSettingsFromTheDescriptionsDefaults) {
  struct Case {
    const char* label;  // the parameter whose default is changed; none: the machine's own
    std::int32_t valueDefault;
    std::vector<int> steps;  // played by the 4,097 samples
    bool playingAfter;
  };
  const Case cases[] = {
      {nullptr, 0, {1, 2, 3, 0}, true},
      {tessary::kStepLengthLabel, 2, {1, 2}, true},
      {tessary::kStepLenDivLabel, 4, {1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0}, true},
      {tessary::kNumStepsLabel, 2, {1, 0, 1, 0}, true},
      {tessary::kLoopLabel, 0, {1, 2, 3}, false},
      // Only step 0 holds a note: Skip passes over the others.
      {tessary::kOffModeLabel, tessary::kOffModeSkip, {0, 0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label ? c.label : "the machine's defaults");
    MachineDesc d = library_->Description();
    if (c.label)
      d.globals.at(static_cast<std::size_t>(Index(d.globals, c.label))).valueDefault =
          c.valueDefault;
    std::optional<StepFollower> follower = StepFollower::For(d);
    ASSERT_TRUE(follower);
    follower->SetTrackCount(4);
    follower->SetAttribute(IndexOfLabel(d.attributes, tessary::kMidiChannelLabel), 1);
    EXPECT_EQ(follower->MidiNote(0, 60, 100, 1024).steps, std::vector<int>{0});
    follower->Work(1);
    EXPECT_EQ(follower->Work(4097).steps, c.steps);
    EXPECT_EQ(follower->Clock().playing, c.playingAfter);
  }
  // '...' = 'off' on by default: a tick without values makes every track an off step, and the
  // first of them arms playback at step 0.
  for (const std::int32_t dotsAreOff : {0, 1}) {
    MachineDesc d = library_->Description();
    d.globals.at(static_cast<std::size_t>(Index(d.globals, tessary::kDotsAreOffLabel)))
        .valueDefault = dotsAreOff;
    std::optional<StepFollower> follower = StepFollower::For(d);
    ASSERT_TRUE(follower);
    follower->SetTrackCount(4);
    const FollowedCall call = follower->Tick(ValueFrame(d), 1024);
    EXPECT_EQ(call.change.kind == tessary::PlaybackChange::Kind::kStarts, dotsAreOff == 1)
        << "'...' = 'off' " << dotsAreOff;
  }
}

// The real library, each of whose machines counts every work block twice: its clock runs at twice
// the speed the account gives it.
std::shared_ptr<Library> gReal;
void* const* gOriginal = nullptr;
std::array<void*, mi::kCount> gTable;

bool KH_THISCALL OnSamplesTwice(void* self, float* buffer, int count, int mode) {
  using OnSamples = bool(KH_THISCALL*)(void*, float*, int, int);
  const auto original = reinterpret_cast<OnSamples>(gOriginal[mi::kOnSamples]);
  original(self, buffer, count, mode);
  return original(self, buffer, count, mode);
}

void* CreateFastMachine() {
  void* m = gReal->CreateMachine();
  if (m == nullptr) return nullptr;
  gOriginal = MachineCalls(m).Table();
  for (int i = 0; i < mi::kCount; ++i) gTable[static_cast<std::size_t>(i)] = gOriginal[i];
  gTable[mi::kOnSamples] = reinterpret_cast<void*>(&OnSamplesTwice);
  *static_cast<void* const**>(m) = gTable.data();
  return m;
}

const CMachineInfo* GetRealInfo() { return gReal->GetInfo(); }

TEST(StepFollowerTimelineTest, WhereTheAccountAndTheMachineDifferTheStepIsUnknown) {
  std::string error;
  gReal = Library::Open(BesideExecutable(tessary::LibraryFile()), error);
  ASSERT_TRUE(gReal) << error;
  SongFile song;
  song.name = "fast.json";
  song.samplesPerTick = 1024;
  song.beatsPerMinute = 0;
  song.blockSize = 256;
  song.ticks = 3;
  SongMachine seq;
  seq.name = "Seq";
  seq.library = Library::FromFunctions(GetRealInfo, CreateFastMachine, gReal->Name());
  seq.desc = seq.library->Description();
  seq.tracks = 2;
  seq.savedData =
      tessary::EncodeTargets(tessary::SavedTarget::To("Synth", tessary::kGlobalTarget, 0),
                             tessary::SavedTarget::To("Synth", tessary::kTrackTarget, 1));
  SongRow row;
  row.values = {{Index(seq.desc.globals, tessary::kTriggerLabel), -1, 0}, {0, 0, 81}, {0, 1, 83}};
  seq.rows = {row};
  SongMachine synth;
  synth.name = "Synth";
  synth.builtin = BuiltinSpec::Synth();
  synth.desc = BuiltinMachine(*synth.builtin).Desc();
  song.machines = {seq, synth};

  Timeline timeline;
  ASSERT_TRUE(PlaySong(song, timeline, error)) << error;
  int unknown = 0, warnings = 0;
  for (const TimelineEntry& e : timeline.entries) {
    if (e.kind == TimelineEntry::Kind::kValue && e.from == "Seq") {
      unknown += e.step == kUnknownStep;
      EXPECT_EQ(e.step, kUnknownStep) << "a step the account did not play is named";
    }
    if (e.kind == TimelineEntry::Kind::kWarning && e.text.rfind("khost's account of Seq", 0) == 0)
      ++warnings;
  }
  EXPECT_GT(unknown, 0);
  EXPECT_GT(warnings, 0);
  // The first step after the lookup, at twice the speed the account gives the clock.
  std::ostringstream text;
  PrintTimeline(timeline, text);
  EXPECT_NE(text.str().find("\n  1024     1     ?  Synth    Seq   Note"), std::string::npos)
      << text.str();
}

}  // namespace
}  // namespace khost
