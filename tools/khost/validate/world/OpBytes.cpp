// The byte form of operations. Every field is read from the bytes, so that a fuzzer's mutations
// reach every value: one byte picks the kind (KindOf), then come the kind's fields in a fixed order
// (Fields). Reads past the end give zeros; so any bytes decode, and the same bytes decode the same
// on every build.
//
//   whole number  one byte t below 0xF8: zigzag (0, -1, 1, -2 ... 123); 0xF8 then a byte (0..255);
//                 0xF9 then two bytes (int16); above, four bytes (int32), little-endian
//   name          one byte below 0xFF: that entry (modulo their count) of the names a song of the
//                 battery holds; 0xFF: a whole number of bytes, then the name itself
//   values        a whole number of them (negative: none; at most kMostValues), then each
//   bytes         a whole number of them (at most kMostBytes), then the bytes themselves
//
// A choice among a few (a flag, an end of data, a rounding mode) is a whole number: a flag is on at
// 1 (an assign's OK at anything but 0), the others map as Ops.h says. An entry of the dialog is two
// values, its letter and its index; a list cut before an entry's index chooses none.
#include <algorithm>

#include "validate/world/Ops.h"
#include "validate/world/Targets.h"

namespace khost::validate {
namespace {

constexpr std::size_t kMostValues = 4096;
constexpr std::size_t kMostBytes = 1 << 17;

template <typename T, typename V>
struct IndexIn;
template <typename T, typename... Ts>
struct IndexIn<T, std::variant<Ts...>> {
  static constexpr int value = [] {
    int i = 0;
    bool found = false;
    ((found = found || std::is_same_v<T, Ts>, i += found ? 0 : 1), ...);
    return i;
  }();
};

constexpr int kKinds = static_cast<int>(std::variant_size_v<Op>);
// The kinds from AudioRounding on came later: they take the highest bytes, so that an input found
// before them (whose kind bytes were taken modulo the earlier kinds) decodes as it did unless it
// holds one of those bytes.
constexpr int kEarlierKinds = IndexIn<op::AudioRounding, Op>::value;
constexpr int kLaterFrom = 256 - (kKinds - kEarlierKinds);

int KindOf(std::uint8_t byte) {
  if (byte >= kLaterFrom) return kEarlierKinds + (byte - kLaterFrom);
  return byte % kEarlierKinds;
}

std::uint8_t KindByte(int kind) {
  return static_cast<std::uint8_t>(kind < kEarlierKinds ? kind
                                                        : kLaterFrom + (kind - kEarlierKinds));
}

// The operation of that kind, its fields as they start.
template <std::size_t... I>
Op OfKind(int kind, std::index_sequence<I...>) {
  static Op (*const make[])() = {[]() -> Op { return std::variant_alternative_t<I, Op>{}; }...};
  return make[kind]();
}

// Every name the battery's songs use, and a few more.
const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n = SongNames();
    for (int i = 0; i < kRenamedNames; ++i) n.push_back(RenamedName(i));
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

// An entry of the dialog at `at` of a values list: none when the list ends before its index.
op::Entry EntryAt(const std::vector<std::int32_t>& v, std::size_t at) {
  if (v.size() < at + 2) return {};
  return {v[at], v[at + 1]};
}

// Reads each field of an operation from the bytes.
class Decoder {
 public:
  Decoder(Reader& in, const MachineDesc& desc) : in_(in), desc_(desc) {}
  void Name(std::string& s) { s = in_.Name(); }
  void Whole(std::int32_t& v) { v = in_.Whole(); }
  void One(bool& b) { b = in_.Whole() == 1; }
  void NonZero(bool& b) { b = in_.Whole() != 0; }
  void PastEnd(EndOfData& e) { e = PastEndOf(in_.Whole()); }
  void Current(CurrentAnswer& c) { c = CurrentOf(in_.Whole()); }
  void Mode(Rounding& r) { r = RoundingOf(in_.Whole()); }
  void Preset(std::int32_t& p) {
    const auto n = static_cast<std::int64_t>(TargetPresets().size());
    p = static_cast<std::int32_t>(((std::int64_t{in_.Whole()} % n) + n) % n);
  }
  void From(std::optional<BuiltinMachine::CallKind>& from) {
    const std::int32_t v = in_.Whole();
    from.reset();
    if (v >= 0 && v <= static_cast<int>(BuiltinMachine::CallKind::kTextForValue))
      from = static_cast<BuiltinMachine::CallKind>(v);
  }
  void Action(std::optional<Callback::Action>& action) {
    const std::int32_t v = in_.Whole();
    action.reset();
    if (v >= 0 && v <= static_cast<int>(Callback::Action::kAbout))
      action = static_cast<Callback::Action>(v);
  }
  void Values(std::vector<std::int32_t>& values) {
    for (std::size_t n = in_.Count(kMostValues); n > 0; --n) values.push_back(in_.Whole());
  }
  void Bytes(std::vector<std::uint8_t>& bytes) {
    for (std::size_t n = in_.Count(kMostBytes); n > 0 && in_.More(); --n)
      bytes.push_back(in_.Byte());
  }
  // A tick's values are as many as the description has.
  void Shape(op::Tick& tick) {
    tick.globals = static_cast<std::int32_t>(desc_.globals.size());
    tick.trackParams = static_cast<std::int32_t>(desc_.tracks.size());
  }
  void Entries(op::Choice& choice) {
    std::vector<std::int32_t> v;
    Values(v);
    choice.note = EntryAt(v, 0);
    choice.velocity = EntryAt(v, 2);
  }
  // Trigger and block by turns; a trigger without its block is dropped.
  void Steps(std::vector<op::StormStep>& steps) {
    std::vector<std::int32_t> v;
    Values(v);
    for (std::size_t i = 0; i + 1 < v.size(); i += 2) steps.push_back({v[i], v[i + 1]});
  }
  // The action's three arguments (missing ones 0), then an assign's entries.
  void CallValues(op::Callback& o) {
    std::vector<std::int32_t> v;
    Values(v);
    for (std::size_t i = 0; i < o.args.size(); ++i) o.args[i] = i < v.size() ? v[i] : 0;
    if (o.action == Callback::Action::kAssign) {
      o.choice.note = EntryAt(v, 3);
      o.choice.velocity = EntryAt(v, 5);
    }
  }

 private:
  Reader& in_;
  const MachineDesc& desc_;
};

// Writes each field as Decoder reads it back.
class Encoder {
 public:
  explicit Encoder(Writer& out) : out_(out) {}
  void Name(const std::string& s) { out_.Name(s); }
  void Whole(std::int32_t v) { out_.Whole(v); }
  void One(bool b) { out_.Whole(b ? 1 : 0); }
  void NonZero(bool b) { out_.Whole(b ? 1 : 0); }
  void PastEnd(EndOfData e) { out_.Whole(CodeOf(e)); }
  void Current(CurrentAnswer c) { out_.Whole(CodeOf(c)); }
  void Mode(Rounding r) { out_.Whole(CodeOf(r)); }
  void Preset(std::int32_t p) { out_.Whole(p); }
  void From(const std::optional<BuiltinMachine::CallKind>& from) {
    out_.Whole(from ? static_cast<std::int32_t>(*from) : -1);
  }
  void Action(const std::optional<Callback::Action>& action) {
    out_.Whole(action ? static_cast<std::int32_t>(*action) : -1);
  }
  void Values(const std::vector<std::int32_t>& values) {
    out_.Whole(static_cast<std::int32_t>(values.size()));
    for (std::int32_t v : values) out_.Whole(v);
  }
  void Bytes(const std::vector<std::uint8_t>& bytes) {
    out_.Whole(static_cast<std::int32_t>(bytes.size()));
    for (std::uint8_t b : bytes) out_.Byte(b);
  }
  void Shape(const op::Tick&) {}
  void Entries(const op::Choice& choice) { Values(EntryValues(choice)); }
  void Steps(const std::vector<op::StormStep>& steps) {
    std::vector<std::int32_t> v;
    for (const op::StormStep& s : steps) v.insert(v.end(), {s.trigger, s.block});
    Values(v);
  }
  void CallValues(const op::Callback& o) {
    std::vector<std::int32_t> v(o.args.begin(), o.args.end());
    if (o.action == Callback::Action::kAssign) {
      const std::vector<std::int32_t> entries = EntryValues(o.choice);
      v.insert(v.end(), entries.begin(), entries.end());
    }
    Values(v);
  }

 private:
  static std::vector<std::int32_t> EntryValues(const op::Choice& c) {
    return {c.note.letter, c.note.index, c.velocity.letter, c.velocity.index};
  }
  Writer& out_;
};

// Each kind's fields in the order its bytes hold them; Decoder reads them, Encoder writes them.
template <typename IO, typename T>
void Fields(IO& io, T& o) {
  using K = std::remove_const_t<T>;
  if constexpr (std::is_same_v<K, op::Add>) {
    io.Name(o.machine);
    io.PastEnd(o.pastEnd);
    io.Whole(o.tracks);
    io.One(o.fresh);
    io.Current(o.current);
    io.Bytes(o.savedData);
  } else if constexpr (std::is_same_v<K, op::AddTarget>) {
    io.Name(o.machine);
    io.Preset(o.preset);
  } else if constexpr (std::is_same_v<K, op::Remove>) {
    io.Name(o.machine);
    io.One(o.cleanUp);
  } else if constexpr (std::is_same_v<K, op::Rename>) {
    io.Name(o.machine);
    io.Name(o.to);
  } else if constexpr (std::is_same_v<K, op::NullName>) {
    io.Name(o.machine);
    io.One(o.null);
  } else if constexpr (std::is_same_v<K, op::Tracks>) {
    io.Name(o.machine);
    io.Whole(o.count);
  } else if constexpr (std::is_same_v<K, op::Tick>) {
    io.Name(o.machine);
    io.Whole(o.samplesPerTick);
    io.Values(o.values);
    io.Shape(o);
  } else if constexpr (std::is_same_v<K, op::Work>) {
    io.Name(o.machine);
    io.Whole(o.samples);
  } else if constexpr (std::is_same_v<K, op::Midi>) {
    io.Name(o.machine);
    io.Whole(o.channel);
    io.Whole(o.note);
    io.Whole(o.velocity);
  } else if constexpr (std::is_same_v<K, op::Channel>) {
    io.Name(o.machine);
    io.Whole(o.value);
  } else if constexpr (std::is_same_v<K, op::Stop> || std::is_same_v<K, op::SaveLoad>) {
    io.Name(o.machine);
  } else if constexpr (std::is_same_v<K, op::Text>) {
    io.Name(o.machine);
    io.Whole(o.param);
    io.Whole(o.value);
  } else if constexpr (std::is_same_v<K, op::Command>) {
    io.Name(o.machine);
    io.Whole(o.index);
  } else if constexpr (std::is_same_v<K, op::Assign>) {
    io.Name(o.machine);
    io.Name(o.choice.machine);
    io.NonZero(o.ok);
    io.Entries(o.choice);
  } else if constexpr (std::is_same_v<K, op::Storm>) {
    io.Name(o.machine);
    io.Whole(o.samplesPerTick);
    io.Steps(o.steps);
  } else if constexpr (std::is_same_v<K, op::Callback>) {
    io.Name(o.machine);
    io.Name(o.choice.machine);
    io.From(o.from);
    io.Action(o.action);
    io.Whole(o.times);
    io.CallValues(o);
  } else if constexpr (std::is_same_v<K, op::Replace>) {
    io.Name(o.machine);
    io.Whole(o.generation);
  } else if constexpr (std::is_same_v<K, op::AudioRounding>) {
    io.Mode(o.mode);
  } else if constexpr (std::is_same_v<K, op::Askers>) {
    io.One(o.on);
  } else {
    static_assert(std::is_same_v<K, op::BoxAssign>, "every kind has its fields");
    io.Name(o.choice.machine);
    io.One(o.on);
    io.Entries(o.choice);
  }
}

}  // namespace

std::vector<Op> DecodeOps(const std::vector<std::uint8_t>& bytes, const MachineDesc& desc) {
  Reader in(bytes);
  Decoder decoder(in, desc);
  std::vector<Op> ops;
  while (in.More() && static_cast<int>(ops.size()) < kMostDecodedOps) {
    Op op = OfKind(KindOf(in.Byte()), std::make_index_sequence<kKinds>());
    std::visit([&](auto& o) { Fields(decoder, o); }, op);
    ops.push_back(std::move(op));
  }
  return ops;
}

std::vector<std::uint8_t> EncodeOps(const std::vector<Op>& ops) {
  Writer out;
  Encoder encoder(out);
  for (const Op& op : ops) {
    out.Byte(KindByte(static_cast<int>(op.index())));
    std::visit([&](const auto& o) { Fields(encoder, o); }, op);
  }
  return out.bytes;
}

}  // namespace khost::validate
