// The machine object the host creates: its interface positions, its value blocks and its runtime
// state. Field order follows the layout the host and the kit rely on.
#pragma once

#include <cstdint>

#include "host/Kit.h"
#include "machine/Description.h"
#include "machine/TargetGate.h"

class CTargetParam;
class mi;

// Global value block, packed in descriptor order.
struct GlobalValues {
  uint8_t stepLength;
  uint8_t stepLenDiv;
  uint8_t numSteps;
  uint8_t loop;
  uint8_t offMode;
  uint8_t dotsAreOff;
  uint8_t targetTrack;
  uint8_t velMult;
  uint8_t trigger;
};
static_assert(sizeof(GlobalValues) == kGlobalParamCount, "global block must be packed");

// One row of the track block.
struct TrackValues {
  uint8_t note;
  uint8_t velocity;
};
static_assert(sizeof(TrackValues) == kTrackParamCount, "track row must be packed");

// The machine's extension object, a member of the machine rather than an allocation of its own.
class miex final : public CMDKMachineInterfaceEx {
 public:
  mi* owner = nullptr;
};

// Note byte codes.
constexpr int32_t kNoteNone = 0;
constexpr int32_t kNoteOff = 255;

class mi final : public CMDKMachineInterface {
 public:
  mi();
  ~mi();
  mi(const mi&) = delete;
  mi& operator=(const mi&) = delete;

  // Machine interface (host calls).
  void Destroy(unsigned flags) override;
  void ProcessTick() override;
  void StopPlayback() override;
  void RunCommand(int32_t index) override;
  void SetTrackCount(int32_t count) override;
  void MidiNoteIn(int32_t channel, int32_t note, int32_t velocity) override;
  const char* TextForValue(int32_t param, int32_t value) override;

  // Kit hooks (kit implementation calls).
  CMachineInterfaceEx* GetExtension() override { return &ex; }
  bool OnSamples(float* buffer, int32_t numSamples, int32_t mode) override;
  void OnInitialise(CMachineDataInput* input) override;
  void OnSave(CMachineDataOutput* output) override;

  // Playback: plays one step into the targets at once; work or MIDI thread, allocates nothing.
  void PlayStep(int32_t step);
  // The step clock's loop over the steps due within a count that exceeds samplesPerStep.
  void PlayDueSteps(int64_t count);
  // The value a step of velocity v sends to the velocity target.
  int32_t ScaleVelocity(int32_t v) const;

  // Steps the tables may be indexed with: numTracks, bounded to the tables' size.
  int32_t ActiveSteps() const {
    return numTracks < 0 ? 0 : (numTracks > kMaxTracks ? kMaxTracks : numTracks);
  }

  CTargetParam* noteTarget = nullptr;
  CTargetParam* velTarget = nullptr;
  int32_t numTracks = -1;
  CHostMachine* thisMachine = nullptr;
  miex ex;

  GlobalValues gvals;
  TrackValues tvals[kMaxTracks];
  int32_t avals;

  bool firstWork = true;
  // Runtime fields start at what the parameters' defaults give, so that a first tick without
  // Step Len Div cannot divide by zero.
  float velScale = 1.0f;
  int32_t destTrack = 0;
  int32_t stepLen = 1;
  int32_t stepDiv = 1;
  int32_t samplesPerStep = 0;
  int32_t stepCount = 128;
  int32_t stepNote[kMaxTracks];
  int32_t stepVel[kMaxTracks];
  bool looping = true;
  bool dotsOff = false;
  int32_t offHandling = 0;
  bool playing = false;
  int32_t curStep = -1;
  int32_t sampleCount = 0;

  // Beyond the fields the host and the kit know of: keeps the dialog's change of the targets whole.
  TargetGate targetGate;
  // A Note or Velocity text is being borrowed from a target (ui/ValueText.cpp).
  bool describing = false;
};
