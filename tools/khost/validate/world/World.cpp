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

// The only boxes the machine is meant to raise, and the calls that may raise them: the
// incompatible-data box when it loads, the could-not-be-found box when a tick resolves a loaded
// target (also the tick another machine gives it from its own work or MIDI), About for its
// command; the assignment dialog for Assign, which the host cancels on Windows. What a target's
// call back did may raise the boxes of the call it made.
bool Allowed(const Op& op, const MessageBoxRecord& box, const Reentry::Seen& back) {
  if (back.notFound && tessary::IsNotFoundBox(box)) return true;
  if (back.about && tessary::IsAboutBox(box)) return true;
  if (back.dialog && tessary::IsDialogBox(box)) return true;
  switch (op.kind) {
    case OpKind::kAdd:
      return tessary::IsIncompatibleDataBox(box);
    case OpKind::kTick:
    case OpKind::kStorm:
    case OpKind::kWork:
    case OpKind::kMidi:
      return tessary::IsNotFoundBox(box);
    case OpKind::kCommand:
      if (op.a == tessary::kAboutCommand) return tessary::IsAboutBox(box);
      if (op.a == tessary::kAssignCommand) return tessary::IsDialogBox(box);
      return false;
    default:
      return false;
  }
}

// A value text: null, or NUL-terminated within a bound.
bool TextEnds(const char* text) {
  return text == nullptr || std::memchr(text, 0, kTextBound) != nullptr;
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

void World::Execute(const Op& op, Effects& fx) {
  const std::shared_ptr<Library>& library = subject_.library;
  switch (op.kind) {
    case OpKind::kAdd: {
      // A machine of the library under that name is replaced, as if it were loaded anew.
      if (Sequencer(op.machine) != nullptr) song_.Remove(op.machine);
      if (song_.Find(op.machine)) return;
      MachineOptions options;
      if (op.c != 1) options.savedData = KitImplementation::Framed(op.bytes);
      options.endOfData = op.a == 1   ? EndOfData::kLeaveUntouched
                          : op.a == 2 ? EndOfData::kFillFF
                          : op.a == 3 ? EndOfData::kFillCD
                                      : EndOfData::kZeroFill;
      options.tracks = op.b;
      options.currentMachine = op.d == 1   ? CurrentAnswer::kNull
                               : op.d == 2 ? CurrentAnswer::kForeignRecord
                                           : CurrentAnswer::kOwnRecord;
      if (Machine* m = song_.AddMachine(library, op.machine, options)) {
        m->Host().SetRecording(false);
        m->Kit().SetRecording(false);
      }
      return;
    }
    case OpKind::kAddTarget:
      if (!song_.Find(op.machine) && op.a >= 0 && op.a < static_cast<int>(TargetPresets().size()))
        targets_.Add(song_, TargetPresets()[static_cast<std::size_t>(op.a)], op.machine);
      return;
    case OpKind::kRemove: {
      Machine* gone = song_.Find(op.machine);
      if (gone == nullptr || op.machine == ProbePreset().name) return;
      song_.Remove(op.machine, op.a == 1);
      if (op.a == 1 && gone->IsBuiltin()) targets_.Freeze(gone);
      return;
    }
    case OpKind::kCallback:
      Callback(op);
      return;
    case OpKind::kReplace:
      if (Machine* t = song_.Find(op.machine);
          t != nullptr && t->IsBuiltin() && op.machine != ProbePreset().name)
        t->Builtin()->ReplaceDescription(VariedDescription(t->Builtin()->Desc(), op.a));
      return;
    case OpKind::kRename:
      if (op.machine != ProbePreset().name && op.other != ProbePreset().name)
        song_.Rename(op.machine, op.other);
      return;
    case OpKind::kRounding:
      rounding_ = kRoundings[((op.a % 4) + 4) % 4];
      return;
    case OpKind::kBoxAssign:
      boxChoice_.reset();
      if (op.a == 1 && dialog_) {
        auto entry = [&](std::size_t at) {
          return op.values.size() < at + 2 || op.values[at] == 0
                     ? std::string()
                     : tessary::EntryStart(static_cast<char>(op.values[at]), op.values[at + 1]);
        };
        boxChoice_ = AssignChoice::Pressing(op.other, entry(0), entry(2), true);
      }
      return;
    case OpKind::kAskers:
      if (op.a == 1 && !askers_)
        askers_ = std::make_unique<Askers>(subject_.library->Description().ParamCount());
      if (op.a != 1) askers_.reset();
      return;
    case OpKind::kNullName:
      if (Machine* m = song_.Find(op.machine); m && op.machine != ProbePreset().name)
        m->AnswerNameAsNull(op.a == 1);
      return;
    default:
      break;
  }

  Machine* m = Sequencer(op.machine);
  if (m == nullptr) return;
  Reentry::Scope caller(reentry_, *m);
  switch (op.kind) {
    case OpKind::kTracks:
      m->SetTrackCount(op.a);
      return;
    case OpKind::kTick: {
      ValueFrame frame = m->Frame();
      FillFrame(frame, op.values);
      song_.SetSamplesPerTick(op.a);
      Counted(*m, fx, [&] { m->Tick(frame); });
      return;
    }
    case OpKind::kWork:
      Work(*m, op.a, fx);
      return;
    case OpKind::kMidi:
      Counted(*m, fx, [&] { m->MidiNote(op.a, op.b, op.c); });
      return;
    case OpKind::kChannel:
      if (!m->Desc().attributes.empty()) m->SetAttribute(0, op.a);
      return;
    case OpKind::kStop:
      m->StopPlayback();
      return;
    case OpKind::kText:
      fx.textUnterminated |= !TextEnds(m->TextForValue(op.a, op.b));
      return;
    case OpKind::kCommand:
      m->RunCommand(op.a);
      return;
    case OpKind::kAssign: {
      if (!dialog_) return;
      auto entry = [&](std::size_t at) {
        return op.values.size() < at + 2 || op.values[at] == 0
                   ? std::string()
                   : tessary::EntryStart(static_cast<char>(op.values[at]), op.values[at + 1]);
      };
      fx.dialog = AssignThroughDialog(
          *m, *library, AssignChoice::Pressing(op.other, entry(0), entry(2), op.c != 0));
      return;
    }
    case OpKind::kSaveLoad: {
      const std::vector<std::uint8_t> saved = m->SaveMachineData();
      tessary::SavedTarget note, velocity;
      if (!tessary::DecodeTargets(saved, note, velocity))
        fx.saved.push_back("saved [" + tessary::SavedDataText(saved) + "], not two target blocks");
      MachineOptions options;
      options.savedData = KitImplementation::Framed(saved);
      Machine* copy = song_.AddMachine(library, "Scratch", options);
      if (copy == nullptr) return;
      const std::vector<std::uint8_t> again = copy->SaveMachineData();
      song_.Remove("Scratch");
      // A target renamed to more than a saved name holds is saved whole but loads cut.
      if (again != tessary::WithNamesCut(saved))
        fx.saved.push_back("saved [" + tessary::SavedDataText(saved) +
                           "], which loaded saves as [" + tessary::SavedDataText(again) + "]");
      return;
    }
    case OpKind::kStorm: {
      song_.SetSamplesPerTick(op.a);
      ValueFrame frame = m->Frame();
      for (std::size_t i = 0; i + 1 < op.values.size(); i += 2) {
        if (triggerIndex_ >= 0) frame.Global(triggerIndex_, op.values[i]);
        Counted(*m, fx, [&] { m->Tick(frame); });
        Work(*m, op.values[i + 1], fx);
      }
      return;
    }
    default:
      return;
  }
}

void World::Callback(const Op& op) {
  Machine* t = song_.Find(op.machine);
  if (t == nullptr || !t->IsBuiltin() || op.machine == ProbePreset().name) return;
  khost::validate::Callback cb;
  if (op.a < 0 || op.a > 2 || op.b < 0 || op.b > static_cast<int>(Callback::Action::kAbout)) {
    targets_.SetCallback(t, std::nullopt);
    return;
  }
  cb.trigger = static_cast<BuiltinMachine::CallKind>(op.a);
  cb.action = static_cast<Callback::Action>(op.b);
  cb.fires = op.c;
  const auto v = [&](std::size_t i) { return i < op.values.size() ? op.values[i] : 0; };
  cb.a = v(0);
  cb.b = v(1);
  cb.c = v(2);
  if (cb.action == Callback::Action::kAssign) {
    cb.machine = op.other;
    const auto entry = [&](std::size_t at) {
      return v(at) == 0 ? std::string() : tessary::EntryStart(static_cast<char>(v(at)), v(at + 1));
    };
    cb.note = entry(3);
    cb.velocity = entry(5);
  }
  targets_.SetCallback(t, cb);
}

void World::Found(Findings& findings, const char* check, int index, const std::string& detail) {
  if (std::find(seen_.begin(), seen_.end(), check) != seen_.end()) return;
  seen_.push_back(check);
  findings.Add({check, index, detail});
}

void World::Apply(const Op& op, int index, Findings& findings) {
  label_ = "operation " + std::to_string(index) + ", " + FormatOp(op);
  const std::size_t problemsBefore = song_.Problems().size();
  std::vector<MessageBoxRecord> boxes;
  Effects fx;
  // The machines whose box the user answered in this call, with the names their targets hold
  // after that OK: a later box of theirs about any other name would be about a target the user
  // replaced.
  std::vector<std::pair<std::string, std::vector<std::string>>> answered;
  std::string afterAnswer;
  // Installed for this operation alone (which may itself turn the answering off).
  const std::optional<AssignChoice> choice = boxChoice_;
  if (choice)
    SetBoxHandler([&](const MessageBoxRecord& box) {
      // Only a box that names the machine of this operation is answered and judged: one that
      // does not know its own name (a failing CurrentMachine, a host answering no name) or a
      // machine called back from a target's call may name another or none.
      if (!tessary::IsNotFoundBox(box)) return;
      const std::string name = tessary::NotFoundBoxMachine(box);
      Machine* m = name == op.machine ? Sequencer(name) : nullptr;
      if (m == nullptr) return;
      for (const auto& [machine, kept] : answered)
        if (machine == name) {
          // Compared as a box's line shows them (a name may hold a line end or a backslash).
          const std::string missing = OnOneLine(tessary::NotFoundBoxMissing(box));
          const bool held = std::any_of(kept.begin(), kept.end(), [&](const std::string& k) {
            return OnOneLine(k) == missing;
          });
          if (afterAnswer.empty() && !held) afterAnswer = FormatMessageBox(box);
          return;
        }
      Reentry::Attributed(false, [&] {
        const std::vector<std::string> wrong = AssignThroughDialog(*m, *subject_.library, *choice);
        fx.dialog.insert(fx.dialog.end(), wrong.begin(), wrong.end());
        tessary::SavedTarget note, velocity;
        std::vector<std::string> kept;
        if (tessary::DecodeTargets(m->SaveMachineData(), note, velocity))
          for (const tessary::SavedTarget* t : {&note, &velocity})
            if (t->assigned) kept.push_back(t->name);
        answered.emplace_back(name, std::move(kept));
      });
    });
  {
    // Outermost: the captures of the song's own calls nest inside it and allocate nothing.
    MessageBoxCapture capture(boxes);
    CallScope scope(label_.c_str());
    Execute(op, fx);
  }
  if (choice) SetBoxHandler({});
  const std::string at = "operation " + std::to_string(index) + " (" + FormatOp(op) + ")";
  const std::vector<std::string> damage = targets_.GuardDamage();
  if (!damage.empty()) Found(findings, "guards", index, "after " + at + ": " + damage.front());
  const Reentry::Seen back = reentry_.Take();
  for (const MessageBoxRecord& box : boxes)
    if (!Allowed(op, box, back) && !(choice && tessary::IsDialogBox(box)))
      Found(findings, "boxes", index, at + " raised " + FormatMessageBox(box));
  if (!afterAnswer.empty())
    Found(findings, "boxes", index,
          at + ": after OK in the could-not-be-found box, a box about what it replaced: " +
              afterAnswer);
  fx.dialog.insert(fx.dialog.end(), back.dialogProblems.begin(), back.dialogProblems.end());
  if (const Machine* nested = targets_.NestedSend())
    Found(findings, "reentry", index,
          at + ": a send reached \"" + nested->Name() + "\" from inside another send");
  if (back.tooDeep)
    Found(findings, "reentry", index,
          at + ": calls back nested deeper than " + std::to_string(Reentry::kMostDepth));
  const std::vector<std::string> untouched = targets_.Untouched();
  if (!untouched.empty())
    Found(findings, "untouched", index, "after " + at + ": " + untouched.front());
  // A modal box is the one thing such a call may wait for; showing it is the platform's business.
  if (fx.allocations > 0 && boxes.empty())
    Found(findings, "allocations", index,
          at + " allocated " + std::to_string(fx.allocations) + " times");
  if (fx.bufferTouched) Found(findings, "buffer", index, at + " wrote into the sample buffer");
  if (fx.workReturnedTrue) Found(findings, "buffer", index, at + ": a work call returned true");
  if (fx.textUnterminated)
    Found(findings, "texts", index, at + " gave a text without a NUL in 4096 bytes");
  if (!fx.saved.empty()) Found(findings, "saved", index, at + ": " + fx.saved.front());
  if (!fx.dialog.empty()) Found(findings, "dialog", index, at + ": " + fx.dialog.front());
  if (!fx.asked.empty()) Found(findings, "asked", index, "during " + at + ": " + fx.asked.front());
  const std::vector<std::string> problems = song_.Problems();
  if (problems.size() > problemsBefore)
    Found(findings, "host", index, at + ": " + problems[problemsBefore]);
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
    Machine* fresh = song_.AddMachine(subject_.library, "Fresh", options);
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
    song_.Remove("Fresh");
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
