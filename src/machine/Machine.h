// The machine object the host creates: the thin shell around the sequencer (machine/Sequencer.h).
// It holds the host's positions and value blocks, the sequencer, the two target records and their
// handover, and plays the sequencer's steps into the targets. The host relies only on its first 24
// bytes (in the DLL): the table and the five fields of CMachineInterface; the kit reaches the
// machine through the pointer stored in it. The fields from kitImpl to the extension object keep
// the order that khost's KitMachinePrefix declares and the tests of tests/abi read; the fields
// after them are in an order of our own.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/Kit.h"
#include "machine/Description.h"
#include "machine/ModuleState.h"
#include "machine/Sequencer.h"
#include "machine/TargetHandover.h"
#include "machine/ValueBlocks.h"

class CTargetParam;
class mi;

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
  //   machine/Machine.cpp     the shell: creation, destruction, the host's calls handed to the
  //                           sequencer, OnInitialise, OnSave, a step into the targets, the
  //                           targets' handover
  //   machine/Sequencer.h     the sequencer: tick, block, step, key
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
  bool OnSamples(float*, int32_t numSamples, int32_t) override {
    sequencer.Block(numSamples);
    return false;
  }
  void OnInitialise(CMachineDataInput* input) override;
  void OnSave(CMachineDataOutput* output) override;

  // What the dialog, the command menu and the texts work through (ui/).
  // [any] The host, and this machine's own name as the host gives it now.
  CHostCallbacks& Host() const { return *host; }
  const char* OwnName() const { return host->QueryMachineName(thisMachine); }
  // [thread-safe] The assignment as seen from outside the machine's own calls (dialog, texts,
  // save), a choice not yet taken included: copies. A machine without its records reads as
  // assigned to nothing.
  void ReadTargets(CTargetParam& note, CTargetParam& vel) const;
  // [thread-safe] What a text reads of the Note's (ppNote) or the Velocity's (ppVelocity) target,
  // as ReadTargets gives it: where it points and whether it is usable, into `into`; the rest of
  // `into` is not to be read.
  void ReadTextTarget(int32_t param, CTargetParam& into) const {
    handover.ReadPlace(param == ppNote ? cmNote : cmVelocity, into);
  }
  // [thread-safe] The dialog's choice of the records `mask` names (the others are not read), merged
  // onto a choice that waits and taken between the machine's calls. Dropped by a machine without
  // its records.
  void OfferTargets(const CTargetParam& note, const CTargetParam& vel, uint32_t mask);
  // [any] The track count as the host last set it, -1 before it did.
  int32_t TrackCount() const { return sequencer.NumTracks(); }
  // [any] The value a step of velocity v sends to the given velocity target (a copy read from
  // outside the machine's calls), at the Vel Mult the texts see.
  int32_t ScaleVelocityFor(const CTargetParam& target, int32_t v) const;
  // [any] The threads borrowing the Note (ppNote) or the Velocity (ppVelocity) text from the
  // targets right now: a chain of machines that comes back on one thread to the same text is a
  // loop (ui/ValueText.cpp).
  TextBorrowers& Borrowers(int32_t param) { return param == ppNote ? noteBorrowers : velBorrowers; }

  // [ui] [tick] [audio] [midi] The records changed on the machine's side (OnInitialise's load on
  // [ui], a tick's check, a choice taken): the dialog, the texts and save are shown them at once.
  void TargetsChanged();
  // [tick] [audio] [midi] Between the machine's calls: takes the dialog's waiting choice, whole.
  void Settle();
  // [tick] [audio] [midi] A choice waits: Settle has work to do.
  bool Unsettled() const { return handover.Offered(); }
  // [audio] [midi] Plays step `step` into the targets at once, as the step clock does; from inside
  // a step being played, nothing.
  void PlayStep(int32_t step) { sequencer.PlayStep(step); }
  // The sequencer, read-only.
  const auto& Steps() const { return sequencer; }

  CTargetParam* noteTarget = nullptr;
  CTargetParam* velTarget = nullptr;
  // The host's track count where the kit's prefix keeps it; the sequencer's own is the one read.
  int32_t numTracks = -1;
  CHostMachine* thisMachine = nullptr;
  miex ex;

  GlobalValues gvals;
  TrackValues tvals[kMaxTracks];
  int32_t avals;

 private:
  int32_t SamplesPerTick() const { return timing != nullptr ? timing->samplesPerTick : 0; }

  // Beyond the fields the host and the kit know of.

  // The sequencer's calls out, into this machine (the operations of a StepPlayer, called directly):
  // a member rather than a base, which would put a table among the fields the kit's prefix fixes.
  class Player final {
   public:
    explicit Player(mi& machine) : m_(machine) {}
    // A step the sequencer plays, into the targets: written in machine/Machine.cpp, inside the
    // sequencer's own step there.
    inline void Play(const PlayedStep& step);
    void OutsideCalls() {
      if (m_.Unsettled()) m_.Settle();
    }

   private:
    mi& m_;
  };
  Player player{*this};
  Sequencer<Player> sequencer{player};
  // The dialog's choice in, the records out (machine/TargetHandover.h).
  TargetHandover handover;
  // What the records call when they change themselves: TargetsChanged.
  const CTargetParam::ChangeCall recordsChanged{
      [](void* machine) { static_cast<mi*>(machine)->TargetsChanged(); }, this};
  TextBorrowers noteBorrowers, velBorrowers;
};

// The machine's own sequencer is made once, in machine/Machine.cpp, where its player's step into
// the targets is written: every caller plays through that one copy.
extern template class Sequencer<mi::Player>;
