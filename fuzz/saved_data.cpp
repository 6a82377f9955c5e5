// Any bytes as a machine's saved data: loading must not crash, hang or write outside the song's
// blocks, whatever the host delivers past the end, and what it saves must load back to itself.
// The machine is named "Seq", so that data naming it makes it its own target.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "support/FakeSong.h"

namespace {

std::vector<uint8_t> LoadAndSave(const std::vector<uint8_t>& bytes, fake::Input::PastEnd pastEnd,
                                 bool play) {
  fake::Host host;
  fake::TestMachine& synth = host.Add("Synth", fake::SynthDescription());
  host.Add("Ab", fake::SynthDescription(1));
  mi& m = host.AddSequencer("Seq", &bytes, pastEnd);
  if (play) {
    m.SetTrackCount(4);
    m.OnSamples(nullptr, 64, 0);
    m.gvals.trigger = 0;
    m.ProcessTick();
    for (int i = 0; i < 8; ++i) m.OnSamples(nullptr, 4096, 0);
    // Borrowed from the targets, which may be this machine itself.
    m.TextForValue(9, 60);
    m.TextForValue(10, 60);
  }
  if (!synth.GuardsIntact()) std::abort();
  return host.Save(m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  const auto zeroFill = fake::Input::PastEnd::kZeroFill;
  const auto saved = LoadAndSave(bytes, zeroFill, true);
  // Hosts differ past the end of the data; the machine must not.
  if (LoadAndSave(bytes, fake::Input::PastEnd::kUntouched, false) !=
      LoadAndSave(bytes, zeroFill, false))
    std::abort();
  // What was saved is well formed: it loads and saves back unchanged.
  if (LoadAndSave(saved, zeroFill, false) != saved) std::abort();
  return 0;
}
