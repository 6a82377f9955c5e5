// The host maker's development kit, declared from the positions it fixes: the kit implementation
// object that lives in the host, and the two base classes the machine derives from. The bases
// hand the host's work, save and extension calls to the kit implementation, which calls back the
// hooks of positions 19 to 24. The positions the bases override keep the tags of their declaration
// (host/MachineInterface.h, which also says what the tags mean).
#pragma once

#include "host/HostCallbacks.h"
#include "host/MachineInterface.h"

class CMDKMachineInterface;

// Owned by the host; the kit base calls each position on the thread of the host call it passes on
// (as tagged in host/MachineInterface.h), and the kit implementation blocks and allocates there as
// it does.
class CKitImplementation {
 public:
  // 0. From the kit base's destructor, with 1 (destroy and free). [ours] [ui]
  virtual void Destroy(unsigned flags) = 0;
  // 1 to 5: from miex 3, 4, 5, 8 and 6. [ours] [any]
  virtual HostWord ExtOp3(HostWord a, HostWord b) = 0;
  virtual HostWord ExtOp4(HostWord a) = 0;
  virtual HostWord ExtOp5(HostWord a, HostWord b) = 0;
  virtual HostWord ExtOp8(HostWord a, HostWord b) = 0;
  virtual HostWord ExtOp6(HostWord a, HostWord b, HostWord c) = 0;
  // 6. From mi 3; calls OnSamples. [ours] [audio]
  virtual bool Work(HostWord buffer, HostWord numSamples, HostWord mode) = 0;
  // 7. From mi 4. [ours] [audio]
  virtual bool WorkStereo(HostWord in, HostWord out, HostWord n, HostWord m) = 0;
  // 8. From mi 1, last; calls OnInitialise. [ours] [ui]
  virtual void Initialise(CMachineDataInput* input) = 0;
  // 9. From mi 6; calls OnSave. [ours] [any]
  virtual void SaveData(HostWord output) = 0;
  // 10. At the start of OnInitialise, with 1. [ours] [ui]
  virtual void SetMode(int32_t mode) = 0;

  // The first field after the table: the machine this implementation serves, set by Initialise.
  CMDKMachineInterface* machine;

 protected:
  ~CKitImplementation() = default;
};

// The kit's extension base: passes five operations on to the kit implementation.
class CMDKMachineInterfaceEx : public CMachineInterfaceEx {
 public:
  const void* ExtOp0(HostWord) override { return nullptr; }
  bool ExtOp1(HostWord) override { return false; }
  void ExtOp2(HostWord, HostWord) override {}
  HostWord ExtOp3(HostWord a, HostWord b) override { return kitImpl->ExtOp3(a, b); }
  HostWord ExtOp4(HostWord a) override { return kitImpl->ExtOp4(a); }
  HostWord ExtOp5(HostWord a, HostWord b) override { return kitImpl->ExtOp5(a, b); }
  HostWord ExtOp6(HostWord a, HostWord b, HostWord c) override { return kitImpl->ExtOp6(a, b, c); }
  void ExtOp7(HostWord, HostWord, HostWord) override {}
  HostWord ExtOp8(HostWord a, HostWord b) override { return kitImpl->ExtOp8(a, b); }
  bool ExtOp9(HostWord, HostWord, HostWord) override { return false; }
  void ExtOp10() override {}
  void ExtOp11() override {}
  void ExtOp12() override {}
  void ExtOp13() override {}
  void ExtOp14() override {}
  void ExtOp15() override {}
  void ExtOp16() override {}
  void ExtOp17() override {}
  void ExtOp18() override {}
  void ExtOp19() override {}
  void ExtOp20() override {}
  void ExtOp21() override {}
  void ExtOp22() override {}
  void ExtOp23() override {}
  void ExtOp24() override {}
  void ExtOp25() override {}
  void ExtOp26() override {}
  void ExtOp27() override {}
  void ExtOp28() override {}
  void ExtOp29() override {}
  void ExtOp30() override {}
  void ExtOp31() override {}
  void ExtOp32() override {}
  void ExtOp33() override {}
  void ExtOp34() override {}
  void ExtOp35() override {}
  void ExtOp36() override {}
  void ExtOp37() override {}
  void ExtOp38() override {}
  void ExtOp39() override {}
  void ExtOp40() override {}
  void ExtOp41() override {}

  CKitImplementation* kitImpl = nullptr;

 protected:
  ~CMDKMachineInterfaceEx() = default;
};

// The kit's machine base: implements Initialise and the three pass-through operations, keeps the
// host's empty base behaviours, and declares the hooks the kit implementation calls back.
class CMDKMachineInterface : public CMachineInterface {
 public:
  void Initialise(CMachineDataInput* input) override;
  bool Work(HostWord buffer, HostWord numSamples, HostWord mode) override {
    return kitImpl->Work(buffer, numSamples, mode);
  }
  bool WorkStereo(HostWord in, HostWord out, HostWord numSamples, HostWord mode) override {
    return kitImpl->WorkStereo(in, out, numSamples, mode);
  }
  void SaveData(HostWord output) override { kitImpl->SaveData(output); }

  void ProcessTick() override {}
  void StopPlayback() override {}
  void ApplyAttributes() override {}
  void RunCommand(int32_t) override {}
  void SetTrackCount(int32_t) override {}
  void MuteTrack(HostWord) override {}
  bool IsTrackMuted(HostWord) override { return false; }
  void MidiNoteIn(int32_t, int32_t, int32_t) override {}
  void Event(HostWord) override {}
  const char* TextForValue(int32_t, int32_t) override { return nullptr; }
  const void* SubMenu() override { return nullptr; }
  bool PlayWave(HostWord, HostWord, HostWord) override { return false; }
  void StopWave() override {}
  int32_t WavePlayPosition(HostWord) override { return -1; }

  // Kit hooks, positions 19 to 24, called by the kit implementation inside the host call it
  // serves.
  // 19. In Initialise and after: the embedded extension. [ours] [kit] [any] [no block] [no alloc]
  virtual CMachineInterfaceEx* GetExtension() = 0;
  // 20. Unused. [kit] [any] [no block] [no alloc]
  virtual void OnMuteChange(HostWord) {}
  // 21. In Work: the block's sample count; plays the steps due. [kit] [audio] [no block]
  //     [no alloc]
  virtual bool OnSamples(float* buffer, int32_t numSamples, int32_t mode) = 0;
  // 22. Unused. [kit] [any] [no block] [no alloc]
  virtual bool OnSamplesStereo(HostWord, HostWord, HostWord) { return false; }
  // 23. In Initialise, before any tick or work. The "Incompatible data" box waits for the user;
  //     the target records are allocated. [kit] [ui] [may block] [may alloc]
  virtual void OnInitialise(CMachineDataInput* input) = 0;
  // 24. In SaveData. It reads the targets' copy again when a change lands meanwhile. [kit] [any]
  //     [no block] [no alloc]
  virtual void OnSave(CMachineDataOutput* output) = 0;

  CKitImplementation* kitImpl = nullptr;

 protected:
  // Releases the kit implementation; runs after the machine's own destructor body.
  ~CMDKMachineInterface();
};
