// Calls into objects across the boundary through raw table positions.
#pragma once

#include "khost/Abi.h"

namespace khost {

// Reads position `position` of the table of `object` and calls it with `object` first.
template <typename R, typename... A>
R CallPosition(void* object, int position, A... args) {
  using Fn = R(KH_THISCALL*)(void*, A...);
  // The first pointer-sized field of the object is its table, so one read through the object
  // yields the table. A null object fails here, before any call is made.
  void* const* table = *static_cast<void* const* const*>(object);
  // The function type comes entirely from R and the types of the arguments as passed, and nothing
  // checks it against the real operation. Under thiscall the callee pops its own arguments, so a
  // wrong number of them leaves the stack unbalanced; callers must pass exactly the types that the
  // position declares.
  return reinterpret_cast<Fn>(table[position])(object, args...);
}

// A machine's CMachineInterface object, every position reached by number. Thin on purpose: it adds
// nothing to what the position does, so a test that goes through it tests the machine.
class MachineCalls {
 public:
  // Keeps a borrowed pointer: there is no destructor here, so dropping or copying this wrapper
  // leaves the machine alone. A default-constructed one holds null and must not be called through.
  explicit MachineCalls(void* object = nullptr) : object_(object) {}

  void* Object() const { return object_; }
  MachineHeader* Header() const { return static_cast<MachineHeader*>(object_); }
  void* const* Table() const { return Header()->table; }

  // With bit 0 set the machine's memory is freed, yet object_ keeps its old value, so no call or
  // Header() read may follow through this wrapper or a copy of it.
  void Destroy(unsigned flags) { CallPosition<void>(object_, mi::kDestroy, flags); }
  void Initialise(CMachineDataInput* in) { CallPosition<void>(object_, mi::kInitialise, in); }
  void ProcessTick() { CallPosition<void>(object_, mi::kProcessTick); }
  bool Work(float* buffer, int count, int mode) {
    return CallPosition<bool>(object_, mi::kWork, buffer, count, mode);
  }
  bool WorkStereo(Word in, Word out, Word count, Word mode) {
    return CallPosition<bool>(object_, mi::kWorkStereo, in, out, count, mode);
  }
  void StopPlayback() { CallPosition<void>(object_, mi::kStopPlayback); }
  void Save(CMachineDataOutput* out) { CallPosition<void>(object_, mi::kSave, out); }
  void ApplyAttributes() { CallPosition<void>(object_, mi::kApplyAttributes); }
  void RunCommand(int index) { CallPosition<void>(object_, mi::kRunCommand, index); }
  void SetTrackCount(int count) { CallPosition<void>(object_, mi::kSetTrackCount, count); }
  void Position10(Word a) { CallPosition<void>(object_, mi::kPosition10, a); }
  bool Position11(Word a) { return CallPosition<bool>(object_, mi::kPosition11, a); }
  void MidiNoteIn(int channel, int note, int velocity) {
    CallPosition<void>(object_, mi::kMidiNoteIn, channel, note, velocity);
  }
  void Position13(Word a) { CallPosition<void>(object_, mi::kPosition13, a); }
  // The machine's pointer is passed on as it came, without copying the text, and can be null: a
  // BuiltinMachine gives null for a position that is no parameter.
  const char* TextForValue(int position, int value) {
    return CallPosition<const char*>(object_, mi::kTextForValue, position, value);
  }
  void* Position15() { return CallPosition<void*>(object_, mi::kPosition15); }
  bool Position16(Word a, Word b, Word c) {
    return CallPosition<bool>(object_, mi::kPosition16, a, b, c);
  }
  void Position17() { CallPosition<void>(object_, mi::kPosition17); }
  // Signed, so that an answer of -1 reaches the caller as a negative number.
  std::int32_t Position18(Word a) {
    return CallPosition<std::int32_t>(object_, mi::kPosition18, a);
  }

  // Kit hooks: a host never calls them, the kit does; tests reach them to check base behaviour.
  CMachineInterfaceEx* GetExtension() {
    // The result can be wrapped in ExtensionCalls to reach the extension's own table, whose
    // positions are numbered separately from these.
    return CallPosition<CMachineInterfaceEx*>(object_, mi::kGetExtension);
  }
  void Hook20(Word a) { CallPosition<void>(object_, mi::kHook20, a); }
  bool OnSamples(float* buffer, int count, int mode) {
    return CallPosition<bool>(object_, mi::kOnSamples, buffer, count, mode);
  }
  bool Hook22(Word a, Word b, Word c) { return CallPosition<bool>(object_, mi::kHook22, a, b, c); }
  // Goes straight to position 23, so nothing that the machine's Initialise at position 1 does
  // around the hook takes place.
  void OnInitialise(CMachineDataInput* in) { CallPosition<void>(object_, mi::kOnInitialise, in); }
  void OnSave(CMachineDataOutput* out) { CallPosition<void>(object_, mi::kOnSave, out); }

 private:
  void* object_;
};

// A machine's extension object (what GetExtension returns and RegisterExtension receives).
class ExtensionCalls {
 public:
  // Borrowed as in MachineCalls, but with no default, so each wrapper starts from an explicit
  // pointer; a null one is not caught until a call reads its table.
  explicit ExtensionCalls(void* object) : object_(object) {}

  void* Object() const { return object_; }

  void* Position0(Word a) { return CallPosition<void*>(object_, miex::kPosition0, a); }
  bool Position1(Word a) { return CallPosition<bool>(object_, miex::kPosition1, a); }
  void Position2(Word a, Word b) { CallPosition<void>(object_, miex::kPosition2, a, b); }
  // The arguments are pointer-sized but the result is cut to 32 bits, so on a 64-bit build a
  // pointer handed through must be compared by its low half only.
  WordResult Position3(Word a, Word b) {
    return CallPosition<WordResult>(object_, miex::kPosition3, a, b);
  }
  WordResult Position4(Word a) { return CallPosition<WordResult>(object_, miex::kPosition4, a); }
  WordResult Position5(Word a, Word b) {
    return CallPosition<WordResult>(object_, miex::kPosition5, a, b);
  }
  WordResult Position6(Word a, Word b, Word c) {
    return CallPosition<WordResult>(object_, miex::kPosition6, a, b, c);
  }
  void Position7(Word a, Word b, Word c) { CallPosition<void>(object_, miex::kPosition7, a, b, c); }
  WordResult Position8(Word a, Word b) {
    return CallPosition<WordResult>(object_, miex::kPosition8, a, b);
  }
  // Declared bool because the callee sets only one byte of the result; read as a WordResult, the
  // other three bytes could hold leftovers.
  bool Position9(Word a, Word b, Word c) {
    return CallPosition<bool>(object_, miex::kPosition9, a, b, c);
  }

 private:
  void* object_;
};

}  // namespace khost
