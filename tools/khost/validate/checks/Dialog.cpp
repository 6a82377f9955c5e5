// The assignment dialog against a host that does not wait: OK pressed while a call of the same
// machine is running (on its own thread, from inside a target's tick or a message box's loop; or
// on another thread while one ticks and plays), and two dialogs open at once. Random sequences
// cannot tell these apart from chance, so each is told as a script.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "khost/Library.h"
#include "play/AssignStep.h"
#include "validate/Watchdog.h"
#include "validate/checks/Checks.h"
#include "validate/world/Bench.h"
#include "validate/world/Dialog.h"

namespace khost::validate {
namespace {

using CallKind = BuiltinMachine::CallKind;

void Note(Findings& findings, const char* check, const std::string& detail) {
  findings.Add({check, -1, detail});
}

AssignChoice Look() {
  AssignChoice c;
  c.button = AssignChoice::Button::kCancel;
  return c;
}

// Old and New, two Synths told apart by their labels, and a machine of the library.
struct Scene {
  explicit Scene(const ValidateSubject& s, const std::vector<std::uint8_t>& data)
      : subject(s), bench(s) {
    oldTarget = bench.GetTargets().Add(bench.GetSong(), {"Old", BuiltinSpec::Synth()});
    newTarget = bench.GetTargets().Add(bench.GetSong(), {"New", BuiltinSpec::Synth()});
    if (newTarget != nullptr)
      newTarget->Builtin()->ReplaceDescription(VariedDescription(newTarget->Builtin()->Desc(), 5));
    seq = bench.Add("Seq", data, 4);
  }
  bool Ready() const { return oldTarget && newTarget && seq && bench.CanPlay(); }

  const ValidateSubject& subject;
  Bench bench;
  Machine* oldTarget = nullptr;
  Machine* newTarget = nullptr;
  Machine* seq = nullptr;
};

std::vector<std::uint8_t> NewData() { return Bench::DataFor("New"); }

// What the machine shows between the OK and the end of the call it was pressed in.
struct Meanwhile {
  bool delivered = false;
  std::vector<std::uint8_t> saved;
  std::string text, info;
};

void Deliver(Scene& s, Meanwhile& m) {
  if (m.delivered) return;
  m.delivered = true;
  RunAssignStep(*s.seq, *s.subject.library, Bench::ChoiceFor("New"));
  m.saved = s.seq->SaveMachineData();
  const char* text = s.seq->TextForValue(9, 81);
  m.text = text ? text : "(null)";
  m.info = RunAssignStep(*s.seq, *s.subject.library, Look()).info;
}

}  // namespace

// ---- OK inside a call of the same machine, on its own thread
// --------------------------------------

void OkInside(const ValidateSubject& subject, const ValidateOptions&, Findings& findings) {
  const char* check = kDialogOkInside;
  struct Case {
    const char* what;
    bool fromBox;
    bool bothMissing;  // the velocity target is missing too: no box about it once OK replaced it
  };
  const Case cases[] = {
      {"from inside a target's tick", false, false},
      {"from inside the could-not-be-found box's loop", true, false},
      {"from inside the could-not-be-found box's loop, both targets missing", true, true}};
  int step = 0;
  for (const Case& c : cases) {
    findings.Step(step++);
    const std::string label = std::string("dialog: OK pressed ") + c.what;
    CallScope scope(label.c_str());
    // The box shows when the note target, saved under a name no machine has, is resolved.
    Scene s(subject, c.fromBox ? tessary::EncodeTargets(
                                     tessary::SavedTarget::To("Missing", tessary::kGlobalTarget, 0),
                                     tessary::SavedTarget::To(c.bothMissing ? "Lost" : "Old",
                                                              tessary::kTrackTarget, 1))
                               : Bench::DataFor("Old"));
    if (!s.Ready()) return Note(findings, check, "could not set up the song");
    Meanwhile m;
    if (c.fromBox) {
      SetBoxHandler([&](const MessageBoxRecord& box) {
        if (tessary::IsNotFoundBox(box)) Deliver(s, m);
      });
    } else {
      s.bench.GetTargets().SetHook([&](Machine&, CallKind kind, Callback&) {
        if (kind == CallKind::kProcessTick) Deliver(s, m);
      });
      s.bench.GetTargets().SetCallback(s.oldTarget, Callback{});
    }
    s.seq->Work(64);
    s.bench.Arm(*s.seq, 81);
    s.seq->Work(64);
    SetBoxHandler({});
    s.bench.GetTargets().SetCallback(s.oldTarget, std::nullopt);
    const std::string at = std::string("OK ") + c.what;
    // The user's choice wins: the box OK was pressed in is the only one.
    int boxes = 0;
    for (const MessageBoxRecord& box : s.bench.GetSong().TakeMessageBoxes()) {
      if (boxes++ > 0 || (c.fromBox && !tessary::IsNotFoundBox(box, "Missing")))
        Note(findings, check, at + ": then " + FormatMessageBox(box));
    }
    if (!m.delivered) {
      Note(findings, check, at + ": the call never came");
      continue;
    }
    if (m.saved != NewData())
      Note(findings, check,
           at + ": saved meanwhile [" + tessary::SavedDataText(m.saved) +
               "], not the new choice [" + tessary::SavedDataText(NewData()) + "]");
    const std::string text = BuiltinMachine::TextFor(s.newTarget->Desc().globals[0], 81);
    if (m.text != text)
      Note(findings, check,
           at + ": Note 81 read \"" + m.text + "\" meanwhile, not \"" + text + "\"");
    if (m.info.find("Machine 'New'") == std::string::npos)
      Note(findings, check,
           at + ": a dialog reopened meanwhile showed \"" + m.info + "\", not the new choice");
    const int before = s.bench.GetTargets().Ticks(s.oldTarget);
    const int ticks = s.bench.PlayStep(*s.seq, *s.newTarget, 90);
    if (ticks != 1 || Bench::NoteOf(*s.newTarget) != 90 ||
        s.bench.GetTargets().Ticks(s.oldTarget) != before)
      Note(findings, check,
           at + ": the next step gave New " + std::to_string(ticks) + " ticks and Old " +
               std::to_string(s.bench.GetTargets().Ticks(s.oldTarget) - before));
    const std::vector<std::uint8_t> saved = s.seq->SaveMachineData();
    if (saved != NewData())
      Note(findings, check, at + ": saves [" + tessary::SavedDataText(saved) + "] afterwards");
  }
}

// ---- OK on one thread while another ticks, plays and shows the box
// --------------------------------

namespace {

// Where one thread waits for another to have done its part.
class Rendezvous {
 public:
  void Arrive() {
    std::unique_lock<std::mutex> lock(mutex_);
    arrived_ = true;
    wake_.notify_all();
    wake_.wait(lock, [this] { return released_; });
  }
  void AwaitArrival() {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return arrived_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    wake_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool arrived_ = false, released_ = false;
};

}  // namespace

void OkOnAnotherThread(const ValidateSubject& subject, const ValidateOptions&, Findings& findings) {
  const char* check = kDialogOkThreads;
  CallScope scope("dialog: OK on one thread while another ticks and plays");
  // The note target names a machine the song does not have: the first resolving tick shows the
  // box, and until OK the steps play their velocity alone, into Old.
  Scene s(subject,
          tessary::EncodeTargets(tessary::SavedTarget::To("Missing", tessary::kGlobalTarget, 0),
                                 tessary::SavedTarget::To("Old", tessary::kTrackTarget, 1)));
  if (!s.Ready()) return Note(findings, check, "could not set up the song");
  struct Seen {
    int whole = 0, noteOnly = 0, velocityOnly = 0;
  };
  Seen seenOld, seenNew;
  Rendezvous meet;
  bool met = false;
  // On the playing thread, inside the send: what the target takes, and the first send waits there
  // for OK.
  s.bench.GetTargets().SetHook([&](Machine& target, CallKind kind, Callback&) {
    if (kind != CallKind::kProcessTick) return;
    const bool note = Bench::NoteOf(target) != 0;
    const bool velocity =
        LoadValue(target.Builtin()->TrackBlock() + target.Layout().TrackOffset(0, 1), kByte) != 255;
    Seen& seen = &target == s.oldTarget ? seenOld : seenNew;
    ++(note && velocity ? seen.whole : note ? seen.noteOnly : seen.velocityOnly);
    if (!met) {
      met = true;
      meet.Arrive();
    }
  });
  s.bench.GetTargets().SetCallback(s.oldTarget, Callback{});
  s.bench.GetTargets().SetCallback(s.newTarget, Callback{});
  std::thread player([&] {
    s.seq->Work(64);
    s.bench.Arm(*s.seq, 81);
    for (int i = 0; i < 8; ++i) s.seq->Work(Bench::kSamplesPerTick);
  });
  meet.AwaitArrival();
  RunAssignStep(*s.seq, *subject.library, Bench::ChoiceFor("New"));
  meet.Release();
  player.join();
  const std::vector<std::uint8_t> saved = s.seq->SaveMachineData();
  if (saved != NewData())
    Note(findings, check,
         "after OK and the steps, it saves [" + tessary::SavedDataText(saved) + "]");
  if (seenOld.whole + seenOld.noteOnly > 0 || seenNew.velocityOnly + seenNew.noteOnly > 0 ||
      seenNew.whole == 0)
    Note(findings, check,
         "of 8 steps, Old took " + std::to_string(seenOld.velocityOnly) + " velocities alone and " +
             std::to_string(seenOld.whole + seenOld.noteOnly) + " with a note; New took " +
             std::to_string(seenNew.whole) + " whole steps and " +
             std::to_string(seenNew.velocityOnly + seenNew.noteOnly) + " halves");
  int notFound = 0;
  for (const MessageBoxRecord& box : s.bench.GetSong().TakeMessageBoxes()) {
    if (tessary::IsNotFoundBox(box, "Missing"))
      ++notFound;
    else
      Note(findings, check, "raised " + FormatMessageBox(box));
  }
  if (notFound != 1)
    Note(findings, check, std::to_string(notFound) + " could-not-be-found boxes, not 1");
  for (const std::string& d : s.bench.GetTargets().GuardDamage()) Note(findings, check, d);
}

// ---- two dialogs at once
// -----------------------------------------------------------------------------

void TwoDialogs(const ValidateSubject& subject, const ValidateOptions&, Findings& findings) {
  const char* check = kDialogTwoOpen;
  struct Case {
    bool outerOk, innerOk;
  };
  const Case cases[] = {{true, true}, {true, false}, {false, true}};
  const std::vector<std::uint8_t> none = tessary::EncodeTargets({}, {});
  int step = 0;
  for (const Case& c : cases) {
    findings.Step(step++);
    CallScope scope("dialog: two dialogs open at once");
    Bench bench(subject);
    bench.GetTargets().Add(bench.GetSong(), {"X", BuiltinSpec::Synth()});
    bench.GetTargets().Add(bench.GetSong(), {"Y", BuiltinSpec::Synth()});
    Machine* a = bench.Add("A", std::nullopt, 4);
    Machine* b = bench.Add("B", std::nullopt, 4);
    if (a == nullptr || b == nullptr) return Note(findings, check, "could not set up the song");
    // B's Assign arrives while A's dialog is open, from inside A's message loop.
    RunAssignStep(*a, *subject.library, Bench::ChoiceFor("X", c.outerOk),
                  [&] { RunAssignStep(*b, *subject.library, Bench::ChoiceFor("Y", c.innerOk)); });
    const std::string what = std::string("A's dialog choosing X, ") +
                             (c.outerOk ? "OK" : "Cancel") + ", with B's choosing Y, " +
                             (c.innerOk ? "OK" : "Cancel") + ", opened inside it";
    const std::vector<std::uint8_t> wantA = c.outerOk ? Bench::DataFor("X") : none;
    const std::vector<std::uint8_t> wantB = c.innerOk ? Bench::DataFor("Y") : none;
    const std::vector<std::uint8_t> savedA = a->SaveMachineData(), savedB = b->SaveMachineData();
    if (savedA != wantA || savedB != wantB)
      Note(findings, check,
           what + ": A saves [" + tessary::SavedDataText(savedA) + "] and B [" +
               tessary::SavedDataText(savedB) + "], not [" + tessary::SavedDataText(wantA) +
               "] and [" + tessary::SavedDataText(wantB) + "]");
  }
}

// ---- many dialogs of one machine, OK pressed at once
// --------------------------------------------

void OksAtOnce(const ValidateSubject& subject, const ValidateOptions&, Findings& findings) {
  const char* check = kDialogOksAtOnce;
  // More offers at once than a machine would keep room for: half the dialogs move the note target
  // from X's global Note to its track Note, half assign the unassigned velocity target, and none
  // touches the machine box. Any order of the OKs keeps both changes, so any timing must.
  constexpr int kEach = 5;
  constexpr int kRounds = 16;
  const std::vector<std::uint8_t> start =
      tessary::EncodeTargets(tessary::SavedTarget::To("X", tessary::kGlobalTarget, 0), {});
  const std::vector<std::uint8_t> both =
      tessary::EncodeTargets(tessary::SavedTarget::To("X", tessary::kTrackTarget, 0),
                             tessary::SavedTarget::To("X", tessary::kTrackTarget, 1));
  for (int round = 0; round < kRounds; ++round) {
    findings.Step(round);
    CallScope scope("dialog: many dialogs of one machine press OK at once");
    Bench bench(subject);
    bench.GetTargets().Add(bench.GetSong(), {"X", BuiltinSpec::Synth()});
    Machine* seq = bench.Add("Seq", start, 4);
    if (seq == nullptr || !bench.CanPlay())
      return Note(findings, check, "could not set up the song");
    seq->Work(64);
    bench.EmptyTick(*seq);  // resolves the loaded targets
    // The dialogs open one after the other, all owned by one window, and every one has opened
    // and made its choice before any presses OK; a dialog that never shows holds the others for
    // at most ten seconds.
    SharedOwner owner;
    std::atomic<int> ready{0};
    const auto await = [&ready](int count) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (ready.load() < count && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    };
    const auto atOnce = [&] {
      ready.fetch_add(1);
      await(2 * kEach);
    };
    AssignChoice noteOnly, velOnly;
    noteOnly.note = tessary::EntryStart('T', 0);
    velOnly.velocity = tessary::EntryStart('T', 1);
    noteOnly.beforePress = velOnly.beforePress = atOnce;
    std::atomic<int> shown{0};
    std::vector<std::thread> users;
    for (int i = 0; i < 2 * kEach; ++i)
      users.emplace_back([&, i] {
        await(i);
        owner.Front();
        if (RunAssignStep(*seq, *subject.library, i % 2 == 0 ? noteOnly : velOnly).shown) ++shown;
      });
    for (std::thread& t : users) t.join();
    const std::string at = "round " + std::to_string(round) + ": " + std::to_string(2 * kEach) +
                           " dialogs pressed OK at once, half of them choosing the note, half the "
                           "velocity";
    if (shown.load() != 2 * kEach) {
      Note(findings, check, at + ": only " + std::to_string(shown.load()) + " dialogs showed");
      continue;
    }
    // No call of Seq since: the merged choice waits, and what the user sees of Seq shows it.
    const std::vector<std::uint8_t> saved = seq->SaveMachineData();
    if (saved != both)
      Note(findings, check,
           at + "; before Seq's next call it saves [" + tessary::SavedDataText(saved) + "], not [" +
               tessary::SavedDataText(both) + "]");
    if (seq->TextForValue(10, 200) == nullptr)
      Note(findings, check, at + "; before Seq's next call its Velocity text is null");
    const std::string info = RunAssignStep(*seq, *subject.library, Look()).info;
    if (info.find("Vel->Velocity") == std::string::npos)
      Note(findings, check,
           at + "; a dialog opened before Seq's next call showed \"" + OnOneLine(info) + "\"");
    seq->Work(64);
    bench.EmptyTick(*seq);
    const std::vector<std::uint8_t> after = seq->SaveMachineData();
    if (after != both)
      Note(findings, check,
           at + "; after Seq's next tick it saves [" + tessary::SavedDataText(after) + "], not [" +
               tessary::SavedDataText(both) + "]");
  }
}

}  // namespace khost::validate
