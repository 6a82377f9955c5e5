// Texts, saves and dialogs asked from a second and a third thread while a first ticks, works and
// takes MIDI, as a host's user interface asks them: every answer is its own machine's, and what a
// call did shows once it has returned. The threads are real ones: natively the tsan build runs
// this battery under ThreadSanitizer, which reports a race on what the texts read; under Wine they
// meet the real DLL.
#include <atomic>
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

std::string Shown(const char* text) { return text ? "\"" + std::string(text) + "\"" : "null"; }

// The first few wrong answers of several threads, and how many there were of how many.
class Tally {
 public:
  void Asked() { asked_.fetch_add(1, std::memory_order_relaxed); }
  void Wrong(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (wrong_++ < 3) first_.push_back(what);
  }
  void Report(Findings& findings, const char* check, const std::string& of) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& w : first_)
      findings.Add({check, -1,
                    w + " (" + std::to_string(wrong_) + " wrong of " +
                        std::to_string(asked_.load()) + " " + of + ")"});
  }

 private:
  std::atomic<long> asked_{0};
  std::mutex mutex_;
  long wrong_ = 0;
  std::vector<std::string> first_;
};

// A text asked straight through the interface (the host's wrapper captures boxes, which is the
// playing thread's business), copied at once.
struct Asked {
  int position, value;
  std::string text;  // what it must be; empty: anything but null
};

void Ask(Machine& m, const Asked& a, Tally& tally) {
  const char* text = m.Calls().TextForValue(a.position, a.value);
  tally.Asked();
  const bool right = a.text.empty() ? text != nullptr : text != nullptr && a.text == text;
  if (!right)
    tally.Wrong(m.Name() + "'s text of parameter " + std::to_string(a.position) + " value " +
                std::to_string(a.value) + " was " + Shown(text) + ", not " +
                (a.text.empty() ? std::string("a text") : "\"" + a.text + "\""));
}

// The machine's saved data, less the kit's byte, saved straight through the interface.
std::vector<std::uint8_t> SavedOnThisThread(Machine& m) {
  OutputStream out;
  m.Calls().Save(out.Raw());
  const std::vector<std::uint8_t>& bytes = out.Bytes();
  if (bytes.empty()) return bytes;
  return {bytes.begin() + 1, bytes.end()};
}

Asked Now(Machine& m, int position, int value) {
  const char* text = m.Calls().TextForValue(position, value);
  return {position, value, text ? text : ""};
}

// Ticks with changing values, work and MIDI, round after round, on one thread.
void Play(Bench& bench, const std::vector<Machine*>& machines, int round) {
  const tessary::StepParameters step = tessary::FindStepParameters(machines.front()->Desc());
  for (Machine* m : machines) {
    ValueFrame frame = m->Frame();
    if (step.velMult >= 0) frame.Global(step.velMult, (round * 37) % 255);
    frame.Global(step.trigger, round % 4);
    for (int row = 0; row < 4; ++row)
      frame.Track(row, step.note, 60 + (round + row) % 24)
          .Track(row, step.velocity, (round * 11 + row * 50) % 255);
    bench.GetSong().SetSamplesPerTick(Bench::kSamplesPerTick);
    m->Tick(frame);
    m->Work(Bench::kSamplesPerTick / 2);
    m->MidiNote(0, 60 + round % 12, round % 2 == 0 ? 100 : 0);
    m->Work(Bench::kSamplesPerTick / 2);
    if (round % 16 == 15) m->SetTrackCount(4 + round % 5);
  }
}

constexpr int kRounds = 300;
constexpr int kLeastAsks = 200;

}  // namespace

// ---- texts and saves of two machines from two threads while a third plays both -----------------

void TextsAndSaves(const ValidateSubject& subject, const ValidateOptions&, Findings& findings) {
  const char* check = kThreadsTexts;
  CallScope scope("threads: texts and saves asked while another thread plays");
  Bench bench(subject);
  Machine* t = bench.GetTargets().Add(bench.GetSong(), {"T", BuiltinSpec::Synth()});
  Machine* a = bench.Add("A", Bench::DataFor("T"), 4);
  Machine* b = bench.Add("B", Bench::DataFor("T"), 4);
  if (t == nullptr || a == nullptr || b == nullptr || !bench.CanPlay())
    return findings.Add({check, -1, "could not set up the song"});
  a->SetAttribute(0, 1);
  b->SetAttribute(0, 1);
  bench.PlayStep(*a, *t, 81);
  bench.PlayStep(*b, *t, 81);
  const tessary::StepParameters step = tessary::FindStepParameters(a->Desc());
  const int note = static_cast<int>(a->Desc().globals.size()) + step.note;
  const int velocity = static_cast<int>(a->Desc().globals.size()) + step.velocity;
  // Each machine's own texts, of values the other is asked with others; the Note text both ask of
  // A (its target's); what the tracks and velocity scaling decide, anything but null.
  const std::vector<Asked> ofA = {Now(*a, 0, 2), Now(*a, 1, 4), Now(*a, 7, 64), Now(*a, note, 81),
                                  Asked{velocity, 200, {}}};
  const std::vector<Asked> ofB = {Now(*b, 0, 3), Now(*b, 1, 5), Now(*b, 7, 200), Now(*b, note, 90),
                                  Asked{velocity, 100, {}}};
  const Asked noteOfA = ofA[3];
  for (const std::vector<Asked>* list : {&ofA, &ofB})
    for (const Asked& x : *list)
      if (x.position != velocity && x.text.empty())
        return findings.Add(
            {check, -1, "parameter " + std::to_string(x.position) + " has no text to ask"});
  const std::vector<std::uint8_t> savedA = a->SaveMachineData(), savedB = b->SaveMachineData();

  Tally texts, saves;
  std::atomic<bool> done{false};
  auto asker = [&](Machine& own, const std::vector<Asked>& list,
                   const std::vector<std::uint8_t>& saved) {
    for (int n = 0; n < kLeastAsks || !done.load(); ++n) {
      for (const Asked& x : list) Ask(own, x, texts);
      Ask(*a, noteOfA, texts);
      if (n % 8 == 0) {
        const std::vector<std::uint8_t> now = SavedOnThisThread(own);
        saves.Asked();
        if (now != saved)
          saves.Wrong(own.Name() + " saved [" + tessary::SavedDataText(now) + "], not [" +
                      tessary::SavedDataText(saved) + "]");
      }
    }
  };
  std::thread second(asker, std::ref(*a), std::cref(ofA), std::cref(savedA));
  std::thread third(asker, std::ref(*b), std::cref(ofB), std::cref(savedB));
  for (int round = 0; round < kRounds; ++round) Play(bench, {a, b}, round);
  done = true;
  second.join();
  third.join();
  texts.Report(findings, check, "texts");
  saves.Report(findings, check, "saves");
}

// ---- what a tick or OK did, seen at once while other threads ask -------------------------------

void SeenAtOnce(const ValidateSubject& subject, const ValidateOptions&, Findings& findings) {
  const char* check = kThreadsFresh;
  CallScope scope("threads: what a tick or OK did, seen at once while other threads ask");
  Bench bench(subject);
  Machine* t = bench.GetTargets().Add(bench.GetSong(), {"T", BuiltinSpec::Synth()});
  Machine* u = bench.GetTargets().Add(bench.GetSong(), {"U", BuiltinSpec::Synth()});
  if (t == nullptr || u == nullptr || !bench.CanPlay())
    return findings.Add({check, -1, "could not set up the song"});
  u->Builtin()->ReplaceDescription(VariedDescription(u->Builtin()->Desc(), 5));
  constexpr int kLoaded = 48, kChosen = 8;
  std::vector<Machine*> machines;
  for (int i = 0; i < kLoaded + kChosen; ++i)
    machines.push_back(bench.Add("M" + std::to_string(i), Bench::DataFor("T"), 4));
  for (Machine* m : machines)
    if (m == nullptr) return findings.Add({check, -1, "could not set up the song"});
  const tessary::StepParameters step = tessary::FindStepParameters(machines[0]->Desc());
  const int note = static_cast<int>(machines[0]->Desc().globals.size()) + step.note;
  const std::string onT = BuiltinMachine::TextFor(t->Desc().globals[0], 81);
  const std::string onU = BuiltinMachine::TextFor(u->Desc().globals[0], 81);

  Tally fresh;
  std::atomic<int> current{0};
  std::atomic<bool> done{false};
  auto asker = [&] {
    for (int n = 0; n < kLeastAsks || !done.load(); ++n) {
      Machine& m = *machines[static_cast<std::size_t>(current.load())];
      m.Calls().TextForValue(note, 81);
      m.Calls().TextForValue(note + 1, 200);
      if (n % 16 == 0) SavedOnThisThread(m);
    }
  };
  std::thread second(asker), third(asker);
  for (int i = 0; i < kLoaded + kChosen; ++i) {
    Machine& m = *machines[static_cast<std::size_t>(i)];
    current = i;
    if (i < kLoaded) {
      // The tick that resolves the loaded targets: the Note text is the target's from then on.
      m.Work(64);
      bench.Arm(m, 81);
      const char* text = m.Calls().TextForValue(note, 81);
      fresh.Asked();
      if (text == nullptr || onT != text)
        fresh.Wrong("right after the tick that resolved " + m.Name() +
                    "'s targets, its Note text was " + Shown(text) + ", not \"" + onT + "\"");
    } else {
      // OK in its dialog, on this thread: save and texts show the new choice once it returns.
      RunAssignStep(m, *subject.library, Bench::ChoiceFor("U"));
      const std::vector<std::uint8_t> saved = m.SaveMachineData();
      const char* text = m.Calls().TextForValue(note, 81);
      fresh.Asked();
      if (saved != Bench::DataFor("U"))
        fresh.Wrong("right after OK chose U for " + m.Name() + ", it saved [" +
                    tessary::SavedDataText(saved) + "]");
      else if (text == nullptr || onU != text)
        fresh.Wrong("right after OK chose U for " + m.Name() + ", its Note text was " +
                    Shown(text) + ", not \"" + onU + "\"");
    }
  }
  done = true;
  second.join();
  third.join();
  fresh.Report(findings, check, "answers right after the call");
}

// ---- two machines' dialogs opened on two threads at once ---------------------------------------

void DialogsAtOnce(const ValidateSubject& subject, const ValidateOptions&, Findings& findings) {
  const char* check = kThreadsDialogs;
  CallScope scope("threads: two dialogs opened on two threads at once");
  Bench bench(subject);
  bench.GetTargets().Add(bench.GetSong(), {"X", BuiltinSpec::Synth()});
  bench.GetTargets().Add(bench.GetSong(), {"Y", BuiltinSpec::Synth()});
  Machine* a = bench.Add("A", Bench::DataFor("X"), 4);
  Machine* b = bench.Add("B", Bench::DataFor("Y"), 4);
  Machine* c = bench.Add("C", Bench::DataFor("X"), 4);
  if (a == nullptr || b == nullptr || c == nullptr || !bench.CanPlay())
    return findings.Add({check, -1, "could not set up the song"});
  Tally wrong;
  for (int round = 0; round < 6; ++round) {
    const std::string forA = round % 2 == 0 ? "Y" : "X", forB = round % 2 == 0 ? "X" : "Y";
    std::atomic<int> ready{0};
    std::atomic<bool> done{false};
    auto open = [&](Machine& m, const std::string& choice) {
      ready.fetch_add(1);
      while (ready.load() < 2) std::this_thread::yield();
      RunAssignStep(m, *subject.library, Bench::ChoiceFor(choice));
    };
    std::thread second(open, std::ref(*a), forA), third(open, std::ref(*b), forB);
    // Meanwhile the first thread plays a third machine.
    std::thread first([&] {
      for (int n = 0; !done.load(); ++n) Play(bench, {c}, n);
    });
    second.join();
    third.join();
    done = true;
    first.join();
    for (auto [m, choice] : {std::pair<Machine*, std::string>{a, forA}, {b, forB}}) {
      const std::vector<std::uint8_t> saved = m->SaveMachineData();
      wrong.Asked();
      if (saved != Bench::DataFor(choice))
        wrong.Wrong("round " + std::to_string(round) + ": " + m->Name() + " chose " + choice +
                    " in its dialog while the other's was open on another thread, and saves [" +
                    tessary::SavedDataText(saved) + "]");
    }
  }
  wrong.Report(findings, check, "dialogs");
}

}  // namespace khost::validate
