// Any sequence of host calls, as the validator's sequence checks make them: the input decodes into
// the validator's operations (tools/khost/validate/world/OpBytes.cpp), which run against the
// machine linked into this program, so that libFuzzer's coverage sees the machine, in the songs
// of the battery: its awkward and lying targets, targets that call back from their tick,
// attributes and texts, descriptions replaced and freed, machines removed and cleaned up, second
// machines whose CurrentMachine fails, track counts, blocks and MIDI fields of any int32. Every
// invariant of the battery is checked after every call.
//
// A finding is printed as the validator prints a failing sequence, shrunk, and the input that
// libFuzzer then saves runs again as `khost validate LIBRARY --sequence FILE`; a crash or a
// sanitizer report is libFuzzer's to tell, and the same command replays and shrinks it.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "host/MachineInterface.h"
#include "khost/Library.h"
#include "khost/Validate.h"
#include "platform/standin/DialogDriver.h"
#include "tessary/Tessary.h"

// The machine's entry points, linked in (src/machine/Entry.cpp).
extern "C" const CMachineInfo* GetInfo();
extern "C" CMachineInterface* CreateMachine();

namespace {

// khost calls its entry points as its own declarations have them: called through a pointer of
// another type, the machine's would be undefined behaviour (and is caught as such).
const khost::CMachineInfo* LinkedGetInfo() {
  return reinterpret_cast<const khost::CMachineInfo*>(GetInfo());
}
void* LinkedCreateMachine() { return CreateMachine(); }

const khost::ValidateSubject& Subject() {
  static const khost::ValidateSubject subject{
      khost::Library::FromFunctions(
          &LinkedGetInfo, &LinkedCreateMachine, "linked in",
          {{khost::tessary::kSetDialogDriver, reinterpret_cast<void*>(&KtStandInSetDialogDriver)}}),
      ""};
  return subject;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  if (khost::ValidateSequenceHolds(Subject(), bytes)) return 0;
  // Standard output: the fuzz runs close standard error, where the machine's boxes go.
  std::cout
      << "the validator's sequence checks on this input, which libFuzzer saves below as FILE:\n";
  khost::RunValidateSequence(Subject(), bytes, "FILE", std::cout);
  std::cout.flush();
  std::abort();
}
