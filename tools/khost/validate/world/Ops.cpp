#include "validate/world/Ops.h"

#include <algorithm>
#include <limits>

#include "tessary/SavedTargets.h"
#include "tessary/Tessary.h"
#include "validate/Rounding.h"
#include "validate/world/Targets.h"

namespace khost::validate {

const std::vector<std::string>& SequencerNames() {
  static const std::vector<std::string> names{"Seq0", "Seq1", "Seq2", "Seq3"};
  return names;
}

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

std::string Quote(const std::string& name) {
  if (name.size() <= 32) return "\"" + name + "\"";
  return "\"" + name.substr(0, 12) + "...\" (" + std::to_string(name.size()) + " characters)";
}

std::string Values(const std::vector<std::int32_t>& v, std::size_t from, std::size_t count) {
  std::string out;
  for (std::size_t i = from; i < from + count && i < v.size(); ++i) {
    if (i > from) out += ' ';
    out += std::to_string(v[i]);
  }
  return out;
}

class Generator {
 public:
  Generator(std::uint32_t seed, const MachineDesc& desc) : rng_(seed), desc_(desc) {
    for (const TargetPreset& p : TargetPresets()) targets_.push_back(p.name);
    names_ = targets_;
    for (const std::string& s : SequencerNames()) names_.push_back(s);
    names_.push_back(ProbePreset().name);
    names_.push_back("Missing");
    names_.push_back("");
  }

  Op Next() {
    const int r = rng_.Below(106);
    if (r < 24) return Tick();
    if (r < 52) return Work();
    if (r < 60) return Midi();
    if (r < 62) return Channel();
    if (r < 66) return Simple(OpKind::kTracks, TrackCount());
    if (r < 68) return Simple(OpKind::kStop, 0);
    if (r < 72) return Text();
    if (r < 73) return Command();
    if (r < 75) return Assign();
    if (r < 77) return Simple(OpKind::kSaveLoad, 0);
    if (r < 80) return Storm();
    if (r < 87) return Add();
    if (r < 89) return Remove();
    if (r < 91) return Rename();
    if (r < 93) return AddTarget();
    if (r < 94) return NullName();
    if (r < 97) return CallBack();
    if (r < 100) return Replace();
    if (r < 102) return Simple(OpKind::kRounding, rng_.Below(4), "");
    if (r < 104) return Simple(OpKind::kAskers, rng_.Chance(60) ? 1 : 0, "");
    return BoxAssign();
  }

  Op BoxAssign() {
    Op op = Simple(OpKind::kBoxAssign, rng_.Chance(70) ? 1 : 0, "");
    op.other = TargetName();
    Entries(op.values);
    return op;
  }

  // Mostly what a song has; also none, negatives, and more than any machine takes.
  std::int32_t TrackCount() {
    const int r = rng_.Below(100);
    if (r < 50) return rng_.Range(1, 16);
    if (r < 75) return rng_.Range(1, 128);
    if (r < 85) return rng_.Pick(std::vector<std::int32_t>{0, -1, kMin, 129, 256, 1000, kMax});
    return rng_.Range(kMin, kMax);
  }

  Op Add() {
    Op op;
    op.kind = OpKind::kAdd;
    op.machine = Sequencer();
    op.a = rng_.Chance(50) ? rng_.Below(4) : 0;
    op.b = rng_.Chance(25) ? 0 : rng_.Chance(60) ? rng_.Range(1, 16) : rng_.Range(1, 128);
    // Now and then the host fails to tell the machine its own record.
    op.d = rng_.Chance(95) ? 0 : rng_.Range(1, 2);
    const int r = rng_.Below(100);
    if (r < 10) {
      op.c = 1;
    } else if (r < 65) {
      op.bytes = WellFormed();
    } else if (r < 80) {
      op.bytes = Damaged(WellFormed());
    } else if (r < 90) {
      op.bytes = RandomBytes(rng_.Range(0, 48));
    } else {
      op.bytes = WellFormed();
      op.bytes.resize(static_cast<std::size_t>(rng_.Below(static_cast<int>(op.bytes.size()))));
    }
    return op;
  }

  // Saved data for the targets of a song like this one, with now and then an index, a kind or a
  // name that no machine has.
  std::vector<std::uint8_t> WellFormed() {
    auto target = [&] {
      if (rng_.Chance(10)) return tessary::SavedTarget{};
      std::string name = TargetName();
      static const std::vector<std::int32_t> oddIndexes{-1,  255,     256,  299,
                                                        300, 1 << 24, kMax, kMin};
      static const std::vector<std::int32_t> oddKinds{0, 3, 64, 66, -1, 0x4100, kMax};
      const std::int32_t kind =
          rng_.Chance(85) ? rng_.Pick(std::vector<std::int32_t>{1, 2, 65}) : rng_.Pick(oddKinds);
      const std::int32_t index = rng_.Chance(85) ? IndexOn(name, kind) : rng_.Pick(oddIndexes);
      return tessary::SavedTarget::To(std::move(name), kind, index);
    };
    const tessary::SavedTarget note = target();
    return tessary::EncodeTargets(note, target());
  }

  std::vector<std::uint8_t> Damaged(std::vector<std::uint8_t> bytes) {
    for (int n = rng_.Range(1, 3); n > 0; --n) {
      const int at = rng_.Below(static_cast<int>(bytes.size()) + 1);
      switch (rng_.Below(4)) {
        case 0:
          if (!bytes.empty())
            bytes[static_cast<std::size_t>(at) % bytes.size()] =
                static_cast<std::uint8_t>(rng_.Next());
          break;
        case 1:
          bytes.insert(bytes.begin() + at, static_cast<std::uint8_t>(rng_.Next()));
          break;
        case 2:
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
    if (!bytes.empty() && rng_.Chance(50)) bytes[0] = 1;
    return bytes;
  }

  // An index that the machine of that name has for the kind, where the name is one of the song's.
  std::int32_t IndexOn(const std::string& name, std::int32_t kind) {
    const MachineDesc* d = nullptr;
    std::size_t count = 4;
    for (const std::string& s : SequencerNames())
      if (s == name) d = &desc_;
    for (const TargetPreset& p : TargetPresets())
      if (p.name == name) {
        count = kind == 1   ? p.spec.globals.size()
                : kind == 2 ? p.spec.tracks.size()
                            : p.spec.attributes.size();
        d = nullptr;
      }
    if (name == ProbePreset().name) count = kind == 1 ? 1 : kind == 2 ? 2 : 0;
    if (d != nullptr)
      count = kind == 1 ? d->globals.size() : kind == 2 ? d->tracks.size() : d->attributes.size();
    return rng_.Range(0, count > 0 ? static_cast<std::int64_t>(count) - 1 : 3);
  }

  // A machine to play into: often one of this library (which may be the machine itself, so that
  // machines of this kind meet each other), else a built-in, a missing or an odd name.
  std::string TargetName() {
    const int r = rng_.Below(100);
    if (r < 35) return rng_.Pick(SequencerNames());
    if (r < 85) {
      const std::string& name = rng_.Pick(names_);
      for (const std::string& t : targets_)
        if (t == name) named_.push_back(name);
      return name;
    }
    if (r < 92) return rng_.Pick(std::vector<std::string>{"Missing", ""});
    return RandomName();
  }

  std::string RandomName() {
    std::string name;
    for (int n = rng_.Chance(80) ? rng_.Range(1, 20) : rng_.Range(100, 300); n > 0; --n)
      name += static_cast<char>(rng_.Range(1, 255));
    return name;
  }

  Op Tick() {
    Op op;
    op.kind = OpKind::kTick;
    op.machine = Sequencer();
    op.a = SamplesPerTick();
    op.b = static_cast<std::int32_t>(desc_.globals.size());
    op.c = static_cast<std::int32_t>(desc_.tracks.size());
    for (const ParamDesc& p : desc_.globals) op.values.push_back(Value(p));
    const int maxRows = desc_.trackMax > 0 ? desc_.trackMax : 0;
    const int rows = rng_.Chance(50)   ? rng_.Range(0, 4)
                     : rng_.Chance(60) ? rng_.Range(0, 16)
                                       : rng_.Range(0, maxRows);
    for (int row = 0; row < rows && row < maxRows; ++row)
      for (const ParamDesc& p : desc_.tracks) op.values.push_back(Value(p));
    return op;
  }

  // Mostly a tempo a song has; also none at all, a few samples, and more than any song has.
  std::int32_t SamplesPerTick() {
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
      if (p.type == kSwitch) return rng_.Below(2);
      return rng_.Range(p.lowest, p.highest);
    }
    return rng_.Range(0, p.type == kWord ? 0xFFFF : 0xFF);
  }

  Op Work() {
    Op op;
    op.kind = OpKind::kWork;
    op.machine = Sequencer();
    op.a = Block();
    return op;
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
    if (rng_.Chance(94)) return usual;
    return rng_.Chance(50) ? rng_.Pick(odd) : rng_.Range(kMin, kMax);
  }
  Op Midi() {
    Op op;
    op.kind = OpKind::kMidi;
    op.machine = Sequencer();
    op.a = MidiField(rng_.Chance(60) ? 0 : rng_.Range(0, 15));
    op.b = MidiField(rng_.Range(0, 127));
    op.c = MidiField(rng_.Chance(40) ? 0 : rng_.Range(1, 127));
    return op;
  }

  Op Channel() {
    Op op = Simple(OpKind::kChannel, 0);
    const int r = rng_.Below(100);
    op.a = r < 60   ? 1
           : r < 80 ? 0
           : r < 95 ? rng_.Range(2, 16)
                    : rng_.Pick(std::vector<std::int32_t>{-1, 17, kMax});
    return op;
  }

  Op Text() {
    Op op = Simple(OpKind::kText, 0);
    const int count = desc_.ParamCount();
    // Track parameters often: their texts may be borrowed from the target.
    const int tracks = static_cast<int>(desc_.tracks.size());
    op.a = rng_.Chance(50) && tracks > 0 ? rng_.Range(count - tracks, count - 1)
                                         : rng_.Range(-2, count + 1);
    if (op.a >= 0 && op.a < count && rng_.Chance(50))
      op.b = Value(desc_.Param(op.a));
    else
      op.b = static_cast<std::int32_t>(rng_.Next());
    return op;
  }

  Op Command() {
    static const std::vector<std::int32_t> indexes{0, 1, 1, 2, -1, 1000};
    return Simple(OpKind::kCommand, rng_.Pick(indexes));
  }

  // Entries of any kind, the attributes too (the dialog offers none of them), and indexes beyond
  // what most machines have.
  Op Assign() {
    Op op = Simple(OpKind::kAssign, 0);
    op.other = TargetName();
    Entries(op.values);
    op.c = rng_.Chance(85) ? 1 : 0;
    return op;
  }
  void Entries(std::vector<std::int32_t>& values) {
    for (int list = 0; list < 2; ++list) {
      values.push_back(rng_.Chance(10) ? 0
                                       : rng_.Pick(std::vector<std::int32_t>{'G', 'T', 'T', 'A'}));
      values.push_back(rng_.Chance(85) ? rng_.Range(0, 3) : rng_.Range(0, 300));
    }
  }

  // A target (never Probe, which shows at the end that the song still plays) that calls back into
  // the machine playing into it: mostly from its tick, with any of the machine's host calls.
  Op CallBack() {
    Op op;
    op.kind = OpKind::kCallback;
    op.machine = Named();
    const int r = rng_.Below(100);
    op.a = r < 60 ? 0 : r < 80 ? 1 : 2;
    op.b = rng_.Below(9);
    op.c = rng_.Range(1, 4);
    using A = Callback::Action;
    switch (static_cast<A>(op.b)) {
      case A::kWork:
        op.values = {Block() % 8193, 0, 0};
        break;
      case A::kTick:
        op.values = {rng_.Chance(70) ? rng_.Range(0, 16) : 255, 0, 0};
        break;
      case A::kMidi:
        op.values = {MidiField(0), MidiField(rng_.Range(0, 127)), MidiField(rng_.Range(0, 127))};
        break;
      case A::kTracks:
        op.values = {TrackCount(), 0, 0};
        break;
      case A::kText:
        op.values = {rng_.Range(-1, desc_.ParamCount()), static_cast<std::int32_t>(rng_.Next()), 0};
        break;
      case A::kAssign:
        op.values = {rng_.Chance(80) ? 1 : 0, 0, 0};
        op.other = TargetName();
        Entries(op.values);
        break;
      default:
        op.values = {0, 0, 0};
        break;
    }
    return op;
  }

  Op Replace() {
    Op op;
    op.kind = OpKind::kReplace;
    op.machine = Named();
    op.a = rng_.Range(1, 999);
    return op;
  }

  // Trigger values in quick succession, with short work blocks in between.
  Op Storm() {
    Op op = Simple(OpKind::kStorm, SamplesPerTick());
    for (int n = rng_.Range(4, 40); n > 0; --n) {
      op.values.push_back(rng_.Chance(70) ? rng_.Range(0, 255) : 255);
      op.values.push_back(rng_.Range(1, 64));
    }
    return op;
  }

  Op Remove() {
    Op op;
    op.kind = OpKind::kRemove;
    op.machine = rng_.Chance(50) ? Sequencer() : rng_.Pick(targets_);
    op.a = rng_.Chance(50) ? 1 : 0;
    return op;
  }

  Op Rename() {
    Op op;
    op.kind = OpKind::kRename;
    op.machine = rng_.Chance(30) ? Sequencer() : rng_.Pick(targets_);
    op.other = rng_.Chance(60) ? rng_.Pick(names_) : "Renamed" + std::to_string(rng_.Below(4));
    if (op.other == ProbePreset().name) op.other = "Missing";
    return op;
  }

  Op AddTarget() {
    Op op;
    op.kind = OpKind::kAddTarget;
    op.a = rng_.Below(static_cast<int>(TargetPresets().size()));
    op.machine = rng_.Chance(60)
                     ? TargetPresets()[static_cast<std::size_t>(op.a)].name
                     : rng_.Pick(std::vector<std::string>{"Missing", "Renamed0", "Seq3"});
    return op;
  }

  Op NullName() {
    Op op;
    op.kind = OpKind::kNullName;
    op.machine = rng_.Chance(70) ? rng_.Pick(targets_) : Sequencer();
    op.a = rng_.Chance(50) ? 1 : 0;
    return op;
  }

 private:
  Op Simple(OpKind kind, std::int32_t a) { return Simple(kind, a, Sequencer()); }
  Op Simple(OpKind kind, std::int32_t a, const std::string& machine) {
    Op op;
    op.kind = kind;
    op.machine = machine;
    op.a = a;
    return op;
  }
  // Most operations go to the first two, so that they meet a machine with a history.
  const std::string& Sequencer() {
    const auto& s = SequencerNames();
    return s[static_cast<std::size_t>(rng_.Chance(80) ? rng_.Below(2)
                                                      : rng_.Below(static_cast<int>(s.size())))];
  }

  // Mostly a target that saved data or a dialog has named lately, so that the machine plays into
  // it.
  std::string Named() {
    if (named_.empty() || rng_.Chance(25)) return rng_.Pick(targets_);
    return named_[named_.size() - 1 -
                  static_cast<std::size_t>(
                      rng_.Below(std::min<int>(8, static_cast<int>(named_.size()))))];
  }

  Rng rng_;
  const MachineDesc& desc_;
  std::vector<std::string> named_;    // presets named as targets, in order
  std::vector<std::string> targets_;  // the presets' names
  std::vector<std::string> names_;    // every name a song of the battery may hold, and some more
};

}  // namespace

std::vector<Op> GenerateOps(std::uint32_t seed, int count, const MachineDesc& desc) {
  Generator g(seed, desc);
  std::vector<Op> ops;
  // Two machines first, so that a short sequence has something to play.
  for (int i = 0; i < 2 && i < count; ++i) {
    Op add = g.Add();
    add.machine = SequencerNames()[static_cast<std::size_t>(i)];
    ops.push_back(add);
  }
  while (static_cast<int>(ops.size()) < count) ops.push_back(g.Next());
  return ops;
}

std::vector<Op> SimplerForms(const Op& op) {
  std::vector<Op> out;
  if (op.kind == OpKind::kAdd && op.c != 1) {
    Op fresh = op;
    fresh.c = 1;
    fresh.bytes.clear();
    out.push_back(std::move(fresh));
    return out;
  }
  std::size_t keep = 0, unit = 0, size = op.values.size();
  if (op.kind == OpKind::kTick) {
    keep = static_cast<std::size_t>(op.b);
    unit = static_cast<std::size_t>(op.c > 0 ? op.c : 1);
  } else if (op.kind == OpKind::kStorm) {
    unit = 2;
  } else {
    return out;
  }
  // Rows (or pairs) from none up to all but one: dropped from the end.
  const std::size_t units = size > keep ? (size - keep) / unit : 0;
  for (std::size_t n = 0; n < units; n = n == 0 ? 1 : n * 2) {
    Op smaller = op;
    smaller.values.resize(keep + n * unit);
    out.push_back(std::move(smaller));
  }
  return out;
}

namespace {

// The dialog's choices of an assign: the machine, and entries as kind letter and index from `at`.
std::string Choices(const Op& op, std::size_t at) {
  auto entry = [&](std::size_t i) {
    if (op.values.size() < i + 2 || op.values[i] == 0) return std::string("none");
    return "\"" + tessary::EntryStart(static_cast<char>(op.values[i]), op.values[i + 1]) + "\"";
  };
  return "machine " + Quote(op.other) + ", note " + entry(at) + ", velocity " + entry(at + 2);
}

std::string FormatCallback(const Op& op) {
  static const char* const triggers[] = {"ProcessTick", "ApplyAttributes", "TextForValue"};
  const auto v = [&](std::size_t i) {
    return std::to_string(i < op.values.size() ? op.values[i] : 0);
  };
  std::string s = "target " + Quote(op.machine) + " calls back from its " +
                  (op.a >= 0 && op.a < 3 ? triggers[op.a] : "?") + " (" + std::to_string(op.c) +
                  " times): ";
  using A = Callback::Action;
  switch (static_cast<A>(op.b)) {
    case A::kWork:
      return s + "work " + v(0) + " samples";
    case A::kTick:
      return s + "tick with Trigger " + v(0);
    case A::kMidi:
      return s + "midi channel " + v(0) + " note " + v(1) + " velocity " + v(2);
    case A::kTracks:
      return s + "tracks " + v(0);
    case A::kStop:
      return s + "stop";
    case A::kSave:
      return s + "save";
    case A::kText:
      return s + "text parameter " + v(0) + " value " + v(1);
    case A::kAssign:
      return s + "assign dialog, " + Choices(op, 3) + (v(0) != "0" ? ", OK" : ", Cancel");
    case A::kAbout:
      return s + "command 1";
  }
  return s + "?";
}

}  // namespace

std::string FormatOp(const Op& op) {
  const std::string m = Quote(op.machine);
  switch (op.kind) {
    case OpKind::kAdd: {
      std::string s = "add " + m;
      s += op.c == 1 ? " as a new machine"
                     : " with saved data [" + tessary::SavedDataText(op.bytes) + "]";
      if (op.c != 1 && op.a == 1) s += " (reads past the end leave the destination alone)";
      if (op.c != 1 && op.a == 2) s += " (reads past the end give 0xFF)";
      if (op.c != 1 && op.a == 3) s += " (reads past the end give 0xCD)";
      if (op.b > 0) s += ", " + std::to_string(op.b) + (op.b == 1 ? " track" : " tracks");
      if (op.d == 1) s += ", CurrentMachine answering null";
      if (op.d == 2) s += ", CurrentMachine answering a record without its pointer";
      return s;
    }
    case OpKind::kAddTarget:
      return "add the built-in " + Quote(TargetPresets()[static_cast<std::size_t>(op.a)].name) +
             " as " + m;
    case OpKind::kRemove:
      return "remove " + m + (op.a == 1 ? " and clean up after it" : "");
    case OpKind::kRename:
      return "rename " + m + " to " + Quote(op.other);
    case OpKind::kNullName:
      return std::string(op.a ? "answer null for the name of " : "answer the name of ") + m;
    case OpKind::kTracks:
      return "tracks " + m + " " + std::to_string(op.a);
    case OpKind::kTick: {
      const std::size_t g = static_cast<std::size_t>(op.b),
                        t = static_cast<std::size_t>(op.c > 0 ? op.c : 1);
      std::string s = "tick " + m + " at " + std::to_string(op.a) + " samples a tick: globals " +
                      Values(op.values, 0, g);
      if (op.values.size() > g) s += "; rows";
      for (std::size_t at = g; at < op.values.size(); at += t)
        s += (at > g ? ", " : " ") + Values(op.values, at, t);
      return s;
    }
    case OpKind::kWork:
      return "work " + m + " " + std::to_string(op.a) + " samples";
    case OpKind::kMidi:
      return "midi " + m + " channel " + std::to_string(op.a) + " note " + std::to_string(op.b) +
             " velocity " + std::to_string(op.c);
    case OpKind::kChannel:
      return "attribute 0 of " + m + " = " + std::to_string(op.a);
    case OpKind::kStop:
      return "stop " + m;
    case OpKind::kText:
      return "text " + m + " parameter " + std::to_string(op.a) + " value " + std::to_string(op.b);
    case OpKind::kCommand:
      return "command " + m + " " + std::to_string(op.a);
    case OpKind::kAssign:
      return "assign dialog of " + m + ": " + Choices(op, 0) + (op.c ? ", OK" : ", Cancel");
    case OpKind::kCallback:
      return FormatCallback(op);
    case OpKind::kReplace:
      return "replace the description of " + m + " (generation " + std::to_string(op.a) +
             ") and free the old one";
    case OpKind::kSaveLoad:
      return "save " + m + " and load the bytes into a new machine";
    case OpKind::kRounding:
      return std::string("from now on the audio thread rounds ") +
             RoundingName(kRoundings[((op.a % 4) + 4) % 4]);
    case OpKind::kAskers:
      return op.a == 1 ? "from now on two more threads ask texts and saves during every call"
                       : "no more threads ask";
    case OpKind::kBoxAssign:
      return op.a == 1 ? "from now on the user answers a could-not-be-found box in the box: "
                         "assign dialog, " +
                             Choices(op, 0) + ", OK"
                       : "the user answers boxes no more";
    case OpKind::kStorm: {
      std::string s = "trigger storm on " + m + " at " + std::to_string(op.a) + " samples a tick:";
      for (std::size_t i = 0; i + 1 < op.values.size(); i += 2)
        s += " " + std::to_string(op.values[i]) + "/" + std::to_string(op.values[i + 1]);
      return s;
    }
  }
  return "?";
}

}  // namespace khost::validate
