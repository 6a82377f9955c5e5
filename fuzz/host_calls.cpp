// Any sequence of host calls: track counts, ticks with any bytes, work blocks of any length, MIDI,
// assignments to any kind and index, renames, removals, saves and value texts. The machine must not
// crash, hang, or write outside the blocks of the machines it plays into.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/FakeSong.h"
#include "target/TargetParam.h"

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

struct Song {
  fake::Host host;
  std::vector<fake::TestMachine*> targets;
  std::vector<std::string> names{"Synth", "Odd", "NoTracks", "Attrs", "Missing"};
  mi* seq = nullptr;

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
    seq = &host.AddSequencer("Seq");
  }

  void Check() {
    for (fake::TestMachine* t : targets) {
      if (!t->GuardsIntact()) std::abort();
      t->calls.clear();
      t->textRequests.clear();
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Song song;
  mi& m = *song.seq;
  Reader in(data, size);
  for (int op = 0; in.more() && op < 512; ++op) {
    switch (in.u8() % 10) {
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
        break;
      case 8:
        m.StopPlayback();
        break;
      case 9:
        song.host.nullNames = in.u8() & 1;
        break;
    }
    song.Check();
  }
  return 0;
}
