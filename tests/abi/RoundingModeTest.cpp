// The library as the host runs it, on a thread the host has set to another rounding mode (on
// Windows through msvcrt's _controlfp, as a host would) or to flushing denormals: every step
// velocity reaches the target, and the Velocity text asks the target, with the value that rounding
// to nearest gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MachineLibrary.h"
#include "support/ThreadRounding.h"

namespace abitest {
namespace {

// The note target on Synth's global 0, the velocity target on its track parameter 1 (0 to 254).
const std::vector<std::uint8_t> kSavedOnSynth{
    0x01, 0xFF, 'S', 'y', 'n', 't', 'h', 0x00, 0, 0, 0, 0, 1, 0, 0, 0,  //
    0x01, 0xFF, 'S', 'y', 'n', 't', 'h', 0x00, 1, 0, 0, 0, 2, 0, 0, 0};

constexpr int kVelMult = 7, kTrigger = 8, kVelocityText = 10;
// Synth's track Velocity among its parameters: its global Note, its track Note, then Velocity.
constexpr int kSynthVelocity = 2;

// The steps onto 0 … 254 as rounding to nearest works them, while the thread does.
int Expected(int velMult, int v) {
  const float scale = static_cast<float>(velMult * 0.0078125);
  float x = static_cast<float>(v) / 254.0f * scale;
  if (x < 0.0f) x = 0.0f;
  if (x > 1.0f) x = 1.0f;
  return static_cast<int>(254.0 * static_cast<double>(x));
}

using MachineRoundingTest = MachineTest;

TEST_F(MachineRoundingTest, EveryModeSendsAndTextsTheVelocitiesOfRoundingToNearest) {
  song.SetSamplesPerTick(1024);
  khost::Machine* synth = song.AddBuiltin(khost::BuiltinSpec::Synth(), "Synth");
  ASSERT_NE(synth, nullptr);
  khost::MachineOptions options;
  options.savedData = khost::KitImplementation::Framed(kSavedOnSynth);
  options.tracks = 1;
  khost::Machine& seq = Add("Seq", options);
  seq.Work(256);  // the first work call
  seq.Tick();     // the targets resolve
  khost::BuiltinMachine& b = *synth->Builtin();

  for (const int velMult : {0, 1, 37, 64, 100, 127, 128, 129, 200, 254}) {
    std::vector<int> expected;
    for (int v = 0; v <= 254; ++v) expected.push_back(Expected(velMult, v));
    rounding::InEveryState([&](const std::string& state) {
      rounding::Differences differ;
      for (int v = 0; v <= 254; ++v) {
        b.ClearLog();
        seq.Tick(seq.Frame().Global(kVelMult, velMult).Global(kTrigger, 0).Track(0, 1, v));
        seq.Work(1);
        seq.TextForValue(kVelocityText, v);
        const int want = expected[static_cast<size_t>(v)];
        const int sent = b.Ticks().size() == 1 ? b.Track(b.Ticks()[0], 0, 1) : -1;
        const auto& asked = b.TextRequests();
        const int text =
            asked.size() == 1 && asked[0].first == kSynthVelocity ? asked[0].second : -1;
        if (sent != want || text != want)
          differ.Add(v, " sends " + std::to_string(sent) + ", texts " + std::to_string(text), want);
      }
      EXPECT_EQ(differ.count, 0) << "Vel Mult " << velMult << ", " << state << "; first "
                                 << differ.first;
    });
  }
}

}  // namespace
}  // namespace abitest
