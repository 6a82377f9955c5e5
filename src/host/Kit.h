// The host maker's development kit, declared from the positions it fixes: the kit implementation
// object that lives in the host, and the two base classes the machine derives from. The bases
// hand the host's work, save and extension calls to the kit implementation, which calls back the
// hooks of positions 19 to 24.
#pragma once

#include "host/HostCallbacks.h"
#include "host/MachineInterface.h"

class CMDKMachineInterface;

// Owned by the host; the kit base releases it through position 0 with 1 (destroy and free). The
// kit base calls each position on the thread of the host call it passes on (1 to 9), or inside
// OnInitialise (10); blocking and allocation are the kit's own.
class CKitImplementation {
 public:
  virtual void Destroy(unsigned flags) = 0;                                        // 0
  virtual HostWord ExtOp3(HostWord a, HostWord b) = 0;                             // 1: from miex 3
  virtual HostWord ExtOp4(HostWord a) = 0;                                         // 2: from miex 4
  virtual HostWord ExtOp5(HostWord a, HostWord b) = 0;                             // 3: from miex 5
  virtual HostWord ExtOp8(HostWord a, HostWord b) = 0;                             // 4: from miex 8
  virtual HostWord ExtOp6(HostWord a, HostWord b, HostWord c) = 0;                 // 5: from miex 6
  virtual bool Work(HostWord buffer, HostWord numSamples, HostWord mode) = 0;      // 6: from mi 3
  virtual bool WorkStereo(HostWord in, HostWord out, HostWord n, HostWord m) = 0;  // 7: from mi 4
  virtual void Initialise(CMachineDataInput* input) = 0;                           // 8: from mi 1
  virtual void SaveData(HostWord output) = 0;                                      // 9: from mi 6
  virtual void SetMode(int32_t mode) = 0;  // 10: OnInitialise, 1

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
  // 19. Kit, in Initialise and after (UI thread): the embedded extension. Never blocks or
  //     allocates.
  virtual CMachineInterfaceEx* GetExtension() = 0;
  // 20. Kit, UI thread. Unused.
  virtual void OnMuteChange(HostWord) {}
  // 21. Kit, audio thread, in Work: the block's sample count; plays the steps due. Never blocks or
  //     allocates.
  virtual bool OnSamples(float* buffer, int32_t numSamples, int32_t mode) = 0;
  // 22. Kit, audio thread. Unused.
  virtual bool OnSamplesStereo(HostWord, HostWord, HostWord) { return false; }
  // 23. Kit, UI thread, in Initialise, before any tick or work. May block ("Incompatible data");
  //     allocates the target records.
  virtual void OnInitialise(CMachineDataInput* input) = 0;
  // 24. Kit, any thread, in SaveData. Takes no lock (it reads the targets' copy again when a
  //     change lands meanwhile); allocates nothing.
  virtual void OnSave(CMachineDataOutput* output) = 0;

  CKitImplementation* kitImpl = nullptr;

 protected:
  // Releases the kit implementation; runs after the machine's own destructor body.
  ~CMDKMachineInterface();
};
