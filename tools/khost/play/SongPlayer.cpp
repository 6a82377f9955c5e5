#include "play/SongPlayer.h"

#include <algorithm>
#include <map>
#include <set>

#include "host/Hex.h"
#include "khost/NoteBytes.h"
#include "khost/Song.h"
#include "play/AssignStep.h"
#include "tessary/SavedTargets.h"
#include "tessary/StepFollower.h"

namespace khost {
namespace {

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  HexStyle style;
  style.none = "(none)";
  return HexBytes(bytes, style);
}

std::string BaseName(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Saved data in which at least one target names a machine, to be looked up by that name.
bool NamesATarget(const std::optional<std::vector<std::uint8_t>>& saved) {
  tessary::SavedTarget note, velocity;
  return saved && tessary::DecodeTargets(*saved, note, velocity) &&
         (note.assigned || velocity.assigned);
}

std::string PlaybackText(const tessary::PlaybackChange& c) {
  using Kind = tessary::PlaybackChange::Kind;
  using Why = tessary::PlaybackChange::Why;
  const std::string step = Decimal(c.step);
  switch (c.why) {
    case Why::kTrigger:
      return std::string(c.kind == Kind::kRestarts ? "playback starts again" : "playback starts") +
             " at step " + step + " (Trigger " + step + ")";
    case Why::kFirstNote:
      return "playback starts at step " + step + " (no Trigger: the first track with a note)";
    case Why::kMidiNote:
      return "playback starts at step " + step + " (a MIDI key took it)";
    case Why::kEndOfCycle:
      return "playback stops: the cycle is over and Loop is off";
    case Why::kEveryStepOff:
      return "playback stops: every step of the cycle is off (Skip)";
    case Why::kTriggerBeyond:
      return "playback stops: Trigger " + step + " is at or beyond the track count";
    case Why::kLastKeyReleased:
      return "playback stops: the last key is released and no step holds a note";
  }
  return "";
}

TimelineEntry::Playback PlaybackOf(tessary::PlaybackChange::Kind kind) {
  using Kind = tessary::PlaybackChange::Kind;
  return kind == Kind::kStops      ? TimelineEntry::Playback::kStops
         : kind == Kind::kRestarts ? TimelineEntry::Playback::kStartsAgain
                                   : TimelineEntry::Playback::kStarts;
}

class Player {
 public:
  Player(const SongFile& file, Timeline& timeline)
      : file_(file), timeline_(timeline), song_(file.samplesPerTick) {
    CTimingInfo& timing = song_.Timing();
    timing.sampleRate = file.sampleRate;
    timing.beatsPerMinute = file.beatsPerMinute;
    timing.ticksPerBeat = file.ticksPerBeat;
    timing.ticksPerSecond = static_cast<float>(file.sampleRate) / file.samplesPerTick;
  }

  bool Run(std::string& error) {
    timeline_.song = BaseName(file_.name);
    timeline_.comment = file_.comment;
    timeline_.sampleRate = file_.sampleRate;
    timeline_.beatsPerMinute = file_.beatsPerMinute;
    timeline_.ticksPerBeat = file_.ticksPerBeat;
    timeline_.samplesPerTick = file_.samplesPerTick;
    timeline_.blockSize = file_.blockSize;
    timeline_.ticks = file_.ticks;
    if (!SetUp(error)) return false;
    std::size_t next = 0;
    std::int64_t tickStart = 0;
    for (tick_ = 0; tick_ < file_.ticks; ++tick_) {
      sample_ = tickStart;
      for (; next < file_.events.size() && file_.events[next].tick == tick_; ++next)
        Event(file_.events[next]);
      for (std::size_t i = 0; i < machines_.size(); ++i) Tick(i);
      // The tick lasts as long as the host's samples a tick say when it is ticked.
      const int samplesPerTick = song_.Timing().samplesPerTick;
      for (int done = 0; done < samplesPerTick;) {
        const int n = std::min(file_.blockSize, samplesPerTick - done);
        sample_ = tickStart + done;
        for (std::size_t i = 0; i < machines_.size(); ++i) {
          Machine& m = *machines_[i];
          if (m.IsBuiltin()) continue;
          m.Work(n);
          inWork_ = true;
          Followed(i, Collect(m), [&](tessary::StepFollower& f) { return f.Work(n); });
          inWork_ = false;
        }
        done += n;
      }
      tickStart += samplesPerTick;
    }
    sample_ = tickStart;
    tick_ = file_.ticks;
    Finish();
    return true;
  }

 private:
  bool SetUp(std::string& error) {
    for (const SongMachine& sm : file_.machines) {
      Machine* m = nullptr;
      if (sm.builtin) {
        m = song_.AddBuiltin(*sm.builtin, sm.name);
        if (m && sm.tracks > 0) m->SetTrackCount(sm.tracks);
      } else {
        MachineOptions options;
        if (sm.savedData) options.savedData = KitImplementation::Framed(*sm.savedData);
        options.tracks = sm.tracks;
        m = song_.AddMachine(sm.library, sm.name, options);
      }
      if (!m) {
        error = file_.name + ": " + sm.name + ": the library created no machine";
        return false;
      }
      machines_.push_back(m);
      followers_.push_back(sm.builtin ? std::nullopt : tessary::StepFollower::For(m->Desc()));
      if (auto& f = followers_.back()) {
        if (sm.tracks > 0) f->SetTrackCount(sm.tracks);
        if (NamesATarget(sm.savedData)) f->LoadedSavedTargets();
      }
      Collect(*m);
    }
    for (std::size_t i = 0; i < machines_.size(); ++i)
      for (const auto& [index, value] : file_.machines[i].attributes) SetAttribute(i, index, value);
    return true;
  }

  TimelineEntry Entry(const Machine& m, std::string from) const {
    TimelineEntry e;
    e.sample = sample_;
    e.tick = tick_;
    e.machine = m.Name();
    e.from = std::move(from);
    return e;
  }

  void Happened(const Machine& m, std::string from, std::string text) {
    TimelineEntry e = Entry(m, std::move(from));
    e.kind = TimelineEntry::Kind::kEvent;
    e.text = std::move(text);
    timeline_.entries.push_back(std::move(e));
  }

  // One value the host wrote into a library machine; the text is the machine's own, asked for
  // right after the call that took the value.
  void HostValue(Machine& m, const ParamDesc& p, int position, int track, std::int32_t value,
                 bool attribute) {
    TimelineEntry e = Entry(m, "host");
    e.call = ++calls_;
    e.parameter = p.label;
    e.track = track;
    e.attribute = attribute;
    e.type = p.type;
    e.lowest = p.lowest;
    e.highest = p.highest;
    e.value = value;
    if (!attribute) {
      const char* text = m.TextForValue(position, value);
      e.hasText = text != nullptr;
      if (text) e.text = text;
    }
    timeline_.entries.push_back(std::move(e));
  }

  void SetAttribute(std::size_t i, int index, std::int32_t value) {
    Machine& m = *machines_[i];
    m.SetAttribute(index, value);
    if (followers_[i]) followers_[i]->SetAttribute(index, value);
    const AttrDesc& a = m.Desc().attributes.at(index);
    if (!m.IsBuiltin()) {
      ParamDesc p;
      p.label = a.label;
      p.lowest = a.lowest;
      p.highest = a.highest;
      HostValue(m, p, -1, -1, value, true);
    }
    Collect(m);
  }

  void Event(const SongEvent& e) {
    if (e.kind == SongEvent::Kind::kTempo) return Tempo(e);
    Machine& m = *machines_[e.machine];
    switch (e.kind) {
      case SongEvent::Kind::kMidi: {
        Happened(m, "midi",
                 std::string(e.velocity ? "note on " : "note off ") + Decimal(e.note) + " (" +
                     NoteName(NoteByteOfKey(e.note)) + "), velocity " + Decimal(e.velocity) +
                     ", channel " + Decimal(e.channel));
        m.MidiNote(e.channel, e.note, e.velocity);
        Followed(e.machine, Collect(m), [&](tessary::StepFollower& f) {
          return f.MidiNote(e.channel, e.note, e.velocity, song_.Timing().samplesPerTick);
        });
        break;
      }
      case SongEvent::Kind::kAttribute:
        SetAttribute(e.machine, e.index, e.value);
        break;
      case SongEvent::Kind::kTracks:
        Happened(m, "host", "track count " + Decimal(e.value));
        m.SetTrackCount(e.value);
        if (followers_[e.machine]) followers_[e.machine]->SetTrackCount(e.value);
        Collect(m);
        break;
      case SongEvent::Kind::kAssign: {
        const AssignOutcome outcome =
            RunAssignStep(m, *file_.machines[e.machine].library, e.assign);
        Happened(m, "user", DescribeAssignStep(e.assign, outcome));
        if (followers_[e.machine] && outcome.shown && e.assign.button == AssignChoice::Button::kOk)
          followers_[e.machine]->TargetsAssigned();
        Collect(m);
        break;
      }
      case SongEvent::Kind::kSave: {
        std::vector<std::uint8_t> saved = m.SaveMachineData();
        Happened(m, "host", "saved data " + Hex(saved));
        timeline_.entries.back().savedData = std::move(saved);
        Collect(m);
        break;
      }
      case SongEvent::Kind::kTempo:
        break;
    }
  }

  // The host's new samples a tick, which every machine reads at this tick's ProcessTick.
  void Tempo(const SongEvent& e) {
    CTimingInfo& timing = song_.Timing();
    timing.samplesPerTick = e.value;
    timing.beatsPerMinute = e.beatsPerMinute;
    timing.ticksPerSecond = static_cast<float>(timing.sampleRate) / e.value;
    timeline_.tempoChanges.push_back({tick_, e.value, e.beatsPerMinute});
    TimelineEntry entry;
    entry.kind = TimelineEntry::Kind::kEvent;
    entry.sample = sample_;
    entry.tick = tick_;
    entry.from = "host";
    entry.text = "tempo " +
                 (e.beatsPerMinute > 0 ? Decimal(e.beatsPerMinute) + " BPM, " : std::string()) +
                 Decimal(e.value) + " samples a tick";
    timeline_.entries.push_back(std::move(entry));
  }

  void Tick(std::size_t i) {
    Machine& m = *machines_[i];
    const SongMachine& sm = file_.machines[i];
    ValueFrame frame = m.Frame();
    const SongRow* row = nullptr;
    for (const SongRow& r : sm.rows) row = r.tick == tick_ ? &r : row;
    if (row)
      for (const SongValue& v : row->values) {
        if (v.track < 0)
          frame.Global(v.index, v.value);
        else
          frame.Track(v.track, v.index, v.value);
      }
    m.Tick(frame);
    if (row && !m.IsBuiltin()) {
      const int globals = static_cast<int>(m.Desc().globals.size());
      for (const SongValue& v : row->values) {
        const bool global = v.track < 0;
        const ParamDesc& p = global ? m.Desc().globals[v.index] : m.Desc().tracks[v.index];
        HostValue(m, p, global ? v.index : globals + v.index, v.track, v.value, false);
      }
    }
    Followed(i, Collect(m), [&](tessary::StepFollower& f) {
      return f.Tick(frame, song_.Timing().samplesPerTick);
    });
  }

  // The entries that the last call into a machine led to, and the steps of that machine they
  // came in, numbered from 0 within the call.
  struct Collected {
    std::size_t first = 0;
    int steps = 0;
  };

  // What the last call into `called` led to: the message boxes it raised, then every call that
  // reached a built-in machine, each with the values its blocks held.
  Collected Collect(Machine& called) {
    Collected collected{timeline_.entries.size(), 0};
    for (const MessageBoxRecord& box : song_.TakeMessageBoxes())
      Happened(called, "-", FormatMessageBox(box));
    const std::string from = called.IsBuiltin() ? "host" : called.Name();
    // A step happens inside one work or MIDI call: a new call starts afresh.
    steps_ = Steps{};
    // Asking for texts below adds events of its own, which this loop passes over.
    while (eventsSeen_ < song_.Events().size()) {
      const Song::Event event = song_.Events()[eventsSeen_++];
      if (event.kind == BuiltinMachine::CallKind::kTextForValue) continue;
      Machine& target = *song_.Find(event.machine);
      const BuiltinMachine& b = *target.Builtin();
      const bool tick = event.kind == BuiltinMachine::CallKind::kProcessTick;
      std::size_t& taken = tick ? ticksTaken_[&target] : appliesTaken_[&target];
      const BlockSnapshot snapshot = tick ? b.Ticks().at(taken) : b.AttributeApplies().at(taken);
      ++taken;
      const int step = from == "host" ? -1 : StepOf(target);
      const int call = ++calls_;
      if (tick)
        Received(target, from, step, call, snapshot);
      else
        ReceivedAttributes(target, from, step, call, snapshot);
    }
    Forget();
    collected.steps = steps_.count + 1;
    return collected;
  }

  // The steps that the last call into library machine i made, as its step follower (`follow`
  // makes the same call into it) accounts for them: each step seen gets its number, and the
  // account's changes of playback and its steps that went nowhere get lines of their own.
  template <typename Follow>
  void Followed(std::size_t i, const Collected& seen, Follow follow) {
    std::optional<tessary::StepFollower>& follower = followers_[i];
    const tessary::FollowedCall call = follower ? follow(*follower) : tessary::FollowedCall{};
    const Machine& m = *machines_[i];
    const bool agree = follower && seen.steps == static_cast<int>(call.steps.size());
    std::vector<TimelineEntry>& es = timeline_.entries;
    std::size_t firstStep = es.size();
    for (std::size_t k = seen.first; k < es.size(); ++k) {
      if (es[k].step < 0 || es[k].from != m.Name()) continue;
      firstStep = std::min(firstStep, k);
      es[k].step = agree ? call.steps[es[k].step] : kUnknownStep;
    }

    if (call.change.kind != tessary::PlaybackChange::Kind::kNone) {
      TimelineEntry e = Entry(m, "-");
      e.kind = TimelineEntry::Kind::kPlayback;
      e.playback = PlaybackOf(call.change.kind);
      e.startStep = e.playback == TimelineEntry::Playback::kStops ? -1 : call.change.step;
      e.text = PlaybackText(call.change);
      // A start comes before the steps it plays; a stop after the steps before it.
      const std::size_t at = e.playback == TimelineEntry::Playback::kStops ? es.size() : firstStep;
      es.insert(es.begin() + static_cast<std::ptrdiff_t>(at), std::move(e));
    }
    if (seen.steps == 0 && call.intoSavedTargets) {
      // The tick that looks them up: after a work call, or an event of tick 0 (before any work),
      // the next one; after an event of a later tick, that tick's own, which follows its events.
      const int lookup = inWork_ || tick_ == 0 ? tick_ + 1 : tick_;
      for (int step : call.steps)
        Warn(m, step,
             "step " + Decimal(step) + " reaches no machine: the targets named in " + m.Name() +
                 "'s saved data are looked up at its first tick after its first work call (tick " +
                 Decimal(lookup) + ")");
    } else if (follower && !agree && seen.steps > 0) {
      Warn(m, -1,
           "khost's account of " + m.Name() + "'s step clock plays " +
               Decimal(static_cast<std::int64_t>(call.steps.size())) +
               " steps in this call, but khost saw " + Decimal(seen.steps) +
               " reach other machines: the step column shows ? for them");
    }
  }

  void Warn(const Machine& m, int step, std::string text) {
    TimelineEntry e = Entry(m, "-");
    e.kind = TimelineEntry::Kind::kWarning;
    e.step = step;
    e.text = std::move(text);
    timeline_.entries.push_back(std::move(e));
  }

  // The song's records of calls have been read: dropped, so that a long song does not pile them up.
  void Forget() {
    song_.ClearEvents();
    eventsSeen_ = 0;
    for (Machine* m : song_.Machines()) {
      if (m->IsBuiltin()) m->Builtin()->ClearLog();
      m->Host().ResetCounts();
    }
    ticksTaken_.clear();
    appliesTaken_.clear();
  }

  // A machine plays a step by calling each of its target machines once, and within one call of
  // the host every step calls the same machines: the first call into other machines, and then a
  // call into a machine that this step has already called, begin the next step. Numbered from 0
  // within the call.
  int StepOf(const Machine& target) {
    if (steps_.called.empty() || !steps_.called.insert(&target).second) {
      ++steps_.count;
      steps_.called = {&target};
    }
    return steps_.count;
  }

  TimelineEntry ValueEntry(Machine& target, const std::string& from, int step, int call,
                           const ParamDesc& p, int position, int track, std::int32_t value) {
    TimelineEntry e = Entry(target, from);
    e.step = step;
    e.call = call;
    e.parameter = p.label;
    e.track = track;
    e.type = p.type;
    e.lowest = p.lowest;
    e.highest = p.highest;
    e.value = value;
    const char* text = target.TextForValue(position, value);
    e.hasText = text != nullptr;
    if (text) e.text = text;
    return e;
  }

  void Received(Machine& target, const std::string& from, int step, int call,
                const BlockSnapshot& s) {
    const BuiltinMachine& b = *target.Builtin();
    const MachineDesc& d = target.Desc();
    const int globals = static_cast<int>(d.globals.size());
    for (int i = 0; i < globals; ++i) {
      const std::int32_t v = b.Global(s, i);
      if (v != d.globals[i].valueNone)
        timeline_.entries.push_back(ValueEntry(target, from, step, call, d.globals[i], i, -1, v));
    }
    for (int t = 0; t < target.Layout().trackRows; ++t)
      for (int i = 0; i < static_cast<int>(d.tracks.size()); ++i) {
        const std::int32_t v = b.Track(s, t, i);
        if (v != d.tracks[i].valueNone)
          timeline_.entries.push_back(
              ValueEntry(target, from, step, call, d.tracks[i], globals + i, t, v));
      }
  }

  // Attributes have no no-value code: every one is reported at every call.
  void ReceivedAttributes(Machine& target, const std::string& from, int step, int call,
                          const BlockSnapshot& s) {
    const MachineDesc& d = target.Desc();
    for (std::size_t i = 0; i < d.attributes.size(); ++i) {
      TimelineEntry e = Entry(target, from);
      e.step = step;
      e.call = call;
      e.parameter = d.attributes[i].label;
      e.attribute = true;
      e.lowest = d.attributes[i].lowest;
      e.highest = d.attributes[i].highest;
      e.value = s.attributes.at(i);
      timeline_.entries.push_back(std::move(e));
    }
  }

  // After the last tick: writes that strayed outside a built-in machine's blocks, and faults of the
  // machines that the host noticed.
  void Finish() {
    for (Machine* m : machines_) {
      if (!m->IsBuiltin()) continue;
      for (const GuardDamage& g : m->Builtin()->CheckGuards())
        Happened(*m, "-",
                 "written outside its " + g.block + " block: byte " + Decimal(g.offset) +
                     " of the guard " + (g.after ? "after" : "before") + " it");
    }
    for (const std::string& p : song_.Problems())
      Happened(*machines_.front(), "-", "host noticed: " + p);
  }

  struct Steps {
    int count = -1;
    std::set<const Machine*> called;
  };

  const SongFile& file_;
  Timeline& timeline_;
  Song song_;
  std::vector<Machine*> machines_;
  std::vector<std::optional<tessary::StepFollower>> followers_;  // library machines of this kind
  bool inWork_ = false;
  std::map<const Machine*, std::size_t> ticksTaken_, appliesTaken_;
  Steps steps_;  // of the call being collected
  std::size_t eventsSeen_ = 0;
  int calls_ = 0;
  int tick_ = -1;
  std::int64_t sample_ = 0;
};

}  // namespace

bool PlaySong(const SongFile& song, Timeline& timeline, std::string& error) {
  timeline = Timeline{};
  return Player(song, timeline).Run(error);
}

}  // namespace khost
