// The machine object the host creates: its interface positions, its value blocks and its runtime
// state. The host relies only on its first 24 bytes (in the DLL): the table and the five fields of
// CMachineInterface; the kit reaches the machine through the pointer stored in it. The fields from
// kitImpl to the extension object keep the order that khost's KitMachinePrefix declares and the
// tests of tests/abi read; the fields after them are in an order of our own.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/Kit.h"
#include "machine/Description.h"
#include "machine/ModuleState.h"
#include "machine/TargetHandover.h"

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

// The threads inside one text of a machine that it borrows from its target, each at most once
// (ui/ValueText.cpp). Fixed room, for as many threads as have value-text buffers: more threads at
// once than it holds get no text.
class TextBorrowers {
 public:
  // [thread-safe] False when this thread is inside the text already, further up its own stack (a
  // loop of machines), or when there is no room; otherwise it is counted in until Leave.
  bool Enter(uintptr_t thread);
  void Leave(uintptr_t thread);

 private:
  static constexpr int kThreads = kDescribeThreads;
  std::atomic<uintptr_t> threads_[kThreads] = {};
};

class mi final : public CMDKMachineInterface {
 public:
  mi();
  ~mi();
  mi(const mi&) = delete;
  mi& operator=(const mi&) = delete;

  // Where each group lives:
  //   machine/Machine.cpp     creation, destruction, OnInitialise, OnSave, the targets' handover
  //   machine/TickIntake.cpp  ProcessTick, SetTrackCount, ClearSteps, StopPlayback
  //   machine/StepClock.cpp   OnSamples, PlayDueSteps, PlayStep, ScaleVelocityFor
  //   machine/MidiInput.cpp   MidiNoteIn
  //   ui/Commands.cpp         RunCommand
  //   ui/ValueText.cpp        TextForValue

  // Machine interface (host calls; positions and threads in host/MachineInterface.h).
  void Destroy(unsigned flags) override;
  void ProcessTick() override;
  void StopPlayback() override;
  void RunCommand(int32_t index) override;
  void SetTrackCount(int32_t count) override;
  void MidiNoteIn(int32_t channel, int32_t note, int32_t velocity) override;
  const char* TextForValue(int32_t param, int32_t value) override;

  // Kit hooks (kit implementation calls; host/Kit.h).
  CMachineInterfaceEx* GetExtension() override { return &ex; }
  bool OnSamples(float* buffer, int32_t numSamples, int32_t mode) override;
  void OnInitialise(CMachineDataInput* input) override;
  void OnSave(CMachineDataOutput* output) override;

  // A work call's block, the whole way: the gates one by one, the backlog, the steps due.
  bool CountBlock(float* buffer, int32_t numSamples, int32_t mode);
  // Playback: plays one step into the targets at once; work or MIDI thread, allocates nothing.
  // From inside a send (a target calling back), it plays nothing.
  void PlayStep(int32_t step);
  // The step clock's loop over the steps due within a count that exceeds samplesPerStep.
  void PlayDueSteps(int64_t count);
  // 'off' Mode is Skip: the step clock passes over off steps, taking no time for them.
  bool SkipsOffSteps() const { return offHandling == kOffModeSkip; }
  // The value a step of velocity v sends to the given velocity target (a copy read from outside
  // the machine's calls), at the Vel Mult the texts see.
  int32_t ScaleVelocityFor(const CTargetParam& target, int32_t v) const;

  // [ui] [tick] [audio] [midi] The records changed on the machine's side (OnInitialise's load on
  // [ui], a tick's check, a choice taken): the dialog, the texts and save are shown them at once.
  void TargetsChanged();
  // [tick] [audio] [midi] Between the machine's calls: takes the dialog's waiting choice, whole.
  void Settle();
  // [tick] [audio] [midi] A choice waits: Settle has work to do.
  bool Unsettled() const { return handover.Offered(); }
  // [thread-safe] The assignment as seen from outside the machine's own calls (dialog, texts,
  // save), a choice not yet taken included: copies.
  void ReadTargets(CTargetParam& note, CTargetParam& vel) const;

  // Steps [from, to) empty: off, at the Velocity's default.
  void ClearSteps(int32_t from, int32_t to);
  // Steps the tables may be indexed with: numTracks, bounded to the tables' size.
  int32_t ActiveSteps() const { return activeSteps; }

  CTargetParam* noteTarget = nullptr;
  CTargetParam* velTarget = nullptr;
  // Atomic (relaxed, a plain load and store) because the texts read it on any thread.
  std::atomic<int32_t> numTracks{-1};
  CHostMachine* thisMachine = nullptr;
  miex ex;

  GlobalValues gvals;
  TrackValues tvals[kMaxTracks];
  int32_t avals;

  bool firstWork = true;
  bool playing = false;
  // Calls of this machine under way on the stack that call out of it (tick, work that plays,
  // MIDI), inside which a target may call back into the machine. A field of its own, never packed
  // with the flags beside it: a host that stops playback from another thread while a block plays
  // may lose that stop, but must never leave this count wrong, which would silence the machine.
  int32_t activeCalls = 0;
  // The velocity scale of Vel Mult's default, as a tick would set it.
  static constexpr float kDefaultScale =
      static_cast<float>(description::kVelMult.valueDefault * kVelMultUnit);
  // Runtime fields start at what the parameters' defaults give (machine/Description.h), so that a
  // first tick without Step Len Div cannot divide by zero.
  // Atomic for the same reason as numTracks: the Velocity text scales by it on any thread.
  std::atomic<float> velScale{kDefaultScale};
  int32_t destTrack = description::kTargetTrack.valueDefault;
  int32_t stepLen = description::kStepLength.valueDefault;
  int32_t stepDiv = description::kStepLenDiv.valueDefault;
  int32_t samplesPerStep = 0;
  int32_t stepCount = description::kNumSteps.valueDefault;
  int32_t stepNote[kMaxTracks];
  int32_t stepVel[kMaxTracks];
  bool looping = description::kLoop.valueDefault != 0;
  bool dotsOff = description::kDotsAreOff.valueDefault != 0;
  int32_t offHandling = description::kOffMode.valueDefault;
  int32_t curStep = -1;
  int32_t sampleCount = 0;

  // Beyond the fields the host and the kit know of.

  // The dialog's choice in, the records out (machine/TargetHandover.h).
  TargetHandover handover;
  // What the records call when they change themselves: TargetsChanged.
  const CTargetParam::ChangeCall recordsChanged{
      [](void* machine) { static_cast<mi*>(machine)->TargetsChanged(); }, this};
  // A step is being written into the targets.
  bool sending = false;
  // Counts every change of the clock made by a tick, a MIDI note or a stop, so that a step loop
  // can tell that a call from inside a send moved the clock under it.
  uint32_t clockChanges = 0;
  // ActiveSteps, set with numTracks, for the machine's own calls: a plain field, which the step
  // loop reads without an atomic's cost.
  int32_t activeSteps = 0;
  // velScale as the step player reads it: the same value, set by the same tick, without an
  // atomic's load on every step.
  float playScale = kDefaultScale;
  // A tick has set samplesPerStep; until then a step lasts one tick at the host's tempo.
  bool stepTimed = false;
  // The threads borrowing the Note and the Velocity text from the targets right now: a chain of
  // machines that comes back on one thread to the same text is a loop (ui/ValueText.cpp).
  TextBorrowers noteBorrowers, velBorrowers;
};

// The machine's own calls that may call out of it (tick, work that plays, MIDI), for the length of
// the call: the dialog's choice is taken when the outermost one begins and ends, never while a
// record may be in use further up the stack.
class MachineCall {
 public:
  explicit MachineCall(mi& machine) : m_(machine) {
    if (m_.activeCalls++ == 0 && m_.Unsettled()) m_.Settle();
  }
  ~MachineCall() {
    if (--m_.activeCalls == 0 && m_.Unsettled()) m_.Settle();
  }
  MachineCall(const MachineCall&) = delete;
  MachineCall& operator=(const MachineCall&) = delete;

 private:
  mi& m_;
};

// samplesPerTick × stepLen / stepDiv, the product first and the quotient truncated toward zero,
// held to 0 … INT32_MAX.
int32_t StepDuration(int32_t samplesPerTick, int32_t stepLen, int32_t stepDiv);
