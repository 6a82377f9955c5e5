#include "khost/Kit.h"

#include <algorithm>

#include "Tables.h"
#include "khost/Calls.h"
#include "khost/Streams.h"

namespace khost {
namespace {

struct KitTag {
  static constexpr const char* kName = "CKitImplementation";
};

// ReadBytes on the stream the kit was given, called with the very types the stream declares.
void ReadBytesFrom(CMachineDataInput* in, void* destination, int count) {
  CallPosition<void>(in, stream::kTransfer, destination, count);
}

}  // namespace

void* const* KitImplementation::Table() {
  static const auto table = detail::MakeTable<KitTag, kit::kCount>({
      {kit::kDestroy, detail::Entry(&Destroy)},
      {kit::kExtension3, detail::Entry(&PassOn1)},
      {kit::kExtension4, detail::Entry(&PassOn2)},
      {kit::kExtension5, detail::Entry(&PassOn3)},
      {kit::kExtension8, detail::Entry(&PassOn4)},
      {kit::kExtension6, detail::Entry(&PassOn5)},
      {kit::kWork, detail::Entry(&Work)},
      {kit::kWorkStereo, detail::Entry(&WorkStereo)},
      {kit::kInitialise, detail::Entry(&Initialise)},
      {kit::kSave, detail::Entry(&Save)},
      {kit::kPosition10, detail::Entry(&Position10)},
  });
  return table.data();
}

std::vector<std::uint8_t> KitImplementation::Framed(const std::vector<std::uint8_t>& machineData) {
  // Sized up front: GCC 12 at -O2 mistakes an insert after a one-byte list for an overflow.
  std::vector<std::uint8_t> out(machineData.size() + 1);
  out[0] = kDataVersion;
  std::copy(machineData.begin(), machineData.end(), out.begin() + 1);
  return out;
}

KitImplementation::KitImplementation() : object_{Table(), nullptr, this} {}

int KitImplementation::CallCount(int position) const {
  int n = 0;
  for (const KitCall& c : calls_) n += c.position == position;
  return n;
}

void KitImplementation::Record(int position, Word a, Word b, Word c, Word d) {
  if (recording_) calls_.push_back({position, {a, b, c, d}});
}

void* KitImplementation::Machine(const char* during) {
  if (!object_.machine)
    problems_.push_back(std::string("no machine pointer stored in the kit before ") + during);
  return object_.machine;
}

// The host owns the object's memory; releasing it only marks it, so that a test can look at it.
void KH_THISCALL KitImplementation::Destroy(void* self, unsigned flags) {
  KitImplementation& kit = Of(self);
  kit.Record(kit::kDestroy, static_cast<Word>(flags));
  if (kit.released_) kit.problems_.push_back("kit released twice");
  kit.released_ = true;
  kit.releaseFlags_ = flags;
}

Word KH_THISCALL KitImplementation::PassOn1(void* self, Word a, Word b) {
  Of(self).Record(kit::kExtension3, a, b);
  return Of(self).passOnResult_;
}
Word KH_THISCALL KitImplementation::PassOn2(void* self, Word a) {
  Of(self).Record(kit::kExtension4, a);
  return Of(self).passOnResult_;
}
Word KH_THISCALL KitImplementation::PassOn3(void* self, Word a, Word b) {
  Of(self).Record(kit::kExtension5, a, b);
  return Of(self).passOnResult_;
}
Word KH_THISCALL KitImplementation::PassOn4(void* self, Word a, Word b) {
  Of(self).Record(kit::kExtension8, a, b);
  return Of(self).passOnResult_;
}
Word KH_THISCALL KitImplementation::PassOn5(void* self, Word a, Word b, Word c) {
  Of(self).Record(kit::kExtension6, a, b, c);
  return Of(self).passOnResult_;
}

// Work thread: the host's mono work call, on to OnSamples with the same block.
bool KH_THISCALL KitImplementation::Work(void* self, float* buffer, int count, int mode) {
  KitImplementation& kit = Of(self);
  kit.Record(kit::kWork, reinterpret_cast<Word>(buffer), count, mode);
  void* machine = kit.Machine("a work call");
  return machine ? MachineCalls(machine).OnSamples(buffer, count, mode) : false;
}

// The stereo work call goes to the other sample hook, with the output buffer.
bool KH_THISCALL KitImplementation::WorkStereo(void* self, Word in, Word out, Word count,
                                               Word mode) {
  KitImplementation& kit = Of(self);
  kit.Record(kit::kWorkStereo, in, out, count, mode);
  void* machine = kit.Machine("a stereo work call");
  return machine ? MachineCalls(machine).Hook22(out, count, mode) : false;
}

// Inside the machine's Initialise: take the kit's byte off the stream, then OnInitialise sees the
// rest of it.
void KH_THISCALL KitImplementation::Initialise(void* self, CMachineDataInput* in) {
  KitImplementation& kit = Of(self);
  kit.Record(kit::kInitialise, reinterpret_cast<Word>(in));
  if (in) {
    unsigned char version = 0;
    ReadBytesFrom(in, &version, 1);
    kit.loadedVersion_ = version;
    if (version != kDataVersion)
      kit.problems_.push_back("saved data does not start with the kit's version byte");
  }
  void* machine = kit.Machine("Initialise");
  if (machine) MachineCalls(machine).OnInitialise(in);
}

// Saving: the kit's byte, then whatever the machine writes.
void KH_THISCALL KitImplementation::Save(void* self, CMachineDataOutput* out) {
  KitImplementation& kit = Of(self);
  kit.Record(kit::kSave, reinterpret_cast<Word>(out));
  unsigned char version = kDataVersion;
  WriteBytesTo(out, &version, 1);
  void* machine = kit.Machine("saving");
  if (machine) MachineCalls(machine).OnSave(out);
}

void KH_THISCALL KitImplementation::Position10(void* self, Word a) {
  Of(self).Record(kit::kPosition10, a);
}

}  // namespace khost
