// Any sequence of host calls: track counts, ticks with any bytes, work blocks of any length, MIDI,
// assignments to any kind and index (by name or through the dialog's in-memory model), renames,
// removals, saves and value texts. The song holds targets with awkward descriptions (no track
// rows, more parameters than a byte indexes, counts that promise more than the lists hold, labels
// that are null) and a second machine of this kind, so that the two can be each other's targets.
// The machine must not crash, hang, or write outside the blocks of the machines it plays into.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/FakeSong.h"
#include "target/TargetParam.h"
#include "ui/AssignDialog.h"
#include "ui/DialogIds.h"
#include "ui/MemoryDialog.h"

namespace {

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool more() const { return pos_ < size_; }
  uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
  int32_t i32() { return static_cast<int32_t>(u16() | static_cast<uint32_t>(u16()) << 16); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

using fake::Attr;
using fake::Param;

// A parameter of each type in turn, `count` of them.
std::vector<Param> Cycled(int count, const char* prefix) {
  static const int32_t types[] = {ptByte, ptWord, ptNote, ptSwitch};
  std::vector<Param> out;
  for (int i = 0; i < count; ++i) {
    const int32_t type = types[i % 4];
    out.push_back({type, prefix + std::to_string(i), type == ptNote ? 1 : 0, type == ptWord ? 65534 : 254,
                   type == ptWord ? 0xFFFF : type == ptNote ? 0 : 255});
  }
  return out;
}

struct Song {
  fake::Host host;
  std::vector<fake::TestMachine*> targets;
  std::vector<std::string> names{"Synth", "Odd", "NoTracks", "Attrs", "Many", "Liar", "Unlabelled", "Seq", "Seq2",
                                 "Missing"};
  mi* seq = nullptr;
  mi* seq2 = nullptr;

  Song() {
    targets.push_back(&host.Add("Synth", fake::SynthDescription(16)));
    targets.push_back(&host.Add(
        "Odd", std::make_shared<fake::Description>(
                   std::vector<Param>{{ptByte, "B"}, {ptWord, "W", 0, 65534, 0xFFFF}, {ptSwitch, "S", -1, -1}},
                   std::vector<Param>{{ptWord, "TW", 0, 65534, 0}, {ptNote, "N", 1, 156, 0}, {ptByte, "TB"}},
                   std::vector<Attr>{{"A"}}, 3)));
    targets.push_back(&host.Add(
        "NoTracks", std::make_shared<fake::Description>(std::vector<Param>{}, std::vector<Param>{{ptNote, "N", 1, 156, 0}},
                                                        std::vector<Attr>{}, 0)));
    targets.push_back(&host.Add(
        "Attrs", std::make_shared<fake::Description>(std::vector<Param>{{ptNote, "G", 1, 156, 0}}, std::vector<Param>{},
                                                     std::vector<Attr>{{"One", 0, 16}, {"Two", -5, 100000}}, 1)));
    targets.push_back(&host.Add(
        "Many", std::make_shared<fake::Description>(Cycled(300, "G"), Cycled(260, "T"),
                                                    std::vector<Attr>{{"A0"}, {"A1", -100, 100}}, 2)));
    // Its counts promise more than its lists hold; its blocks are those of the lists.
    auto liar = std::make_shared<fake::Description>(std::vector<Param>{{ptNote, "N", 1, 156, 0}, {ptByte, "B"}},
                                                    std::vector<Param>{{ptByte, "V"}}, std::vector<Attr>{{"A"}}, 4);
    targets.push_back(&host.Add("Liar", liar));
    liar->Edit().globalParamCount += 3;
    liar->Edit().trackParamCount += 2;
    liar->Edit().attrCount += 2;
    auto unlabelled = fake::SynthDescription(8);
    unlabelled->NullLabel(0);
    unlabelled->NullLabel(2);
    targets.push_back(&host.Add("Unlabelled", unlabelled));
    seq = &host.AddSequencer("Seq");
    seq2 = &host.AddSequencer("Seq2");
  }

  void Check() {
    for (fake::TestMachine* t : targets) {
      if (!t->GuardsIntact()) std::abort();
      t->calls.clear();
      t->textRequests.clear();
    }
  }
};

// The user in the assignment dialog: a machine (or none), an entry of each list (or none), then OK
// or Cancel. Every text the dialog shows fits its 128-byte buffers.
void Dialog(mi& m, Reader& in) {
  MemoryDialog d;
  InitAssignDialog(d, m);
  auto pick = [&](int count) { return static_cast<int>(in.u8() % (count + 1)) - 1; };
  d.SelectMachine(pick(static_cast<int>(d.Machines().size())));
  AssignDialogCommand(d, &m, IDC_MACHINE_BOX, kMachineBoxSelChange);
  d.SelectEntry(plNote, pick(static_cast<int>(d.Entries(plNote).size())));
  d.SelectEntry(plVelocity, pick(static_cast<int>(d.Entries(plVelocity).size())));
  bool fits = d.InfoText().size() < kDialogTextSize;
  for (const auto* texts : {&d.Machines(), &d.Entries(plNote), &d.Entries(plVelocity)})
    for (const std::string& t : *texts) fits &= t.size() < kDialogTextSize;
  if (!fits) std::abort();
  AssignDialogCommand(d, &m, in.u8() & 1 ? kOkButton : kCancelButton, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Song song;
  mi* current = song.seq;
  Reader in(data, size);
  for (int op = 0; in.more() && op < 512; ++op) {
    mi& m = *current;
    switch (in.u8() % 12) {
      case 0:
        m.SetTrackCount(1 + in.u8() % 128);
        break;
      case 1: {
        song.host.timing.samplesPerTick = in.u8() & 1 ? in.i32() : in.u16();
        uint8_t g[9];
        for (uint8_t& b : g) b = in.u8();
        std::memcpy(&m.gvals, g, sizeof g);
        const int rows = in.u8() % 129;
        for (int r = 0; r < rows; ++r) m.tvals[r] = TrackValues{in.u8(), in.u8()};
        m.ProcessTick();
        break;
      }
      case 2:
        m.OnSamples(nullptr, 1 + in.u16() % 8192, 0);
        break;
      case 3:
        if (in.u8() & 1) m.avals = in.u8() % 17;
        m.MidiNoteIn(in.u8() % 16, in.u8() % 128, in.u8() % 128);
        break;
      case 4: {
        CTargetParam* t = in.u8() & 1 ? m.noteTarget : m.velTarget;
        const std::string& name = song.names[in.u8() % song.names.size()];
        static const int32_t kinds[] = {1, 2, 65, 0, 3, -1, 7};
        const int32_t kind = kinds[in.u8() % 7];
        const int32_t index = in.u8() & 1 ? in.u8() % 4 : in.i32();
        t->Assign(name.c_str(), kind, index);
        break;
      }
      case 5:
        song.host.Save(m);
        break;
      case 6: {
        const std::string& name = song.names[in.u8() % (song.names.size() - 1)];
        if (in.u8() & 1)
          song.host.Remove(name);
        else
          song.host.Rename(name, name + "'");
        break;
      }
      case 7:
        m.TextForValue(static_cast<int32_t>(in.u8() % 13) - 1, in.i32());
        m.TextForValue(9 + (in.u8() & 1), in.i32());
        break;
      case 8:
        m.StopPlayback();
        break;
      case 9:
        song.host.nullNames = in.u8() & 1;
        break;
      case 10:
        Dialog(m, in);
        break;
      case 11:
        // The calls that follow go to the other machine of this kind.
        current = current == song.seq ? song.seq2 : song.seq;
        break;
    }
    song.Check();
  }
  return 0;
}
