// The byte form of operations. Every field is read from the bytes, so that a fuzzer's mutations
// reach every value: one byte picks the kind (KindOf), then come the kind's fields in a
// fixed order (kLayouts). Reads past the end give zeros; so any bytes decode, and the same bytes
// decode the same on every build.
//
//   whole number  one byte t below 0xF8: zigzag (0, -1, 1, -2 ... 123); 0xF8 then a byte (0..255);
//                 0xF9 then two bytes (int16); above, four bytes (int32), little-endian
//   name          one byte below 0xFF: that entry (modulo their count) of the names a song of the
//                 battery holds; 0xFF: a whole number of bytes, then the name itself
//   values        a whole number of them (negative: none; at most kMostValues), then each
//   bytes         a whole number of them (at most kMostBytes), then the bytes themselves
#include <algorithm>

#include "validate/world/Ops.h"
#include "validate/world/Targets.h"

namespace khost::validate {
namespace {

constexpr std::size_t kMostValues = 4096;
constexpr std::size_t kMostBytes = 1 << 17;
constexpr int kKinds = static_cast<int>(OpKind::kBoxAssign) + 1;
// The kinds from kRounding on came later: they take the highest bytes, so that an input found
// before them (whose kind bytes were taken modulo the earlier kinds) decodes as it did unless it
// holds one of those bytes.
constexpr int kEarlierKinds = static_cast<int>(OpKind::kRounding);
constexpr int kLaterFrom = 256 - (kKinds - kEarlierKinds);

OpKind KindOf(std::uint8_t byte) {
  if (byte >= kLaterFrom) return static_cast<OpKind>(kEarlierKinds + (byte - kLaterFrom));
  return static_cast<OpKind>(byte % kEarlierKinds);
}

std::uint8_t KindByte(OpKind kind) {
  const int k = static_cast<int>(kind);
  return static_cast<std::uint8_t>(k < kEarlierKinds ? k : kLaterFrom + (k - kEarlierKinds));
}

enum Field { kMachine, kOther, kA, kB, kC, kD, kValues, kBytes };

// The fields of each kind, in OpKind's order; b and c of a tick are its description's counts.
const std::vector<Field> kLayouts[kKinds] = {
    {kMachine, kA, kB, kC, kD, kBytes},       // kAdd
    {kMachine, kA},                           // kAddTarget
    {kMachine, kA},                           // kRemove
    {kMachine, kOther},                       // kRename
    {kMachine, kA},                           // kNullName
    {kMachine, kA},                           // kTracks
    {kMachine, kA, kValues},                  // kTick
    {kMachine, kA},                           // kWork
    {kMachine, kA, kB, kC},                   // kMidi
    {kMachine, kA},                           // kChannel
    {kMachine},                               // kStop
    {kMachine, kA, kB},                       // kText
    {kMachine, kA},                           // kCommand
    {kMachine, kOther, kC, kValues},          // kAssign
    {kMachine},                               // kSaveLoad
    {kMachine, kA, kValues},                  // kStorm
    {kMachine, kOther, kA, kB, kC, kValues},  // kCallback
    {kMachine, kA},                           // kReplace
    {kA},                                     // kRounding
    {kA},                                     // kAskers
    {kOther, kA, kValues},                    // kBoxAssign
};

// Every name the battery's songs use, and a few more.
const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const TargetPreset& p : TargetPresets()) n.push_back(p.name);
    for (const std::string& s : SequencerNames()) n.push_back(s);
    for (const char* s : {"Probe", "Missing", "", "Renamed0", "Renamed1", "Renamed2", "Renamed3"})
      n.push_back(s);
    return n;
  }();
  return names;
}

class Reader {
 public:
  explicit Reader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  bool More() const { return at_ < bytes_.size(); }
  std::uint8_t Byte() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
  std::uint32_t Little(int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
    return v;
  }
  std::int32_t Whole() {
    const std::uint8_t t = Byte();
    if (t < 0xF8) return static_cast<std::int32_t>(t >> 1) ^ -static_cast<std::int32_t>(t & 1);
    if (t == 0xF8) return Byte();
    if (t == 0xF9) return static_cast<std::int16_t>(Little(2));
    return static_cast<std::int32_t>(Little(4));
  }
  std::size_t Count(std::size_t most) {
    const std::int32_t n = Whole();
    return n < 0 ? 0 : std::min(static_cast<std::size_t>(n), most);
  }
  std::string Name() {
    const std::uint8_t n = Byte();
    if (n < 0xFF) return Names()[n % Names().size()];
    std::string name;
    for (std::size_t i = Count(kMostBytes); i > 0 && More(); --i) name += static_cast<char>(Byte());
    return name;
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t at_ = 0;
};

class Writer {
 public:
  void Byte(std::uint8_t b) { bytes.push_back(b); }
  void Whole(std::int32_t v) {
    if (v >= -124 && v <= 123) {
      const auto u = static_cast<std::uint32_t>(v);
      return Byte(static_cast<std::uint8_t>((u << 1) ^ static_cast<std::uint32_t>(v >> 31)));
    }
    const int n = v >= 0 && v <= 255 ? 1 : v >= -32768 && v <= 32767 ? 2 : 4;
    Byte(n == 1 ? 0xF8 : n == 2 ? 0xF9 : 0xFA);
    for (int i = 0; i < n; ++i)
      Byte(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
  }
  void Name(const std::string& name) {
    const auto& names = Names();
    const auto it = std::find(names.begin(), names.end(), name);
    if (it != names.end() && it - names.begin() < 0xFF)
      return Byte(static_cast<std::uint8_t>(it - names.begin()));
    Byte(0xFF);
    Whole(static_cast<std::int32_t>(name.size()));
    for (char c : name) Byte(static_cast<std::uint8_t>(c));
  }
  std::vector<std::uint8_t> bytes;
};

}  // namespace

std::vector<Op> DecodeOps(const std::vector<std::uint8_t>& bytes, const MachineDesc& desc) {
  Reader in(bytes);
  std::vector<Op> ops;
  while (in.More() && static_cast<int>(ops.size()) < kMostDecodedOps) {
    Op op;
    op.kind = KindOf(in.Byte());
    for (Field f : kLayouts[static_cast<int>(op.kind)]) {
      switch (f) {
        case kMachine:
          op.machine = in.Name();
          break;
        case kOther:
          op.other = in.Name();
          break;
        case kA:
          op.a = in.Whole();
          break;
        case kB:
          op.b = in.Whole();
          break;
        case kC:
          op.c = in.Whole();
          break;
        case kD:
          op.d = in.Whole();
          break;
        case kValues:
          for (std::size_t n = in.Count(kMostValues); n > 0; --n) op.values.push_back(in.Whole());
          break;
        case kBytes:
          for (std::size_t n = in.Count(kMostBytes); n > 0 && in.More(); --n)
            op.bytes.push_back(in.Byte());
          break;
      }
    }
    if (op.kind == OpKind::kTick) {
      op.b = static_cast<std::int32_t>(desc.globals.size());
      op.c = static_cast<std::int32_t>(desc.tracks.size());
    }
    if (op.kind == OpKind::kAddTarget) {
      const auto n = static_cast<std::int64_t>(TargetPresets().size());
      op.a = static_cast<std::int32_t>(((std::int64_t{op.a} % n) + n) % n);
    }
    ops.push_back(std::move(op));
  }
  return ops;
}

std::vector<std::uint8_t> EncodeOps(const std::vector<Op>& ops) {
  Writer out;
  for (const Op& op : ops) {
    out.Byte(KindByte(op.kind));
    for (Field f : kLayouts[static_cast<int>(op.kind)]) {
      switch (f) {
        case kMachine:
          out.Name(op.machine);
          break;
        case kOther:
          out.Name(op.other);
          break;
        case kA:
          out.Whole(op.a);
          break;
        case kB:
          out.Whole(op.b);
          break;
        case kC:
          out.Whole(op.c);
          break;
        case kD:
          out.Whole(op.d);
          break;
        case kValues:
          out.Whole(static_cast<std::int32_t>(op.values.size()));
          for (std::int32_t v : op.values) out.Whole(v);
          break;
        case kBytes:
          out.Whole(static_cast<std::int32_t>(op.bytes.size()));
          for (std::uint8_t b : op.bytes) out.Byte(b);
          break;
      }
    }
  }
  return out.bytes;
}

bool operator==(const Op& a, const Op& b) {
  return a.kind == b.kind && a.machine == b.machine && a.other == b.other && a.bytes == b.bytes &&
         a.values == b.values && a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d;
}

}  // namespace khost::validate
