// Any sequence of host calls: track counts, ticks with any bytes, work blocks of any length, MIDI,
// assignments to any kind and index (by name or through the dialog's in-memory model), renames,
// removals, saves and value texts. The song holds targets with awkward descriptions (no track
// rows, more parameters than a byte indexes, counts that promise more than the lists hold, labels
// that are null) and a second machine of this kind, so that the two can be each other's targets.
// Hostile songs too: targets that call back into the machine playing into them (work, tick, MIDI,
// track counts, stop, save, texts, the dialog, About) from their tick, attributes and text calls;
// descriptions replaced and freed between ticks; machines removed and cleaned up; trackMax and
// counts that lie (which must be refused: nothing written, nothing ticked); second machines whose
// CurrentMachine fails; track counts, blocks and MIDI fields of any int32.
// The machine must not crash, hang, or write outside the blocks of the machines it plays into, and
// no step may play into a target from inside a send.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/FakeSong.h"
#include "target/TargetParam.h"
#include "ui/AssignDialog.h"
#include "ui/DialogIds.h"
#include "platform/standin/MemoryDialog.h"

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

// The same layout with other ranges and labels, as a host hands out in place of a description.
std::shared_ptr<fake::Description> Varied(const fake::Description& d, uint8_t generation, int32_t trackMax) {
  auto vary = [&](std::vector<Param> params) {
    for (Param& p : params) {
      p.label += "'" + std::to_string(generation);
      if (p.type == ptByte || p.type == ptWord) {
        p.lowest = generation % 50;
        p.highest = p.lowest + 1 + generation;
      }
    }
    return params;
  };
  std::vector<Attr> attrs = d.attrs;
  for (Attr& a : attrs) a.highest = a.lowest + 1 + generation;
  return std::make_shared<fake::Description>(vary(d.globals), vary(d.tracks), attrs, trackMax);
}

// What a target does from inside its own calls: one host call into the machine playing into it.
struct CallBack {
  uint8_t action = 0;
  int32_t a = 0, b = 0, c = 0;
  uint8_t dialog[4] = {};
  int fires = 0;
};

struct Song {
  fake::Host host;
  std::vector<fake::TestMachine*> targets;
  std::vector<std::string> names{"Synth", "Odd", "NoTracks", "Attrs", "Many", "Liar", "Unlabelled", "Rows256",
                                 "Rows257", "RowsMax", "RowsMinus", "Negative", "Seq", "Seq2", "Missing"};
  // Descriptions the machine must refuse: never ticked, never written.
  std::vector<fake::TestMachine*> refused;
  std::vector<std::vector<uint8_t>> refusedBlocks;
  std::vector<CallBack> callbacks;
  std::vector<mi*> sequencers;
  mi* seq = nullptr;
  mi* seq2 = nullptr;
  mi* playing = nullptr;  // the machine whose host call is in progress
  int depth = 0;          // calls back in progress
  int sending = 0;        // target ticks and attribute calls in progress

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
    targets.push_back(&host.Add("Rows256", fake::SynthDescription(256)));
    // Blocks for two rows; the description claims another trackMax, or a negative count.
    const std::pair<const char*, int32_t> lies[] = {{"Rows257", 257}, {"RowsMax", 2147483647}, {"RowsMinus", -1}};
    for (const auto& [name, claim] : lies) {
      auto d = fake::SynthDescription(2);
      targets.push_back(&host.Add(name, d));
      d->Edit().trackMax = claim;
      refused.push_back(targets.back());
    }
    auto negative = fake::SynthDescription(2);
    targets.push_back(&host.Add("Negative", negative));
    negative->Edit().trackParamCount = -1;
    refused.push_back(targets.back());
    refused.push_back(targets[5]);  // Liar
    for (fake::TestMachine* t : refused) refusedBlocks.push_back(Blocks(*t));
    seq = &host.AddSequencer("Seq");
    seq2 = &host.AddSequencer("Seq2");
    sequencers = {seq, seq2};
    callbacks.resize(targets.size());
    for (size_t i = 0; i < targets.size(); ++i) {
      fake::TestMachine* t = targets[i];
      t->capture = false;
      t->onTick = [this, i] { Called(i, 0, true); };
      t->onApplyAttributes = [this, i] { Called(i, 1, true); };
      t->onText = [this, i] { Called(i, 2, false); };
    }
  }

  static std::vector<uint8_t> Blocks(const fake::TestMachine& t) {
    std::vector<uint8_t> b = t.globals.Snapshot();
    for (const auto* block : {&t.tracks, &t.attrs}) {
      const std::vector<uint8_t> more = block->Snapshot();
      b.insert(b.end(), more.begin(), more.end());
    }
    return b;
  }

  // Inside target i's call of the given kind (0 tick, 1 attributes, 2 text).
  void Called(size_t i, int kind, bool send) {
    // A step that would play from inside a send plays nothing.
    if (send && sending > 0) std::abort();
    CallBack& cb = callbacks[i];
    if (cb.fires <= 0 || static_cast<int>(cb.action >> 4) % 3 != kind || playing == nullptr) return;
    // Deeper than any bounded machine goes.
    if (++depth > 8) std::abort();
    --cb.fires;
    sending += send;
    Perform(*playing, cb);
    sending -= send;
    --depth;
  }

  void Perform(mi& m, const CallBack& cb);

  void Check() {
    for (fake::TestMachine* t : targets) {
      if (!t->GuardsIntact()) std::abort();
      t->calls.clear();
      t->textRequests.clear();
    }
    for (size_t i = 0; i < refused.size(); ++i)
      if (refused[i]->callCount != 0 || Blocks(*refused[i]) != refusedBlocks[i]) std::abort();
  }
};

// The user in the assignment dialog: a machine (or none), an entry of each list (or none), then OK
// or Cancel, from four bytes. Every text the dialog shows fits its 128-byte buffers.
void Dialog(mi& m, const uint8_t choice[4]) {
  MemoryDialog d;
  InitAssignDialog(d, m);
  auto pick = [&](uint8_t byte, int count) { return static_cast<int>(byte % (count + 1)) - 1; };
  d.SelectMachine(pick(choice[0], static_cast<int>(d.Machines().size())));
  AssignDialogCommand(d, &m, IDC_MACHINE_BOX, kMachineBoxSelChange);
  d.SelectEntry(plNote, pick(choice[1], static_cast<int>(d.Entries(plNote).size())));
  d.SelectEntry(plVelocity, pick(choice[2], static_cast<int>(d.Entries(plVelocity).size())));
  bool fits = d.InfoText().size() < kDialogTextSize;
  for (const auto* texts : {&d.Machines(), &d.Entries(plNote), &d.Entries(plVelocity)})
    for (const std::string& t : *texts) fits &= t.size() < kDialogTextSize;
  if (!fits) std::abort();
  AssignDialogCommand(d, &m, choice[3] & 1 ? kOkButton : kCancelButton, 0);
}

void Dialog(mi& m, Reader& in) {
  const uint8_t choice[4] = {in.u8(), in.u8(), in.u8(), in.u8()};
  Dialog(m, choice);
}

// Blocks of any length: mostly what hosts give, now and then none, negative or up to 2^20.
int32_t Block(Reader& in) {
  if (in.u8() % 8 != 0) return 1 + in.u16() % 8192;
  return in.i32() % (1 << 20);
}

void Song::Perform(mi& m, const CallBack& cb) {
  switch (cb.action % 16 % 9) {
    case 0: m.OnSamples(nullptr, cb.a % 8193, 0); break;
    case 1:
      m.gvals.trigger = static_cast<uint8_t>(cb.a);
      m.ProcessTick();
      break;
    case 2: m.MidiNoteIn(cb.a, cb.b, cb.c); break;
    case 3: m.SetTrackCount(cb.a); break;
    case 4: m.StopPlayback(); break;
    case 5: host.Save(m); break;
    case 6: m.TextForValue(cb.a % 12, cb.b); break;
    case 7: Dialog(m, cb.dialog); break;
    default: m.RunCommand(1); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Song song;
  mi* current = song.seq;
  Reader in(data, size);
  for (int op = 0; in.more() && op < 512; ++op) {
    mi& m = *current;
    song.playing = &m;
    switch (in.u8() % 16) {
      case 0:
        m.SetTrackCount(in.u8() & 1 ? 1 + in.u8() % 128 : in.i32());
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
        m.OnSamples(nullptr, Block(in), 0);
        break;
      case 3: {
        if (in.u8() & 1) m.avals = in.u8() % 17;
        const bool any = in.u8() % 8 == 0;
        const int32_t channel = any ? in.i32() : in.u8() % 16;
        const int32_t note = any ? in.i32() : in.u8() % 128;
        m.MidiNoteIn(channel, note, any ? in.i32() : in.u8() % 128);
        break;
      }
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
        // The calls that follow go to the next machine of this kind.
        for (size_t i = 0; i < song.sequencers.size(); ++i)
          if (song.sequencers[i] == current) {
            current = song.sequencers[(i + 1) % song.sequencers.size()];
            break;
          }
        break;
      case 12: {
        // A target calls back from its tick, attributes or text call (high nibble) into the
        // machine playing into it; the low nibble picks what it calls.
        CallBack& cb = song.callbacks[in.u8() % song.callbacks.size()];
        cb.action = in.u8();
        cb.a = in.u8() & 1 ? in.u8() : in.i32();
        cb.b = in.u8();
        cb.c = in.u8() % 128;
        for (uint8_t& b : cb.dialog) b = in.u8();
        cb.fires = 1 + in.u8() % 4;
        break;
      }
      case 13: {
        // The host replaces a target's description (same layout) and frees the old one.
        const size_t i = in.u8() % song.targets.size();
        const fake::TestMachine& t = *song.targets[i];
        if (std::find(song.refused.begin(), song.refused.end(), &t) != song.refused.end() || i == 5) break;
        song.host.Replace(song.names[i], Varied(*t.description, in.u8(), t.description->info()->trackMax));
        break;
      }
      case 14:
        song.host.RemoveAndClean(song.names[in.u8() % song.targets.size()]);
        break;
      case 15:
        // Another machine of this kind, whose CurrentMachine fails; the next calls go to it.
        if (song.sequencers.size() < 5) {
          song.host.current = in.u8() & 1 ? fake::Host::Current::kNull : fake::Host::Current::kRecordWithoutPointer;
          current = &song.host.AddSequencer("SeqF" + std::to_string(song.sequencers.size()));
          song.host.current = fake::Host::Current::kOwnRecord;
          song.sequencers.push_back(current);
        }
        break;
    }
    song.playing = nullptr;
    song.Check();
  }
  return 0;
}
