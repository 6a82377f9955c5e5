// The kit implementation object that the host hands to each kit machine (GetKitImplementation).
//
// It does the kit's share of the work: a work call goes on to the machine's OnSamples hook, the
// kit's Initialise to OnInitialise, saving writes the kit's own version byte and then OnSave. It
// reaches the machine only through the pointer the machine stored in it, so a machine that does
// not store it is caught (see Problems).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "khost/Abi.h"

namespace khost {

struct KitCall {
  int position;
  std::array<Word, 4> args;
};

class KitImplementation {
 public:
  // The kit's own saved data: this one byte, before the machine's. Unlike any byte a machine's own
  // data starts with, so that a stream handed on without it is noticed.
  static constexpr std::uint8_t kDataVersion = 0x4B;

  // Saved data as the kit writes it, around a machine's own data.
  static std::vector<std::uint8_t> Framed(const std::vector<std::uint8_t>& machineData);

  KitImplementation();
  KitImplementation(const KitImplementation&) = delete;
  KitImplementation& operator=(const KitImplementation&) = delete;

  CKitImplementation* Raw() { return reinterpret_cast<CKitImplementation*>(&object_); }
  // What the machine stored in the first field after the table.
  void* StoredMachine() const { return object_.machine; }

  // Every call the machine made, in order.
  const std::vector<KitCall>& Calls() const { return calls_; }
  int CallCount(int position) const;
  // Position 0 was called (the machine released the kit); its flags.
  bool Released() const { return released_; }
  unsigned ReleaseFlags() const { return releaseFlags_; }
  // The kit byte read at Initialise (0 from an empty stream), or -1 when there was no stream.
  int LoadedVersion() const { return loadedVersion_; }
  // Faults of the machine seen by the kit (an empty list is the good outcome).
  const std::vector<std::string>& Problems() const { return problems_; }

  // The result positions 1 to 5 return, so that a test can see it passed back unchanged.
  void SetPassOnResult(Word result) { passOnResult_ = result; }
  // Off: calls are not kept (keeping them allocates, during the machine's work).
  void SetRecording(bool on) { recording_ = on; }

 private:
  struct Object {
    void* const* table;
    void* machine;  // written by the machine
    KitImplementation* owner;
  };
  static void* const* Table();
  static KitImplementation& Of(void* self) { return *static_cast<Object*>(self)->owner; }

  // Positions of the kit table, called by the machine's kit base on the thread of the host call
  // that it passes on.
  static void KH_THISCALL Destroy(void* self, unsigned flags);
  static Word KH_THISCALL PassOn1(void* self, Word a, Word b);
  static Word KH_THISCALL PassOn2(void* self, Word a);
  static Word KH_THISCALL PassOn3(void* self, Word a, Word b);
  static Word KH_THISCALL PassOn4(void* self, Word a, Word b);
  static Word KH_THISCALL PassOn5(void* self, Word a, Word b, Word c);
  static bool KH_THISCALL Work(void* self, float* buffer, int count, int mode);
  static bool KH_THISCALL WorkStereo(void* self, Word in, Word out, Word count, Word mode);
  static void KH_THISCALL Initialise(void* self, CMachineDataInput* in);
  static void KH_THISCALL Save(void* self, CMachineDataOutput* out);
  static void KH_THISCALL Position10(void* self, Word a);

  void Record(int position, Word a = 0, Word b = 0, Word c = 0, Word d = 0);
  // The machine to call hooks on, or null (with a problem noted) when it stored none.
  void* Machine(const char* during);

  Object object_;
  std::vector<KitCall> calls_;
  bool released_ = false;
  unsigned releaseFlags_ = 0;
  int loadedVersion_ = -1;
  Word passOnResult_ = 0;
  bool recording_ = true;
  std::vector<std::string> problems_;
};

}  // namespace khost
