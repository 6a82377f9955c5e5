#include "validate/world/World.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "khost/Library.h"
#include "tessary/SavedTargets.h"
#include "tessary/Tessary.h"
#include "validate/Watchdog.h"

namespace khost::validate {
namespace {

constexpr int kBufferGuard = 64;
constexpr int kMaxBlock = 1 << 20;
constexpr std::size_t kTextBound = 4096;

// A value text: null, or NUL-terminated within a bound.
bool TextEnds(const char* text) {
  return text == nullptr || std::memchr(text, 0, kTextBound) != nullptr;
}

// The only boxes the machine is meant to raise, and the calls that may raise them: the
// incompatible-data box when it loads, the could-not-be-found box when a tick resolves a loaded
// target (also the tick another machine gives it from its own work or MIDI), About for its
// command; the assignment dialog for Assign, which the host cancels on Windows.
bool OwnBox(const op::Add&, const MessageBoxRecord& box) {
  return tessary::IsIncompatibleDataBox(box);
}
bool OwnBox(const op::Tick&, const MessageBoxRecord& box) { return tessary::IsNotFoundBox(box); }
bool OwnBox(const op::Storm&, const MessageBoxRecord& box) { return tessary::IsNotFoundBox(box); }
bool OwnBox(const op::Work&, const MessageBoxRecord& box) { return tessary::IsNotFoundBox(box); }
bool OwnBox(const op::Midi&, const MessageBoxRecord& box) { return tessary::IsNotFoundBox(box); }
bool OwnBox(const op::Command& o, const MessageBoxRecord& box) {
  if (o.index == tessary::kAboutCommand) return tessary::IsAboutBox(box);
  if (o.index == tessary::kAssignCommand) return tessary::IsDialogBox(box);
  return false;
}
template <typename O>
bool OwnBox(const O&, const MessageBoxRecord&) {
  return false;
}

// What a target's call back did may raise the boxes of the call it made.
bool Allowed(const Op& op, const MessageBoxRecord& box, const Reentry::Seen& back) {
  if (back.notFound && tessary::IsNotFoundBox(box)) return true;
  if (back.about && tessary::IsAboutBox(box)) return true;
  if (back.dialog && tessary::IsDialogBox(box)) return true;
  return std::visit([&](const auto& o) { return OwnBox(o, box); }, op);
}

AssignChoice Pressing(const op::Choice& c, bool ok) {
  return AssignChoice::Pressing(c.machine, EntryStart(c.note), EntryStart(c.velocity), ok);
}

bool IsProbe(const std::string& name) { return name == ProbePreset().name; }

// A name no machine of the song holds: a sequence may give any name to its own machines, the
// check's own among them.
std::string FreeName(const Song& song, const std::string& stem) {
  std::string name = stem;
  for (int i = 2; song.Find(name) != nullptr; ++i) name = stem + " " + std::to_string(i);
  return name;
}

}  // namespace

const std::vector<CheckTitle>& SequenceInvariants() {
  static const std::vector<CheckTitle> invariants{
      {"guards", "every write lands inside a target's value blocks (guard bytes untouched)"},
      {"boxes",
       "no message box but the machine's own, each from the call meant to raise it, and none "
       "after OK in the could-not-be-found box about a target that OK replaced"},
      {"allocations", "nothing is allocated while ticking, working or receiving MIDI"},
      {"buffer", "work calls leave the sample buffer alone and return false"},
      {"texts", "value texts are null or NUL-terminated"},
      {"saved",
       "saved data is two target blocks and loads back to the same bytes (names cut to 127 "
       "characters)"},
      {"dialog", "the Assign dialog opens and its texts fit their 128-byte buffers"},
      {"asked",
       "texts and saves asked on two more threads during ticks, work and MIDI are NUL-terminated "
       "and two target blocks"},
      {"reentry",
       "targets calling back (work, tick, MIDI, tracks, stop, save, texts, commands) from their "
       "tick, attributes and texts: no step plays from inside a send, nothing nests without bound"},
      {"untouched",
       "nothing is written into or ticked on a target whose description must be refused "
       "(trackMax, counts, short lists) or that was removed and cleaned up"},
      {"host", "the host sees no fault in any call (unknown records, kit misuse)"},
      {"playable", "after each sequence a fresh assignment still plays"},
  };
  return invariants;
}

// Two threads that ask a machine's texts and save it while the sequence's thread is in a tick,
// work call or MIDI note of it, and note what was wrong. Between calls they wait, out of every
// machine, so that the song may change.
class World::Askers {
 public:
  explicit Askers(int params) : params_(params) {
    for (std::thread& t : threads_) t = std::thread([this] { Run(); });
  }
  ~Askers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // Asks `m` until the call returns; then what was wrong.
  template <typename F>
  void During(Machine& m, F call, std::vector<std::string>& wrong) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      asked_ = &m;
    }
    wake_.notify_all();
    call();
    std::unique_lock<std::mutex> lock(mutex_);
    asked_ = nullptr;
    idle_.wait(lock, [this] { return inside_ == 0; });
    if (unterminated_) wrong.push_back("a text asked on another thread had no NUL in 4096 bytes");
    if (!badSave_.empty()) wrong.push_back(badSave_);
    unterminated_ = false;
    badSave_.clear();
  }

 private:
  void Run() {
    for (int n = 0;; ++n) {
      Machine* m;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stop_ || asked_ != nullptr; });
        if (stop_) return;
        m = asked_;
        ++inside_;
      }
      const int position = n % (params_ + 2) - 1;
      const bool ends = TextEnds(m->Calls().TextForValue(position, n * 7 % 300));
      std::string bad;
      if (n % 4 == 0) {
        OutputStream out;
        m->Calls().Save(out.Raw());
        const std::vector<std::uint8_t>& bytes = out.Bytes();
        tessary::SavedTarget note, velocity;
        if (bytes.empty() || bytes[0] != KitImplementation::kDataVersion ||
            !tessary::DecodeTargets({bytes.begin() + 1, bytes.end()}, note, velocity))
          bad = "saved on another thread [" + tessary::SavedDataText(bytes) +
                "], not the kit's byte and two target blocks";
      }
      std::lock_guard<std::mutex> lock(mutex_);
      unterminated_ |= !ends;
      if (badSave_.empty()) badSave_ = bad;
      if (--inside_ == 0) idle_.notify_all();
    }
  }

  const int params_;
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  Machine* asked_ = nullptr;
  int inside_ = 0;
  bool stop_ = false;
  bool unterminated_ = false;
  std::string badSave_;
  std::thread threads_[2];
};

struct World::Effects {
  long allocations = 0;
  bool bufferTouched = false;
  bool workReturnedTrue = false;
  bool textUnterminated = false;
  std::vector<std::string> saved;   // what was wrong with a save
  std::vector<std::string> dialog;  // what was wrong with the dialog
  std::vector<std::string> asked;   // what was wrong with texts and saves of other threads
  std::vector<MessageBoxRecord> boxes;
  // The machines whose box the user answered in this call, with the names their targets hold
  // after that OK: a later box of theirs about any other name would be about a target the user
  // replaced.
  std::vector<std::pair<std::string, std::vector<std::string>>> answered;
  std::string afterAnswer;         // the first such box
  std::size_t problemsBefore = 0;  // the host's problems before the operation
};

World::World(const ValidateSubject& subject)
    : subject_(subject),
      dialog_(DialogAvailable(subject)),
      reentry_(subject, targets_),
      buffer_(2 * kBufferGuard, Machine::kWorkMarker) {
  for (const TargetPreset& p : TargetPresets()) targets_.Add(song_, p);
  targets_.Add(song_, ProbePreset());
  const MachineDesc& desc = subject_.library->Description();
  triggerIndex_ = tessary::FindStepParameters(desc).trigger;
}

World::~World() = default;

Machine* World::Sequencer(const std::string& name) const {
  Machine* m = song_.Find(name);
  return m != nullptr && !m->IsBuiltin() ? m : nullptr;
}

// In the rounding mode of the sequence, while the askers (if any) ask the machine.
template <typename F>
void World::Counted(Machine& m, Effects& effects, F call) {
  auto counted = [&] {
    RoundingScope rounding(rounding_);
    effects.allocations += reentry_.Counted(call);
  };
  if (askers_)
    askers_->During(m, counted, effects.asked);
  else
    counted();
}

void World::FillFrame(ValueFrame& frame, const std::vector<std::int32_t>& values) const {
  const MachineDesc& desc = subject_.library->Description();
  const std::size_t g = desc.globals.size();
  const std::size_t t = desc.tracks.size();
  for (std::size_t i = 0; i < g && i < values.size(); ++i)
    frame.Global(static_cast<int>(i), values[i]);
  for (std::size_t i = g; t > 0 && i < values.size(); ++i) {
    const int row = static_cast<int>((i - g) / t);
    if (row >= desc.trackMax) break;
    frame.Track(row, static_cast<int>((i - g) % t), values[i]);
  }
}

// Straight through the machine's work position, with a buffer of the battery's own: the machine
// renders nothing, so every sample of it and its margins keeps the marker.
// Blocks of none or a negative count are passed as they are.
bool World::Work(Machine& m, int samples, Effects& effects) {
  const int n = std::min(samples, kMaxBlock);
  // Grown to the longest block so far before the call, never inside it.
  const std::size_t size = 2 * kBufferGuard + static_cast<std::size_t>(std::max(n, 0));
  if (buffer_.size() < size) buffer_.resize(size, Machine::kWorkMarker);
  const auto used = buffer_.begin() + static_cast<std::ptrdiff_t>(size);
  std::fill(buffer_.begin(), used, Machine::kWorkMarker);
  bool result = false;
  Counted(m, effects,
          [&] { result = m.Calls().Work(buffer_.data() + kBufferGuard, n, Machine::kWorkMode); });
  for (auto f = buffer_.begin(); f != used; ++f)
    effects.bufferTouched |= *f != Machine::kWorkMarker;
  effects.workReturnedTrue |= result;
  return result;
}

// Each kind's host calls. Those of a machine of the library do nothing when it is missing, and
// run as its calls (what a target calls back into).
struct World::Run {
  World& w;
  Effects& fx;

  template <typename F>
  void OnSequencer(const std::string& name, F call) {
    Machine* m = w.Sequencer(name);
    if (m == nullptr) return;
    Reentry::Scope caller(w.reentry_, *m);
    call(*m);
  }

  // A built-in target the sequences may change: never Probe.
  Machine* Target(const std::string& name) {
    Machine* t = w.song_.Find(name);
    return t != nullptr && t->IsBuiltin() && !IsProbe(name) ? t : nullptr;
  }

  // A machine of the library under that name is replaced, as if it were loaded anew.
  void operator()(const op::Add& o) {
    if (w.Sequencer(o.machine) != nullptr) w.song_.Remove(o.machine);
    if (w.song_.Find(o.machine)) return;
    MachineOptions options;
    if (!o.fresh) options.savedData = KitImplementation::Framed(o.savedData);
    options.endOfData = o.pastEnd;
    options.tracks = o.tracks;
    options.currentMachine = o.current;
    if (Machine* m = w.song_.AddMachine(w.subject_.library, o.machine, options)) {
      m->Host().SetRecording(false);
      m->Kit().SetRecording(false);
    }
  }

  void operator()(const op::AddTarget& o) {
    if (!w.song_.Find(o.machine) && o.preset >= 0 &&
        o.preset < static_cast<int>(TargetPresets().size()))
      w.targets_.Add(w.song_, TargetPresets()[static_cast<std::size_t>(o.preset)], o.machine);
  }

  void operator()(const op::Remove& o) {
    Machine* gone = w.song_.Find(o.machine);
    if (gone == nullptr || IsProbe(o.machine)) return;
    w.song_.Remove(o.machine, o.cleanUp);
    if (o.cleanUp && gone->IsBuiltin()) w.targets_.Freeze(gone);
  }

  void operator()(const op::Rename& o) {
    if (!IsProbe(o.machine) && !IsProbe(o.to)) w.song_.Rename(o.machine, o.to);
  }

  void operator()(const op::NullName& o) {
    if (Machine* m = w.song_.Find(o.machine); m && !IsProbe(o.machine)) m->AnswerNameAsNull(o.null);
  }

  void operator()(const op::Tracks& o) {
    OnSequencer(o.machine, [&](Machine& m) { m.SetTrackCount(o.count); });
  }

  void operator()(const op::Tick& o) {
    OnSequencer(o.machine, [&](Machine& m) {
      ValueFrame frame = m.Frame();
      w.FillFrame(frame, o.values);
      w.song_.SetSamplesPerTick(o.samplesPerTick);
      w.Counted(m, fx, [&] { m.Tick(frame); });
    });
  }

  void operator()(const op::Work& o) {
    OnSequencer(o.machine, [&](Machine& m) { w.Work(m, o.samples, fx); });
  }

  void operator()(const op::Midi& o) {
    OnSequencer(o.machine, [&](Machine& m) {
      w.Counted(m, fx, [&] { m.MidiNote(o.channel, o.note, o.velocity); });
    });
  }

  void operator()(const op::Channel& o) {
    OnSequencer(o.machine, [&](Machine& m) {
      if (!m.Desc().attributes.empty()) m.SetAttribute(0, o.value);
    });
  }

  void operator()(const op::Stop& o) {
    OnSequencer(o.machine, [&](Machine& m) { m.StopPlayback(); });
  }

  void operator()(const op::Text& o) {
    OnSequencer(o.machine, [&](Machine& m) {
      fx.textUnterminated |= !TextEnds(m.TextForValue(o.param, o.value));
    });
  }

  void operator()(const op::Command& o) {
    OnSequencer(o.machine, [&](Machine& m) { m.RunCommand(o.index); });
  }

  void operator()(const op::Assign& o) {
    OnSequencer(o.machine, [&](Machine& m) {
      if (w.dialog_)
        fx.dialog = AssignThroughDialog(m, *w.subject_.library, Pressing(o.choice, o.ok));
    });
  }

  void operator()(const op::SaveLoad& o) {
    OnSequencer(o.machine, [&](Machine& m) { SaveAndLoad(m); });
  }

  void SaveAndLoad(Machine& m) {
    const std::vector<std::uint8_t> saved = m.SaveMachineData();
    tessary::SavedTarget note, velocity;
    if (!tessary::DecodeTargets(saved, note, velocity))
      fx.saved.push_back("saved [" + tessary::SavedDataText(saved) + "], not two target blocks");
    MachineOptions options;
    options.savedData = KitImplementation::Framed(saved);
    Machine* copy = w.song_.AddMachine(w.subject_.library, "Scratch", options);
    if (copy == nullptr) return;
    const std::vector<std::uint8_t> again = copy->SaveMachineData();
    w.song_.Remove("Scratch");
    // A target renamed to more than a saved name holds is saved whole but loads cut.
    if (again != tessary::WithNamesCut(saved))
      fx.saved.push_back("saved [" + tessary::SavedDataText(saved) + "], which loaded saves as [" +
                         tessary::SavedDataText(again) + "]");
  }

  void operator()(const op::Storm& o) {
    OnSequencer(o.machine, [&](Machine& m) {
      w.song_.SetSamplesPerTick(o.samplesPerTick);
      ValueFrame frame = m.Frame();
      for (const op::StormStep& step : o.steps) {
        if (w.triggerIndex_ >= 0) frame.Global(w.triggerIndex_, step.trigger);
        w.Counted(m, fx, [&] { m.Tick(frame); });
        w.Work(m, step.block, fx);
      }
    });
  }

  void operator()(const op::Callback& o) {
    Machine* t = Target(o.machine);
    if (t == nullptr) return;
    if (!o.from || !o.action) return w.targets_.SetCallback(t, std::nullopt);
    Callback cb;
    cb.trigger = *o.from;
    cb.action = *o.action;
    cb.fires = o.times;
    cb.a = o.args[0];
    cb.b = o.args[1];
    cb.c = o.args[2];
    if (cb.action == Callback::Action::kAssign) {
      cb.machine = o.choice.machine;
      cb.note = EntryStart(o.choice.note);
      cb.velocity = EntryStart(o.choice.velocity);
    }
    w.targets_.SetCallback(t, cb);
  }

  void operator()(const op::Replace& o) {
    if (Machine* t = Target(o.machine))
      t->Builtin()->ReplaceDescription(VariedDescription(t->Builtin()->Desc(), o.generation));
  }

  void operator()(const op::AudioRounding& o) { w.rounding_ = o.mode; }

  void operator()(const op::Askers& o) {
    if (o.on && !w.askers_)
      w.askers_ = std::make_unique<Askers>(w.subject_.library->Description().ParamCount());
    if (!o.on) w.askers_.reset();
  }

  void operator()(const op::BoxAssign& o) {
    w.boxChoice_.reset();
    if (o.on && w.dialog_) w.boxChoice_ = Pressing(o.choice, true);
  }
};

// A could-not-be-found box while the user answers them: only a box that names the machine of this
// operation is answered and judged, since one that does not know its own name (a failing
// CurrentMachine, a host answering no name) or a machine called back from a target's call may
// name another or none.
void World::AnswerBox(const std::string& machine, const AssignChoice& choice,
                      const MessageBoxRecord& box, Effects& fx) {
  if (!tessary::IsNotFoundBox(box)) return;
  const std::string name = tessary::NotFoundBoxMachine(box);
  Machine* m = name == machine ? Sequencer(name) : nullptr;
  if (m == nullptr) return;
  for (const auto& [answered, kept] : fx.answered)
    if (answered == name) {
      // Compared as a box's line shows them (a name may hold a line end or a backslash).
      const std::string missing = OnOneLine(tessary::NotFoundBoxMissing(box));
      const bool held = std::any_of(kept.begin(), kept.end(),
                                    [&](const std::string& k) { return OnOneLine(k) == missing; });
      if (fx.afterAnswer.empty() && !held) fx.afterAnswer = FormatMessageBox(box);
      return;
    }
  Reentry::Attributed(false, [&] {
    const std::vector<std::string> wrong = AssignThroughDialog(*m, *subject_.library, choice);
    fx.dialog.insert(fx.dialog.end(), wrong.begin(), wrong.end());
    tessary::SavedTarget note, velocity;
    std::vector<std::string> kept;
    if (tessary::DecodeTargets(m->SaveMachineData(), note, velocity))
      for (const tessary::SavedTarget* t : {&note, &velocity})
        if (t->assigned) kept.push_back(t->name);
    fx.answered.emplace_back(name, std::move(kept));
  });
}

void World::Found(Findings& findings, const char* check, int index, const std::string& detail) {
  if (std::find(seen_.begin(), seen_.end(), check) != seen_.end()) return;
  seen_.push_back(check);
  findings.Add({check, index, detail});
}

// The invariants after one operation, in the order they are judged: each reports only the first
// operation that broke it.
struct World::Judge {
  World& w;
  const Op& op;
  Effects& fx;
  Findings& findings;
  int index;
  std::string at;       // the operation, as its findings name it
  bool answeringBoxes;  // the user answered boxes during it

  void CheckAll() {
    Guards();
    const Reentry::Seen back = w.reentry_.Take();
    Boxes(back);
    Reentries(back);
    Untouched();
    Allocations();
    Buffer();
    Texts();
    Saved();
    Dialog(back);
    Asked();
    Host();
  }

  void Found(const char* check, const std::string& detail) {
    w.Found(findings, check, index, detail);
  }

  void Guards() {
    const std::vector<std::string> damage = w.targets_.GuardDamage();
    if (!damage.empty()) Found("guards", "after " + at + ": " + damage.front());
  }

  // The dialog a user opens from a box is the user's, not the machine's.
  void Boxes(const Reentry::Seen& back) {
    for (const MessageBoxRecord& box : fx.boxes)
      if (!Allowed(op, box, back) && !(answeringBoxes && tessary::IsDialogBox(box)))
        Found("boxes", at + " raised " + FormatMessageBox(box));
    if (!fx.afterAnswer.empty())
      Found("boxes",
            at + ": after OK in the could-not-be-found box, a box about what it replaced: " +
                fx.afterAnswer);
  }

  void Reentries(const Reentry::Seen& back) {
    if (const Machine* nested = w.targets_.NestedSend())
      Found("reentry", at + ": a send reached \"" + nested->Name() + "\" from inside another send");
    if (back.tooDeep)
      Found("reentry",
            at + ": calls back nested deeper than " + std::to_string(Reentry::kMostDepth));
  }

  void Untouched() {
    const std::vector<std::string> untouched = w.targets_.Untouched();
    if (!untouched.empty()) Found("untouched", "after " + at + ": " + untouched.front());
  }

  // A modal box is the one thing such a call may wait for; showing it is the platform's business.
  void Allocations() {
    if (fx.allocations > 0 && fx.boxes.empty())
      Found("allocations", at + " allocated " + std::to_string(fx.allocations) + " times");
  }

  void Buffer() {
    if (fx.bufferTouched) Found("buffer", at + " wrote into the sample buffer");
    if (fx.workReturnedTrue) Found("buffer", at + ": a work call returned true");
  }

  void Texts() {
    if (fx.textUnterminated) Found("texts", at + " gave a text without a NUL in 4096 bytes");
  }

  void Saved() {
    if (!fx.saved.empty()) Found("saved", at + ": " + fx.saved.front());
  }

  // The dialogs of this call and of those called back.
  void Dialog(const Reentry::Seen& back) {
    fx.dialog.insert(fx.dialog.end(), back.dialogProblems.begin(), back.dialogProblems.end());
    if (!fx.dialog.empty()) Found("dialog", at + ": " + fx.dialog.front());
  }

  void Asked() {
    if (!fx.asked.empty()) Found("asked", "during " + at + ": " + fx.asked.front());
  }

  void Host() {
    const std::vector<std::string> problems = w.song_.Problems();
    if (problems.size() > fx.problemsBefore) Found("host", at + ": " + problems[fx.problemsBefore]);
  }
};

void World::Apply(const Op& op, int index, Findings& findings) {
  const std::string text = FormatOp(op);
  label_ = "operation " + std::to_string(index) + ", " + text;
  Effects fx;
  fx.problemsBefore = song_.Problems().size();
  // Installed for this operation alone (which may itself turn the answering off).
  const std::optional<AssignChoice> choice = boxChoice_;
  if (choice)
    SetBoxHandler([&](const MessageBoxRecord& box) { AnswerBox(MachineOf(op), *choice, box, fx); });
  {
    // Outermost: the captures of the song's own calls nest inside it and allocate nothing.
    MessageBoxCapture capture(fx.boxes);
    CallScope scope(label_.c_str());
    std::visit(Run{*this, fx}, op);
  }
  if (choice) SetBoxHandler({});
  Judge{*this,
        op,
        fx,
        findings,
        index,
        "operation " + std::to_string(index) + " (" + text + ")",
        choice.has_value()}
      .CheckAll();
}

void World::CheckPlayable(int index, Findings& findings) {
  const MachineDesc& desc = subject_.library->Description();
  Machine* probe = song_.Find(ProbePreset().name);
  std::vector<std::string> wrong;
  std::vector<MessageBoxRecord> boxes;
  Effects fx;
  label_ = "the check that a fresh assignment plays";
  {
    MessageBoxCapture capture(boxes);
    CallScope scope(label_.c_str());
    MachineOptions options;
    // Note into Probe's global Note, velocity into its track Velocity.
    options.savedData = KitImplementation::Framed(tessary::EncodeTargets(
        tessary::SavedTarget::To(ProbePreset().name, tessary::kGlobalTarget, 0),
        tessary::SavedTarget::To(ProbePreset().name, tessary::kTrackTarget, 1)));
    options.tracks = 4;
    const std::string name = FreeName(song_, "Fresh");
    Machine* fresh = song_.AddMachine(subject_.library, name, options);
    if (fresh == nullptr || probe == nullptr || triggerIndex_ < 0 || desc.tracks.size() < 2) {
      wrong.push_back("could not set up the fresh machine");
    } else {
      fresh->Host().SetRecording(false);
      fresh->Kit().SetRecording(false);
      song_.SetSamplesPerTick(1000);
      Work(*fresh, 64, fx);  // the first work call only marks that work has begun
      ValueFrame frame = fresh->Frame();
      frame.Global(triggerIndex_, 0).Track(0, 0, 81).Track(0, 1, 200);
      Counted(*fresh, fx, [&] { fresh->Tick(frame); });  // resolves both targets, arms step 0
      const int before = targets_.Ticks(probe);
      Work(*fresh, 64, fx);
      const int ticks = targets_.Ticks(probe) - before;
      const std::int32_t note = LoadValue(probe->Builtin()->GlobalBlock(), kNote);
      const std::int32_t velocity = LoadValue(probe->Builtin()->TrackBlock() + 1, kByte);
      if (ticks != 1 || note != 81 || velocity == 255)
        wrong.push_back("a step of note 81 gave Probe " + std::to_string(ticks) +
                        " ticks, its note " + std::to_string(note) + " and its velocity " +
                        std::to_string(velocity));
    }
    song_.Remove(name);
  }
  for (const MessageBoxRecord& box : boxes) wrong.push_back("raised " + FormatMessageBox(box));
  if (fx.allocations > 0)
    wrong.push_back("allocated " + std::to_string(fx.allocations) + " times while playing");
  if (!wrong.empty())
    Found(findings, "playable", index, "after the last operation: " + wrong.front());
}

void RunSequence(const ValidateSubject& subject, const std::vector<Op>& ops, Findings& findings) {
  World world(subject);
  for (std::size_t i = 0; i < ops.size(); ++i) {
    findings.Step(static_cast<int>(i));
    world.Apply(ops[i], static_cast<int>(i), findings);
  }
  findings.Step(static_cast<int>(ops.size()));
  world.CheckPlayable(static_cast<int>(ops.size()), findings);
}

}  // namespace khost::validate
