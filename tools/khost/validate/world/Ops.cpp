/*
 * Builds, shortens and prints sequences of host operations. GenerateOps starts with up to two adds
 * and lets a Generator draw the rest from one random stream, so the order of the draws is part of
 * the result: an added, dropped or moved draw changes what follows it for the same seed.
 * SimplerForms and FormatOp pass an operation through std::visit to the Simpler or Print overload
 * for its kind. The code tables near the top tie a choice's number to its value and its printed
 * words, and the generator and the printer both go through them.
 */
#include "validate/world/Ops.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "tessary/SavedTargets.h"
#include "tessary/Tessary.h"
#include "validate/Rng.h"

namespace khost::validate {

// The order counts: GenerateOps names its opening adds after the first two, and
// Generator::Sequencer favours the same two.
const std::vector<std::string>& SequencerNames() {
  static const std::vector<std::string> names{"Seq0", "Seq1", "Seq2", "Seq3"};
  return names;
}

// Built once, on the first call, and kept for the life of the program, so references to its
// elements stay valid. Generator picks from it by position, so a new or moved name changes the
// sequences that seeds give.
const std::vector<std::string>& SongNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const TargetPreset& p : TargetPresets()) n.push_back(p.name);
    for (const std::string& s : SequencerNames()) n.push_back(s);
    n.push_back(ProbePreset().name);
    n.push_back("Missing");
    n.push_back("");
    return n;
  }();
  return names;
}

std::string RenamedName(int i) { return "Renamed" + std::to_string(i); }

namespace {
template <typename T, typename = void>
struct HasMachine : std::false_type {};
// Chosen when T has a member called `machine`; for other types the decltype fails to form, this
// specialization drops out, and the false one above is used.
template <typename T>
struct HasMachine<T, std::void_t<decltype(std::declval<T>().machine)>> : std::true_type {};
}  // namespace

const std::string& MachineOf(const Op& op) {
  // Static, because the function returns a reference and an empty local string would be gone by
  // then. For the other kinds the reference points into `op` and lasts no longer than it does.
  static const std::string none;
  return std::visit(
      [](const auto& o) -> const std::string& {
        // The test has to be made at compile time: `o.machine` would not compile for
        // AudioRounding, Askers or BoxAssign. BoxAssign does hold a machine name, but inside its
        // choice, so it counts as having none.
        if constexpr (HasMachine<std::decay_t<decltype(o)>>::value)
          return o.machine;
        else
          return none;
      },
      op);
}

namespace {

// The choices behind the numbers, each at its code; a code beyond them is the first.
struct PastEnd {
  EndOfData end;
  const char* text;  // as an add prints it
};
// A row's position is its code, so rows can't be reordered without changing what existing codes
// mean. The first row is both the fallback and the ordinary case, hence its empty text.
constexpr PastEnd kPastEnds[] = {
    {EndOfData::kZeroFill, ""},
    {EndOfData::kLeaveUntouched, " (reads past the end leave the destination alone)"},
    {EndOfData::kFillFF, " (reads past the end give 0xFF)"},
    {EndOfData::kFillCD, " (reads past the end give 0xCD)"},
};
struct Current {
  CurrentAnswer answer;
  const char* text;
};
constexpr Current kCurrents[] = {
    {CurrentAnswer::kOwnRecord, ""},
    {CurrentAnswer::kNull, ", CurrentMachine answering null"},
    {CurrentAnswer::kForeignRecord, ", CurrentMachine answering a record without its pointer"},
};

// Looks a code up with the first row as fallback: with four rows, codes 4 and -1 both give row 0.
// The sign is tested before the code is used as an index.
template <typename T, std::size_t N>
const T& At(const T (&table)[N], std::int32_t code) {
  return code >= 0 && code < static_cast<std::int32_t>(N) ? table[code] : table[0];
}
// The reverse of At: the position of the first row that `is` accepts. Finding none gives 0, the
// same row that At falls back to.
template <typename T, std::size_t N, typename F>
std::int32_t CodeWhere(const T (&table)[N], F is) {
  const auto it = std::find_if(std::begin(table), std::end(table), is);
  return it == std::end(table) ? 0 : static_cast<std::int32_t>(it - std::begin(table));
}

}  // namespace

EndOfData PastEndOf(std::int32_t code) { return At(kPastEnds, code).end; }
std::int32_t CodeOf(EndOfData end) {
  return CodeWhere(kPastEnds, [&](const PastEnd& p) { return p.end == end; });
}
CurrentAnswer CurrentOf(std::int32_t code) { return At(kCurrents, code).answer; }
std::int32_t CodeOf(CurrentAnswer answer) {
  return CodeWhere(kCurrents, [&](const Current& c) { return c.answer == answer; });
}
// Wraps instead of falling back to the first. C++'s % keeps the sign of the left side, so -1 % 4
// is -1; adding 4 and taking % 4 again gives 3, where a single % would index before the table.
Rounding RoundingOf(std::int32_t code) { return kRoundings[((code % 4) + 4) % 4]; }
std::int32_t CodeOf(Rounding mode) {
  return CodeWhere(kRoundings, [&](Rounding r) { return r == mode; });
}

std::string EntryStart(const op::Entry& entry) {
  // Letter 0 is settled here, before the cast to char, so the library call is made for real
  // letters alone.
  if (entry.letter == 0) return {};
  return tessary::EntryStart(static_cast<char>(entry.letter), entry.index);
}

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Draws one operation at a time. Apart from the random stream, the state carried between
// operations is `named_`: TargetName records the presets it hands out, and Named later prefers
// them, so that callbacks and replacements tend to hit machines already chosen as targets.
class Generator {
 public:
  Generator(std::uint32_t seed, const MachineDesc& desc) : rng_(seed), desc_(desc) {
    for (const TargetPreset& p : TargetPresets()) targets_.push_back(p.name);
  }

  Op Next() {
    // A kind's weight is its bound less the bound before it, out of 106: Tick has 24, Work 52 - 24
    // = 28, and BoxAssign the last 2. Changing a weight means shifting every later bound and the
    // 106 as well.
    const int r = rng_.Below(106);
    if (r < 24) return Tick();
    if (r < 52) return Work();
    if (r < 60) return Midi();
    if (r < 62) return Channel();
    if (r < 66) return Tracks();
    if (r < 68) return op::Stop{Sequencer()};
    if (r < 72) return Text();
    if (r < 73) return Command();
    if (r < 75) return Assign();
    if (r < 77) return op::SaveLoad{Sequencer()};
    if (r < 80) return Storm();
    if (r < 87) return Add();
    if (r < 89) return Remove();
    if (r < 91) return Rename();
    if (r < 93) return AddTarget();
    if (r < 94) return NullName();
    if (r < 97) return CallBack();
    if (r < 100) return Replace();
    if (r < 102) return op::AudioRounding{RoundingOf(rng_.Below(4))};
    if (r < 104) return op::Askers{rng_.Chance(60)};
    return BoxAssign();
  }

  op::BoxAssign BoxAssign() {
    op::BoxAssign o;
    o.on = rng_.Chance(70);
    // Drawn even when `on` is false, so switching off uses up draws too and may add a name to
    // `named_`.
    o.choice = Choice();
    return o;
  }

  // Mostly what a song has; also none, negatives, and more than any machine takes.
  std::int32_t TrackCount() {
    const int r = rng_.Below(100);
    if (r < 50) return rng_.Range(1, 16);
    if (r < 75) return rng_.Range(1, 128);
    if (r < 85) return rng_.Pick(std::vector<std::int32_t>{0, -1, kMin, 129, 256, 1000, kMax});
    return rng_.Range(kMin, kMax);
  }

  op::Tracks Tracks() {
    // Drawn ahead of the machine on purpose or not, this order is fixed by the seeds: a braced
    // list is evaluated left to right, so calling TrackCount inside it would draw the machine
    // first and give other sequences.
    const std::int32_t count = TrackCount();
    return {Sequencer(), count};
  }

  op::Add Add() {
    op::Add o;
    o.machine = Sequencer();
    // Zero fill comes up in 62.5% of adds: the half that take code 0 outright, and a quarter of
    // the other half.
    o.pastEnd = PastEndOf(rng_.Chance(50) ? rng_.Below(4) : 0);
    o.tracks = rng_.Chance(25) ? 0 : rng_.Chance(60) ? rng_.Range(1, 16) : rng_.Range(1, 128);
    // Now and then the host fails to tell the machine its own record.
    o.current = CurrentOf(rng_.Chance(95) ? 0 : rng_.Range(1, 2));
    // Of a hundred adds about 10 are new machines, 55 load well-formed data, 15 damaged data, 10
    // random bytes, and 10 well-formed data cut short.
    const int r = rng_.Below(100);
    if (r < 10) {
      o.fresh = true;
    } else if (r < 65) {
      o.savedData = WellFormed();
    } else if (r < 80) {
      o.savedData = Damaged(WellFormed());
    } else if (r < 90) {
      o.savedData = RandomBytes(rng_.Range(0, 48));
    } else {
      o.savedData = WellFormed();
      // Below gives less than the size, so at least one byte is cut and possibly all of them. It
      // needs a size above 0.
      o.savedData.resize(
          static_cast<std::size_t>(rng_.Below(static_cast<int>(o.savedData.size()))));
    }
    return o;
  }

  // Saved data for the targets of a song like this one, with now and then an index, a kind or a
  // name that no machine has.
  std::vector<std::uint8_t> WellFormed() {
    // One saved target. The kind is drawn before the index because IndexOn needs it to know which
    // list the index has to fit.
    auto target = [&] {
      if (rng_.Chance(10)) return tessary::SavedTarget{};
      std::string name = TargetName();
      static const std::vector<std::int32_t> oddIndexes{-1,  255,     256,  299,
                                                        300, 1 << 24, kMax, kMin};
      static const std::vector<std::int32_t> oddKinds{0, 3, 64, 66, -1, 0x4100, kMax};
      const std::int32_t kind =
          rng_.Chance(85) ? rng_.Pick(std::vector<std::int32_t>{1, 2, 65}) : rng_.Pick(oddKinds);
      const std::int32_t index = rng_.Chance(85) ? IndexOn(name, kind) : rng_.Pick(oddIndexes);
      // The name can be moved away here because IndexOn has already read it.
      return tessary::SavedTarget::To(std::move(name), kind, index);
    };
    // Kept in a variable so that the note's target is drawn first. The order in which function
    // arguments are evaluated is unspecified, so two target() calls in one argument list could
    // differ between compilers.
    const tessary::SavedTarget note = target();
    return tessary::EncodeTargets(note, target());
  }

  std::vector<std::uint8_t> Damaged(std::vector<std::uint8_t> bytes) {
    for (int n = rng_.Range(1, 3); n > 0; --n) {
      // Drawn anew for each edit, since inserts and erases change the size. It may equal the size,
      // which lets an insert append.
      const int at = rng_.Below(static_cast<int>(bytes.size()) + 1);
      switch (rng_.Below(4)) {
        case 0:
          // Guards the modulo against a size of 0. The modulo wraps a position at the end: with 12
          // bytes, position 12 changes byte 0.
          if (!bytes.empty())
            bytes[static_cast<std::size_t>(at) % bytes.size()] =
                static_cast<std::uint8_t>(rng_.Next());
          break;
        case 1:
          bytes.insert(bytes.begin() + at, static_cast<std::uint8_t>(rng_.Next()));
          break;
        case 2:
          // A position at the end has no byte to erase, so that edit changes nothing.
          if (at < static_cast<int>(bytes.size())) bytes.erase(bytes.begin() + at);
          break;
        default:
          if (!bytes.empty())
            bytes[0] = static_cast<std::uint8_t>(rng_.Chance(50) ? 2 : rng_.Next());
          break;
      }
    }
    return bytes;
  }

  std::vector<std::uint8_t> RandomBytes(int n) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(rng_.Next()));
    // Left to chance, the first byte would be 1 about once in 256 times; this makes it about half.
    if (!bytes.empty() && rng_.Chance(50)) bytes[0] = 1;
    return bytes;
  }

  // An index that the machine of that name has for the kind, where the name is one of the song's.
  std::int32_t IndexOn(const std::string& name, std::int32_t kind) {
    // Settles how many entries `kind` has on the named machine, then draws an index below that.
    // Kind 1 counts globals, kind 2 track parameters, and other kinds attributes, except on Probe,
    // where they count as 0.
    const MachineDesc* d = nullptr;
    // Stays 4 for a name found in none of the lists below, which gives an index from 0 to 3.
    std::size_t count = 4;
    for (const std::string& s : SequencerNames())
      if (s == name) d = &desc_;
    for (const TargetPreset& p : TargetPresets())
      if (p.name == name) {
        count = kind == 1   ? p.spec.globals.size()
                : kind == 2 ? p.spec.tracks.size()
                            : p.spec.attributes.size();
        // Keeps the preset's count from being overwritten below if a sequencer has the same name.
        d = nullptr;
      }
    if (name == ProbePreset().name) count = kind == 1 ? 1 : kind == 2 ? 2 : 0;
    if (d != nullptr)
      count = kind == 1 ? d->globals.size() : kind == 2 ? d->tracks.size() : d->attributes.size();
    // A count of 0 leaves no valid index, so one from 0 to 3 is drawn anyway. The cast comes
    // before the subtraction to keep it signed. A count of 1 always gives 0.
    return rng_.Range(0, count > 0 ? static_cast<std::int64_t>(count) - 1 : 3);
  }

  // A machine to play into: often one of this library (which may be the machine itself, so that
  // machines of this kind meet each other), else a built-in, a missing or an odd name.
  std::string TargetName() {
    const int r = rng_.Below(100);
    if (r < 35) return rng_.Pick(SequencerNames());
    if (r < 85) {
      const std::string& name = rng_.Pick(SongNames());
      // Presets alone are remembered, not sequencers or missing names. Repeats are kept, so a name
      // handed out often is more likely to come back from Named.
      for (const std::string& t : targets_)
        if (t == name) named_.push_back(name);
      return name;
    }
    if (r < 92) return rng_.Pick(std::vector<std::string>{"Missing", ""});
    return RandomName();
  }

  std::string RandomName() {
    std::string name;
    // One name in five is 100 to 300 characters long, far beyond the 32 that Quote prints whole.
    for (int n = rng_.Chance(80) ? rng_.Range(1, 20) : rng_.Range(100, 300); n > 0; --n)
      name += static_cast<char>(rng_.Range(1, 255));
    return name;
  }

  op::Tick Tick() {
    op::Tick o;
    o.machine = Sequencer();
    o.samplesPerTick = SamplesPerTick();
    o.globals = static_cast<std::int32_t>(desc_.globals.size());
    o.trackParams = static_cast<std::int32_t>(desc_.tracks.size());
    for (const ParamDesc& p : desc_.globals) o.values.push_back(Value(p));
    // A trackMax below 0 counts as 0, which keeps the range drawn for `rows` from running
    // backwards.
    const int maxRows = desc_.trackMax > 0 ? desc_.trackMax : 0;
    const int rows = rng_.Chance(50)   ? rng_.Range(0, 4)
                     : rng_.Chance(60) ? rng_.Range(0, 16)
                                       : rng_.Range(0, maxRows);
    // The first two ranges for `rows` ignore the machine's limit, so it is applied here: with
    // trackMax 2, a draw of 4 still gives 2 rows.
    for (int row = 0; row < rows && row < maxRows; ++row)
      for (const ParamDesc& p : desc_.tracks) o.values.push_back(Value(p));
    return o;
  }

  // Mostly a tempo a song has; also none at all, a few samples, and more than any song has.
  std::int32_t SamplesPerTick() {
    // About 40% are 200 to 20000, 15% are 0 to 16, 7% are 0, 18% run from 2^20 up to the int32
    // maximum, and the remaining 20% fill the gap between 20000 and 2^20.
    const int r = rng_.Below(100);
    if (r < 40) return rng_.Range(200, 20000);
    if (r < 55) return rng_.Range(0, 16);
    if (r < 62) return 0;
    if (r < 80) return rng_.Range(1 << 20, kMax);
    return rng_.Range(20000, 1 << 20);
  }

  // Half the time no value; else one within the descriptor's range, or any value its width holds.
  std::int32_t Value(const ParamDesc& p) {
    const int r = rng_.Below(100);
    if (r < 50) return p.valueNone;
    if (r < 85) {
      // A switch takes 0 or 1 here, whatever range its descriptor gives.
      if (p.type == kSwitch) return rng_.Below(2);
      return rng_.Range(p.lowest, p.highest);
    }
    // May fall outside the descriptor's range or hit its no-value number. Types other than a word
    // count as one byte wide.
    return rng_.Range(0, p.type == kWord ? 0xFFFF : 0xFF);
  }

  op::Work Work() {
    op::Work o;
    o.machine = Sequencer();
    o.samples = Block();
    return o;
  }

  // Blocks a host gives, and now and then none, a negative one, or one of up to 2^20 samples.
  std::int32_t Block() {
    const int r = rng_.Below(100);
    if (r < 40) return rng_.Range(64, 1024);
    if (r < 68) return rng_.Range(1, 16);
    if (r < 92) return rng_.Range(1, 8192);
    if (r < 96) return rng_.Pick(std::vector<std::int32_t>{0, -1, -64, kMin});
    return rng_.Range(8192, 1 << 20);
  }

  // Every channel and note, offs without ons, and now and then any int32 at all.
  std::int32_t MidiField(std::int32_t usual) {
    static const std::vector<std::int32_t> odd{-1, 16, 128, 255, 1000, kMin, kMax};
    // The caller has drawn `usual` already, so that draw is spent even in the 6% of cases where it
    // is replaced.
    if (rng_.Chance(94)) return usual;
    return rng_.Chance(50) ? rng_.Pick(odd) : rng_.Range(kMin, kMax);
  }
  op::Midi Midi() {
    op::Midi o;
    o.machine = Sequencer();
    o.channel = MidiField(rng_.Chance(60) ? 0 : rng_.Range(0, 15));
    o.note = MidiField(rng_.Range(0, 127));
    // Velocity 0 gets a large share because MIDI treats a note-on with velocity 0 as a note-off.
    o.velocity = MidiField(rng_.Chance(40) ? 0 : rng_.Range(1, 127));
    return o;
  }

  op::Channel Channel() {
    op::Channel o;
    o.machine = Sequencer();
    const int r = rng_.Below(100);
    o.value = r < 60   ? 1
              : r < 80 ? 0
              : r < 95 ? rng_.Range(2, 16)
                       : rng_.Pick(std::vector<std::int32_t>{-1, 17, kMax});
    return o;
  }

  op::Text Text() {
    op::Text o;
    o.machine = Sequencer();
    const int count = desc_.ParamCount();
    // Track parameters often: their texts may be borrowed from the target.
    const int tracks = static_cast<int>(desc_.tracks.size());
    // Track parameters are numbered last. With 5 parameters, 2 of them track parameters, the first
    // range is 3 to 4 and the second -2 to 6, two beyond either end.
    o.param = rng_.Chance(50) && tracks > 0 ? rng_.Range(count - tracks, count - 1)
                                            : rng_.Range(-2, count + 1);
    // The bounds are tested before desc_.Param is called, so a parameter out of range gets an
    // arbitrary 32-bit value instead.
    if (o.param >= 0 && o.param < count && rng_.Chance(50))
      o.value = Value(desc_.Param(o.param));
    else
      o.value = static_cast<std::int32_t>(rng_.Next());
    return o;
  }

  op::Command Command() {
    // Index 1 is listed twice to double its chance.
    static const std::vector<std::int32_t> indexes{0, 1, 1, 2, -1, 1000};
    const std::int32_t index = rng_.Pick(indexes);
    return {Sequencer(), index};
  }

  // Entries of any kind, the attributes too (the dialog offers none of them), and indexes beyond
  // what most machines have.
  op::Assign Assign() {
    op::Assign o;
    o.machine = Sequencer();
    o.choice = Choice();
    o.ok = rng_.Chance(85);
    return o;
  }
  op::Choice Choice() {
    op::Choice c;
    c.machine = TargetName();
    // Draws the note's entry, then the velocity's. An index is drawn even when the letter is 0,
    // and it is not fitted to the chosen machine.
    for (op::Entry* e : {&c.note, &c.velocity}) {
      // 'T' is listed twice, so it gets about 45% of the entries, 'G' and 'A' about 22.5% each,
      // and none 10%.
      e->letter = rng_.Chance(10) ? 0 : rng_.Pick(std::vector<std::int32_t>{'G', 'T', 'T', 'A'});
      e->index = rng_.Chance(85) ? rng_.Range(0, 3) : rng_.Range(0, 300);
    }
    return c;
  }

  // A target (never Probe, which shows at the end that the song still plays) that calls back into
  // the machine playing into it: mostly from its tick, with any of the machine's host calls.
  op::Callback CallBack() {
    op::Callback o;
    o.machine = Named();
    const int r = rng_.Below(100);
    o.from = static_cast<BuiltinMachine::CallKind>(r < 60 ? 0 : r < 80 ? 1 : 2);
    using A = validate::Callback::Action;
    // There are nine actions, the ones Action prints; another one needs a higher bound here to be
    // drawn at all.
    o.action = static_cast<A>(rng_.Below(9));
    o.times = rng_.Range(1, 4);
    switch (*o.action) {
      case A::kWork:
        // Keeps callback blocks within 8192 samples either way: 2^20 becomes 8065, while -64 stays
        // -64 because % keeps the sign.
        o.args = {Block() % 8193, 0, 0};
        break;
      case A::kTick:
        o.args = {rng_.Chance(70) ? rng_.Range(0, 16) : 255, 0, 0};
        break;
      case A::kMidi: {
        // In this order: the channel, the note, the velocity.
        const std::int32_t channel = MidiField(0);
        const std::int32_t note = MidiField(rng_.Range(0, 127));
        o.args = {channel, note, MidiField(rng_.Range(0, 127))};
        break;
      }
      case A::kTracks:
        o.args = {TrackCount(), 0, 0};
        break;
      case A::kText: {
        // Reaches one parameter beyond either end, less far than Text does.
        const std::int32_t param = rng_.Range(-1, desc_.ParamCount());
        o.args = {param, static_cast<std::int32_t>(rng_.Next()), 0};
        break;
      }
      case A::kAssign:
        // The first argument carries OK (1) or Cancel (0), which Action reads back when printing.
        o.args = {rng_.Chance(80) ? 1 : 0, 0, 0};
        o.choice = Choice();
        break;
      // Stop, save and about take no arguments, so `args` stays all zero.
      default:
        break;
    }
    return o;
  }

  op::Replace Replace() {
    op::Replace o;
    o.machine = Named();
    o.generation = rng_.Range(1, 999);
    return o;
  }

  // Trigger values in quick succession, with short work blocks in between.
  op::Storm Storm() {
    op::Storm o;
    // Drawn before the machine, unlike in Tick; swapping the two would change the sequences.
    o.samplesPerTick = SamplesPerTick();
    o.machine = Sequencer();
    for (int n = rng_.Range(4, 40); n > 0; --n) {
      op::StormStep step;
      step.trigger = rng_.Chance(70) ? rng_.Range(0, 255) : 255;
      step.block = rng_.Range(1, 64);
      o.steps.push_back(step);
    }
    return o;
  }

  op::Remove Remove() {
    op::Remove o;
    o.machine = rng_.Chance(50) ? Sequencer() : rng_.Pick(targets_);
    o.cleanUp = rng_.Chance(50);
    return o;
  }

  op::Rename Rename() {
    op::Rename o;
    o.machine = rng_.Chance(30) ? Sequencer() : rng_.Pick(targets_);
    // Names from SongNames may already be in use, so renames can collide; the RenamedName ones
    // come from a small pool and can repeat as well.
    o.to = rng_.Chance(60) ? rng_.Pick(SongNames()) : RenamedName(rng_.Below(kRenamedNames));
    // Leaves Probe's name to Probe, so no other machine can take it through a rename.
    if (o.to == ProbePreset().name) o.to = "Missing";
    return o;
  }

  op::AddTarget AddTarget() {
    op::AddTarget o;
    o.preset = rng_.Below(static_cast<int>(TargetPresets().size()));
    // In 40% of cases the preset goes under another name, which may be a sequencer's, so a
    // built-in can take the place of a library machine.
    o.machine = rng_.Chance(60)
                    ? TargetPresets()[static_cast<std::size_t>(o.preset)].name
                    : rng_.Pick(std::vector<std::string>{"Missing", "Renamed0", "Seq3"});
    return o;
  }

  op::NullName NullName() {
    op::NullName o;
    o.machine = rng_.Chance(70) ? rng_.Pick(targets_) : Sequencer();
    o.null = rng_.Chance(50);
    return o;
  }

 private:
  // Most operations go to the first two, so that they meet a machine with a history.
  const std::string& Sequencer() {
    const auto& s = SequencerNames();
    // The first two get 40% each plus a quarter of the remaining 20%, so 45% each; the other two
    // get 5% each.
    return s[static_cast<std::size_t>(rng_.Chance(80) ? rng_.Below(2)
                                                      : rng_.Below(static_cast<int>(s.size())))];
  }

  // Mostly a target that saved data or a dialog has named lately, so that the machine plays into
  // it.
  std::string Named() {
    // While `named_` is empty the Chance draw is skipped, and a preset is picked from the whole
    // list.
    if (named_.empty() || rng_.Chance(25)) return rng_.Pick(targets_);
    // Counts back from the newest over at most eight entries: with 10 recorded, positions 9 down
    // to 2; with 3, positions 2 down to 0.
    return named_[named_.size() - 1 -
                  static_cast<std::size_t>(
                      rng_.Below(std::min<int>(8, static_cast<int>(named_.size()))))];
  }

  Rng rng_;
  // Held by reference, so the description has to outlive the generator.
  const MachineDesc& desc_;
  std::vector<std::string> named_;    // presets named as targets, in order
  std::vector<std::string> targets_;  // the presets' names
};

}  // namespace

std::vector<Op> GenerateOps(std::uint32_t seed, int count, const MachineDesc& desc) {
  Generator g(seed, desc);
  std::vector<Op> ops;
  // Two machines first, so that a short sequence has something to play.
  for (int i = 0; i < 2 && i < count; ++i) {
    // Add draws a machine name of its own, which is then replaced; the draw is still spent. A
    // count of 1 gives one add, and 0 or less gives an empty sequence.
    op::Add add = g.Add();
    add.machine = SequencerNames()[static_cast<std::size_t>(i)];
    ops.push_back(add);
  }
  while (static_cast<int>(ops.size()) < count) ops.push_back(g.Next());
  return ops;
}

namespace {

// Cut to none, one, two, four ... up to all but one of its `units`, from the end.
template <typename O, typename Cut>
std::vector<Op> Shorter(const O& o, std::size_t units, Cut cut) {
  std::vector<Op> out;
  // Doubling keeps the list short for long inputs: 5 units give forms of 0, 1, 2 and 4, and 40
  // give seven. With 0 units there are none.
  for (std::size_t n = 0; n < units; n = n == 0 ? 1 : n * 2) {
    // Each form is cut from a fresh copy of the original, since a form already cut has lost the
    // units a longer one needs.
    O smaller = o;
    cut(smaller, n);
    out.push_back(std::move(smaller));
  }
  return out;
}

std::vector<Op> Simpler(const op::Add& o) {
  // A new machine has no simpler form, which also ends the shrinking of adds.
  if (o.fresh) return {};
  op::Add fresh = o;
  fresh.fresh = true;
  // A new machine doesn't load these bytes, but operator== compares them, so leftovers would make
  // equal adds differ. The track count and the other choices are kept.
  fresh.savedData.clear();
  return {fresh};
}

// Rows dropped; a row cut short goes first.
std::vector<Op> Simpler(const op::Tick& o) {
  const std::size_t keep = static_cast<std::size_t>(o.globals);
  // At least 1, because it is divided by below.
  const std::size_t row = static_cast<std::size_t>(o.trackParams > 0 ? o.trackParams : 1);
  // The size test keeps the unsigned subtraction from wrapping. With 3 globals, 2 track parameters
  // and 7 values there are (7 - 3) / 2 = 2 rows, and the forms keep 3 and then 5 values.
  const std::size_t rows = o.values.size() > keep ? (o.values.size() - keep) / row : 0;
  return Shorter(o, rows, [&](op::Tick& t, std::size_t n) { t.values.resize(keep + n * row); });
}

std::vector<Op> Simpler(const op::Storm& o) {
  return Shorter(o, o.steps.size(), [](op::Storm& s, std::size_t n) { s.steps.resize(n); });
}

// The fallback for kinds without a shorter form; the plain overloads above win for theirs. A new
// overload has to stand before SimplerForms: placed after it, it would not be found and this one
// would be used without a warning.
template <typename O>
std::vector<Op> Simpler(const O&) {
  return {};
}

}  // namespace

std::vector<Op> SimplerForms(const Op& op) {
  return std::visit([](const auto& o) { return Simpler(o); }, op);
}

namespace {

std::string Quote(const std::string& name) {
  // Up to 32 characters are printed whole. A name of 150 shows its first 12 and then "(150
  // characters)".
  if (name.size() <= 32) return "\"" + name + "\"";
  return "\"" + name.substr(0, 12) + "...\" (" + std::to_string(name.size()) + " characters)";
}

std::string Values(const std::vector<std::int32_t>& v, std::size_t from, std::size_t count) {
  std::string out;
  // Stops at the end of `v` too, so a row cut short prints the values it has.
  for (std::size_t i = from; i < from + count && i < v.size(); ++i) {
    if (i > from) out += ' ';
    out += std::to_string(v[i]);
  }
  return out;
}

std::string Print(const op::Entry& e) {
  return e.letter == 0 ? std::string("none") : "\"" + EntryStart(e) + "\"";
}

std::string Print(const op::Choice& c) {
  return "machine " + Quote(c.machine) + ", note " + Print(c.note) + ", velocity " +
         Print(c.velocity);
}

std::string Print(const op::Add& o) {
  std::string s = "add " + Quote(o.machine);
  // The past-end text goes with saved data alone, as a new machine has none to read past.
  if (o.fresh)
    s += " as a new machine";
  else
    s += " with saved data [" + tessary::SavedDataText(o.savedData) + "]" +
         At(kPastEnds, CodeOf(o.pastEnd)).text;
  // Left out at 0 or below, where no track count is set.
  if (o.tracks > 0) s += ", " + std::to_string(o.tracks) + (o.tracks == 1 ? " track" : " tracks");
  return s + At(kCurrents, CodeOf(o.current)).text;
}

std::string Print(const op::AddTarget& o) {
  // The preset is used as an index unchecked, so it has to be within TargetPresets(); AddTarget
  // draws it that way.
  return "add the built-in " + Quote(TargetPresets()[static_cast<std::size_t>(o.preset)].name) +
         " as " + Quote(o.machine);
}

std::string Print(const op::Remove& o) {
  return "remove " + Quote(o.machine) + (o.cleanUp ? " and clean up after it" : "");
}

std::string Print(const op::Rename& o) {
  return "rename " + Quote(o.machine) + " to " + Quote(o.to);
}

std::string Print(const op::NullName& o) {
  return std::string(o.null ? "answer null for the name of " : "answer the name of ") +
         Quote(o.machine);
}

std::string Print(const op::Tracks& o) {
  return "tracks " + Quote(o.machine) + " " + std::to_string(o.count);
}

std::string Print(const op::Tick& o) {
  // The row width is at least 1, or the loop below would not advance. With 2 globals, 2 track
  // parameters and values 1 to 5 the line ends in "globals 1 2; rows 3 4, 5".
  const std::size_t g = static_cast<std::size_t>(o.globals),
                    t = static_cast<std::size_t>(o.trackParams > 0 ? o.trackParams : 1);
  std::string s = "tick " + Quote(o.machine) + " at " + std::to_string(o.samplesPerTick) +
                  " samples a tick: globals " + Values(o.values, 0, g);
  if (o.values.size() > g) s += "; rows";
  for (std::size_t at = g; at < o.values.size(); at += t)
    s += (at > g ? ", " : " ") + Values(o.values, at, t);
  return s;
}

std::string Print(const op::Work& o) {
  return "work " + Quote(o.machine) + " " + std::to_string(o.samples) + " samples";
}

std::string Print(const op::Midi& o) {
  return "midi " + Quote(o.machine) + " channel " + std::to_string(o.channel) + " note " +
         std::to_string(o.note) + " velocity " + std::to_string(o.velocity);
}

std::string Print(const op::Channel& o) {
  return "attribute 0 of " + Quote(o.machine) + " = " + std::to_string(o.value);
}

std::string Print(const op::Stop& o) { return "stop " + Quote(o.machine); }

std::string Print(const op::Text& o) {
  return "text " + Quote(o.machine) + " parameter " + std::to_string(o.param) + " value " +
         std::to_string(o.value);
}

std::string Print(const op::Command& o) {
  return "command " + Quote(o.machine) + " " + std::to_string(o.index);
}

std::string Print(const op::Assign& o) {
  return "assign dialog of " + Quote(o.machine) + ": " + Print(o.choice) +
         (o.ok ? ", OK" : ", Cancel");
}

std::string Print(const op::SaveLoad& o) {
  return "save " + Quote(o.machine) + " and load the bytes into a new machine";
}

std::string Print(const op::Storm& o) {
  std::string s = "trigger storm on " + Quote(o.machine) + " at " +
                  std::to_string(o.samplesPerTick) + " samples a tick:";
  // Each step is printed as trigger/block, so "255/64" is trigger 255 followed by a block of 64
  // samples.
  for (const op::StormStep& step : o.steps)
    s += " " + std::to_string(step.trigger) + "/" + std::to_string(step.block);
  return s;
}

std::string Action(const op::Callback& o) {
  const auto v = [&](std::size_t i) { return std::to_string(o.args[i]); };
  using A = validate::Callback::Action;
  // Reads the optional without a test, so callers check first that an action is set, as Print
  // does.
  switch (*o.action) {
    case A::kWork:
      return "work " + v(0) + " samples";
    case A::kTick:
      return "tick with Trigger " + v(0);
    case A::kMidi:
      return "midi channel " + v(0) + " note " + v(1) + " velocity " + v(2);
    case A::kTracks:
      return "tracks " + v(0);
    case A::kStop:
      return "stop";
    case A::kSave:
      return "save";
    case A::kText:
      return "text parameter " + v(0) + " value " + v(1);
    case A::kAssign:
      return "assign dialog, " + Print(o.choice) + (o.args[0] != 0 ? ", OK" : ", Cancel");
    case A::kAbout:
      return "command 1";
  }
  return "?";
}

std::string Print(const op::Callback& o) {
  // Indexed by CallKind's number, so the order has to match the 0, 1 and 2 that CallBack draws.
  static const char* const froms[] = {"ProcessTick", "ApplyAttributes", "TextForValue"};
  return "target " + Quote(o.machine) + " calls back from its " +
         (o.from ? froms[static_cast<int>(*o.from)] : "?") + " (" + std::to_string(o.times) +
         " times): " + (o.action ? Action(o) : "?");
}

std::string Print(const op::Replace& o) {
  return "replace the description of " + Quote(o.machine) + " (generation " +
         std::to_string(o.generation) + ") and free the old one";
}

std::string Print(const op::AudioRounding& o) {
  return std::string("from now on the audio thread rounds ") + RoundingName(o.mode);
}

std::string Print(const op::Askers& o) {
  return o.on ? "from now on two more threads ask texts and saves during every call"
              : "no more threads ask";
}

std::string Print(const op::BoxAssign& o) {
  // The choice is left out when switching off, though the operation still holds one.
  if (!o.on) return "the user answers boxes no more";
  return "from now on the user answers a could-not-be-found box in the box: assign dialog, " +
         Print(o.choice) + ", OK";
}

}  // namespace

std::string FormatOp(const Op& op) {
  // Every kind in Op needs a Print overload above this point; unlike Simpler there is no fallback,
  // so a missing one stops the build.
  return std::visit([](const auto& o) { return Print(o); }, op);
}

}  // namespace khost::validate
