// Many machines of the library in one song, each with its own target, track count and history:
// what one is told must show in its own target alone, and no other machine's texts or saved data
// may change with it; and a machine whose CurrentMachine fails leaves the others playing.
#include <algorithm>
#include <cstdio>

#include "khost/Library.h"
#include "validate/Watchdog.h"
#include "validate/checks/Checker.h"
#include "validate/checks/Checks.h"
#include "validate/world/Bench.h"
#include "validate/world/Ops.h"

namespace khost::validate {
namespace {

std::string Two(int i) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", i);
  return buf;
}

constexpr int kObservedValues[] = {0, 1, 3, 100, 200, 254};

// Everything another machine can see of one: its saved data, and the text of every parameter
// for a few values.
std::vector<std::string> Observe(Machine& m) {
  const std::vector<std::uint8_t> saved = m.SaveMachineData();
  std::vector<std::string> seen{tessary::SavedDataText(saved, saved.size())};
  for (int p = 0; p < m.Desc().ParamCount(); ++p)
    for (int value : kObservedValues) {
      const char* text = m.TextForValue(p, value);
      seen.push_back(text ? text : "(null)");
    }
  return seen;
}

// What entry `i` of Observe is.
std::string Observed(Machine& m, std::size_t i) {
  if (i == 0) return "saves";
  const std::size_t n = std::size(kObservedValues);
  const int p = static_cast<int>((i - 1) / n);
  return "describes " + m.Desc().Param(p).label + " = " +
         std::to_string(kObservedValues[(i - 1) % n]) + " as";
}

class Instances {
 public:
  Instances(const ValidateSubject& subject, std::uint32_t seed, Findings& findings)
      : bench_(subject), rng_(seed), findings_(findings) {
    for (int i = 0; i < kInstances; ++i)
      targets_.push_back(bench_.GetTargets().Add(bench_.GetSong(), ProbePreset(), "T" + Two(i)));
  }

  void Run() {
    {
      Phase phase(*this, 0, "making the machines");
      Create();
    }
    if (static_cast<int>(Live().size()) < kInstances) return;  // reported by Create
    {
      Phase phase(*this, 1, "resolving their targets");
      // Loaded targets are resolved by the first tick after the first work call.
      for (int i : Shuffled()) {
        machines_[static_cast<std::size_t>(i)]->Work(64);
        bench_.EmptyTick(*machines_[static_cast<std::size_t>(i)]);
      }
      for (int i = 0; i < kInstances; ++i)
        baseline_.push_back(Observe(*machines_[static_cast<std::size_t>(i)]));
      Boxes("resolving the targets");
    }
    Independent();
    DestroyAll();
    Boxes("destroying the machines");
  }

 private:
  // Each stretch of calls is bounded by the watchdog on its own.
  struct Phase {
    Phase(Instances& in, int step, std::string what)
        : in_(in), scope_((in.Label(step, std::move(what)))) {}
    Instances& in_;
    CallScope scope_;
  };
  const char* Label(int step, std::string what) {
    findings_.Step(step);
    label_ = "instances: " + std::move(what);
    return label_.c_str();
  }

  // Tracks 1 + 5i mod 128: a different count for each, so that the texts that show it differ.
  static int TracksOf(int i) { return 1 + (5 * i) % 128; }
  static std::string NameOf(int i) { return "K" + Two(i); }

  std::vector<int> Shuffled() {
    std::vector<int> order;
    for (int i = 0; i < kInstances; ++i) order.push_back(i);
    for (int i = kInstances - 1; i > 0; --i)
      std::swap(order[static_cast<std::size_t>(i)],
                order[static_cast<std::size_t>(rng_.Below(i + 1))]);
    return order;
  }

  // In a shuffled order; now and then one made earlier is destroyed again and made later.
  void Create() {
    machines_.assign(kInstances, nullptr);
    std::vector<int> queue = Shuffled();
    while (!queue.empty()) {
      const int i = queue.back();
      queue.pop_back();
      machines_[static_cast<std::size_t>(i)] = bench_.Add(
          NameOf(i), Bench::DataFor(targets_[static_cast<std::size_t>(i)]->Name()), TracksOf(i));
      if (machines_[static_cast<std::size_t>(i)] == nullptr)
        return Lifecycle("machine " + NameOf(i) + " could not be made");
      if (rng_.Chance(25)) {
        const int j =
            queue.empty()
                ? i
                : Live()[static_cast<std::size_t>(rng_.Below(static_cast<int>(Live().size())))];
        // The name is free again: the machine made later under it is a new one.
        bench_.GetSong().Remove(NameOf(j));
        machines_[static_cast<std::size_t>(j)] = nullptr;
        queue.insert(queue.begin() + rng_.Below(static_cast<int>(queue.size()) + 1), j);
      }
    }
    Boxes("making the machines");
  }

  std::vector<int> Live() const {
    std::vector<int> live;
    for (int i = 0; i < kInstances; ++i)
      if (machines_[static_cast<std::size_t>(i)] != nullptr) live.push_back(i);
    return live;
  }

  // Each machine in turn plays a step (and, for a few, takes a MIDI key); only its own target may
  // take it, and every other machine must look as it did.
  void Independent() {
    int round = 0;
    for (int k : Shuffled()) {
      Phase phase(*this, 2, "playing " + NameOf(k));
      Machine& m = *machines_[static_cast<std::size_t>(k)];
      const int note = 1 + k;
      std::vector<int> before;
      for (Machine* t : targets_) before.push_back(bench_.GetTargets().Ticks(t));
      const int ticks = bench_.PlayStep(m, *targets_[static_cast<std::size_t>(k)], note);
      if (ticks != 1 || Bench::NoteOf(*targets_[static_cast<std::size_t>(k)]) != note)
        Lifecycle(NameOf(k) + " played a step into its target " + std::to_string(ticks) + " times");
      if (round++ < 4 && !m.Desc().attributes.empty()) {
        // A key on channel 0 with the MIDI channel 1 plays at once: into this target alone.
        m.SetAttribute(0, 1);
        m.MidiNote(0, 60, 100);
        m.MidiNote(0, 60, 0);
        m.SetAttribute(0, 0);
        // Step 0 still holds the tick's note, so the release left playback running.
        m.StopPlayback();
      }
      for (std::size_t j = 0; j < targets_.size(); ++j) {
        if (static_cast<int>(j) == k) continue;
        if (bench_.GetTargets().Ticks(targets_[j]) != before[j])
          Independence("a step of " + NameOf(k) + " reached the target of " +
                       NameOf(static_cast<int>(j)));
      }
      // Other machines are worked too: each has nothing armed, so nothing may play.
      for (int j : Shuffled())
        if (j != k) machines_[static_cast<std::size_t>(j)]->Work(64);
      for (std::size_t j = 0; j < targets_.size(); ++j)
        if (static_cast<int>(j) != k && bench_.GetTargets().Ticks(targets_[j]) != before[j])
          Independence("after " + NameOf(k) + " played, " + NameOf(static_cast<int>(j)) +
                       " played too");
      for (int j = 0; j < kInstances; ++j) {
        if (j == k) continue;
        const std::vector<std::string> now = Observe(*machines_[static_cast<std::size_t>(j)]);
        const std::vector<std::string>& was = baseline_[static_cast<std::size_t>(j)];
        for (std::size_t i = 0; i < now.size() && i < was.size(); ++i)
          if (now[i] != was[i]) {
            Independence("after a tick into " + NameOf(k) + ", " + NameOf(j) + " " +
                         Observed(*machines_[static_cast<std::size_t>(j)], i) + " \"" + now[i] +
                         "\", not \"" + was[i] + "\"");
            break;
          }
      }
      Boxes("playing the machines one by one");
      baseline_[static_cast<std::size_t>(k)] = Observe(m);
    }
  }

  // In a shuffled order; after each, one of those left still plays into its own target.
  void DestroyAll() {
    for (int k : Shuffled()) {
      Phase phase(*this, 3, "destroying " + NameOf(k));
      bench_.GetSong().Remove(NameOf(k));
      machines_[static_cast<std::size_t>(k)] = nullptr;
      const std::vector<int> live = Live();
      if (live.empty()) break;
      const int j = live[static_cast<std::size_t>(rng_.Below(static_cast<int>(live.size())))];
      if (bench_.PlayStep(*machines_[static_cast<std::size_t>(j)],
                          *targets_[static_cast<std::size_t>(j)], 1 + j) != 1)
        Lifecycle("once " + NameOf(k) + " was destroyed, " + NameOf(j) + " no longer played");
    }
    // And one made after all the others are gone plays as the first one did.
    Phase phase(*this, 3, "a machine made after all others were destroyed");
    Machine* late = bench_.Add("Late", Bench::DataFor(targets_[0]->Name()), 4);
    if (late == nullptr || bench_.PlayStep(*late, *targets_[0], 9) != 1)
      Lifecycle("a machine made after all others were destroyed did not play");
  }

  void Boxes(const std::string& during) {
    for (const MessageBoxRecord& box : bench_.GetSong().TakeMessageBoxes())
      Lifecycle(during + " raised " + FormatMessageBox(box));
    for (const std::string& d : bench_.GetTargets().GuardDamage()) Lifecycle(during + ": " + d);
    const std::vector<std::string> problems = bench_.GetSong().Problems();
    if (problems.size() > problems_) Lifecycle(during + ": " + problems[problems_]);
    problems_ = problems.size();
  }

  void Lifecycle(const std::string& detail) { Add(kInstancesLifecycle, detail); }
  void Independence(const std::string& detail) { Add(kInstancesIndependent, detail); }
  void Add(const char* check, const std::string& detail) {
    // The first few of each are enough to see what goes on.
    int& n = check == kInstancesLifecycle ? lifecycleFindings_ : independentFindings_;
    if (n++ < 3) findings_.Add({check, -1, detail});
  }

  Bench bench_;
  Rng rng_;
  Findings& findings_;
  std::vector<Machine*> targets_;
  std::vector<Machine*> machines_;
  std::vector<std::vector<std::string>> baseline_;
  std::size_t problems_ = 0;
  std::string label_;
  int lifecycleFindings_ = 0;
  int independentFindings_ = 0;
};

}  // namespace

void ManyInstances(const ValidateSubject& subject, const ValidateOptions& options,
                   Findings& findings) {
  Instances(subject, PartSeed(options.seed, 1), findings).Run();
}

std::string DuringInstances(const ValidateOptions&, int step) {
  static const char* const steps[] = {"making the machines", "resolving their targets",
                                      "playing them one by one", "destroying them"};
  return std::string(step >= 0 && step < 4 ? steps[step] : "the instances");
}

void FailedCurrent(const ValidateSubject& subject, const ValidateOptions&, Findings& findings) {
  Checker c(findings, kInstancesCurrentFails);
  const std::pair<CurrentAnswer, const char*> answers[] = {
      {CurrentAnswer::kNull, "null"},
      {CurrentAnswer::kForeignRecord, "a record without its pointer"}};
  for (const auto& [answer, what] : answers) {
    CallScope scope("hostile songs: a CurrentMachine that fails");
    Bench bench(subject);
    Machine* first = bench.GetTargets().Add(bench.GetSong(), {"T1", BuiltinSpec::Synth()});
    Machine* second = bench.GetTargets().Add(bench.GetSong(), {"T2", BuiltinSpec::Synth()});
    Machine* a = bench.Add("A", Bench::DataFor("T1"), 4);
    if (first == nullptr || second == nullptr || a == nullptr)
      return c.Add("could not set up the song");
    bench.PlayStep(*a, *first, 60);
    MachineOptions options;
    options.savedData = KitImplementation::Framed(Bench::DataFor("T2"));
    options.tracks = 4;
    options.currentMachine = answer;
    Machine* b = bench.GetSong().AddMachine(subject.library, "B", options);
    if (b == nullptr) return c.Add("the second machine could not be made");
    bench.PlayStep(*b, *second, 61);
    const int ticks = bench.PlayStep(*a, *first, 62);
    if (ticks != 1 || Bench::NoteOf(*first) != 62)
      c.Add(std::string("once a second machine was told ") + what +
            " by CurrentMachine, the first played " + std::to_string(ticks) +
            " steps into its target");
    c.Boxes(what, bench);
    c.Harm(what, bench);
  }
}

}  // namespace khost::validate
