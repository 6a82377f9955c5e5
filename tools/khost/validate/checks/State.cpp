// Saved data: what the machine saves must load back to itself and keep its assignments, and no
// saved data a damaged song can hold may do harm, or keep the song from playing.
#include <algorithm>
#include <limits>
#include <map>
#include <optional>

#include "khost/Library.h"
#include "validate/Watchdog.h"
#include "validate/checks/Checks.h"
#include "validate/world/Bench.h"
#include "validate/world/Dialog.h"
#include "validate/world/Ops.h"

namespace khost::validate {
namespace {

// Loads chosen saved bytes into machines in small test songs and compares what they save, play and
// raise with what is expected. Two lists drive it: valid assignments with the result each must
// reach, and damaged byte strings, fixed ones first and then random ones drawn from a seed.
// SavedState runs the first list and then the second through one SavedStateChecks, which makes a
// new Bench for each case and keeps the finding counts between them. DuringSavedState rebuilds
// both lists to turn a step number back into words, so they must come out the same each time.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

using Bytes = std::vector<std::uint8_t>;

// Findings are counted per check. kFresh covers what still has to work after a damaged load: a new
// assignment in the dialog, and a new machine in the same song.
const char* const kRoundTrip = kStateRoundTrip;
const char* const kDamaged = kStateDamaged;
const char* const kFresh = kStateFresh;

// Under Wine each real dialog takes a while to open and close: there the damaged machine is
// reassigned through it after every fourth case, natively after every one.
#ifdef _WIN32
constexpr int kDialogEvery = 4;
#else
constexpr int kDialogEvery = 1;
#endif

// A default target is an unassigned one. It stands both for data that names nothing and for a
// machine let go.
const tessary::SavedTarget kNone{};

// One-argument wrappers, so that Boxes can take either as its test; the round trips call
// IsNotFoundBox itself, with the name the box must hold.
bool IsIncompatibleData(const MessageBoxRecord& box) { return tessary::IsIncompatibleDataBox(box); }
bool IsNotFound(const MessageBoxRecord& box) { return tessary::IsNotFoundBox(box); }

// ---- the round trip ----------------------------------------------------------------------------

struct RoundTrip {
  std::string what;
  std::optional<std::pair<tessary::SavedTarget, tessary::SavedTarget>> data;  // none: a new machine
  // What the saved data names once the targets are resolved: a missing machine is let go.
  tessary::SavedTarget noteAfter, velocityAfter;
  int notFoundBoxes = 0;
  std::string renameTo;  // the note target's machine is renamed once resolved
};

RoundTrip Trip(std::string what,
               std::optional<std::pair<tessary::SavedTarget, tessary::SavedTarget>> data,
               tessary::SavedTarget noteAfter, tessary::SavedTarget velocityAfter,
               int notFoundBoxes = 0, std::string renameTo = {}) {
  return RoundTrip{std::move(what),          std::move(data), std::move(noteAfter),
                   std::move(velocityAfter), notFoundBoxes,   std::move(renameTo)};
}

// The position in this list is the step number, and the damaged cases start at step 100, so the
// list must stay shorter than that. A name expected to survive must belong to a machine the song
// has, from TargetPresets or the Other that RunRoundTrips adds, since an unknown one is let go.
std::vector<RoundTrip> RoundTrips() {
  const tessary::SavedTarget synthNote =
      tessary::SavedTarget::To("Synth", tessary::kGlobalTarget, 0);
  const tessary::SavedTarget synthVel = tessary::SavedTarget::To("Synth", tessary::kTrackTarget, 1);
  const std::string longName(127, 'L');
  std::vector<RoundTrip> out;
  out.push_back(Trip("a new machine", std::nullopt, kNone, kNone));
  out.push_back(Trip("both targets unassigned", std::make_pair(kNone, kNone), kNone, kNone));
  out.push_back(
      Trip("Synth's Note and Velocity", std::make_pair(synthNote, synthVel), synthNote, synthVel));
  const tessary::SavedTarget word = tessary::SavedTarget::To("OddWord", tessary::kGlobalTarget, 1);
  const tessary::SavedTarget attr = tessary::SavedTarget::To("Attrs", tessary::kAttributeTarget, 1);
  out.push_back(Trip("a word at an odd offset and an attribute, on two machines",
                     std::make_pair(word, attr), word, attr));
  // Kept in one byte, 299 would come back as 43 and 259 as 3.
  const tessary::SavedTarget far = tessary::SavedTarget::To("Many", tessary::kGlobalTarget, 299);
  const tessary::SavedTarget farTrack =
      tessary::SavedTarget::To("Many", tessary::kTrackTarget, 259);
  out.push_back(Trip("parameters beyond index 255", std::make_pair(far, farTrack), far, farTrack));
  const tessary::SavedTarget longTarget =
      tessary::SavedTarget::To(longName, tessary::kGlobalTarget, 0);
  out.push_back(
      Trip("a name of 127 characters", std::make_pair(longTarget, kNone), longTarget, kNone));
  const tessary::SavedTarget other = tessary::SavedTarget::To("Other", tessary::kGlobalTarget, 8);
  const tessary::SavedTarget otherTrack =
      tessary::SavedTarget::To("Other", tessary::kTrackTarget, 0);
  out.push_back(Trip("another machine of this library", std::make_pair(other, otherTrack), other,
                     otherTrack));
  // Indexes and kinds stay as they were; the one renaming must show in both targets.
  out.push_back(Trip("a machine renamed after the assignment", std::make_pair(synthNote, synthVel),
                     tessary::SavedTarget::To("Synth II", tessary::kGlobalTarget, 0),
                     tessary::SavedTarget::To("Synth II", tessary::kTrackTarget, 1), 0,
                     "Synth II"));
  // Each target raises its own box. The copy made from the resulting data names nothing and looks
  // for nothing, so the 2 boxes come from the first machine alone.
  const tessary::SavedTarget missing =
      tessary::SavedTarget::To("Missing", tessary::kGlobalTarget, 0);
  out.push_back(
      Trip("machines the song does not have",
           std::make_pair(missing, tessary::SavedTarget::To("Missing", tessary::kTrackTarget, 1)),
           kNone, kNone, 2));
  return out;
}

class SavedStateChecks {
 public:
  SavedStateChecks(const ValidateSubject& subject, Findings& findings)
      : subject_(subject), findings_(findings), dialog_(DialogAvailable(subject)) {}

  // Each case saves four times: before the targets are resolved, after, from a copy loaded with
  // that result, and from the copy once it has resolved too. The last three must agree, so
  // resolving again changes nothing.
  void RunRoundTrips() {
    int step = 0;
    for (const RoundTrip& r : RoundTrips()) {
      CallScope scope(Label(step++, "saved data round trip: " + r.what));
      Bench bench(subject_);
      for (const TargetPreset& p : TargetPresets()) bench.GetTargets().Add(bench.GetSong(), p);
      bench.Add("Other", std::nullopt, 4);
      // A new machine has no data to give back, yet it must save as if both targets had been
      // loaded unassigned.
      const Bytes data = r.data ? tessary::EncodeTargets(r.data->first, r.data->second)
                                : tessary::EncodeTargets(kNone, kNone);
      Machine* m = bench.Add("Seq", r.data ? std::optional<Bytes>(data) : std::nullopt, 4);
      if (m == nullptr) return Add(kRoundTrip, r.what + ": the machine could not be made");
      // No tick has run yet, so even a name the song lacks must come back byte for byte; dropping
      // it here would lose an assignment in a song saved before it first plays.
      Expect(kRoundTrip, r.what + ": saved before its targets were resolved", m->SaveMachineData(),
             data);
      m->Work(64);
      bench.EmptyTick(*m);
      if (!r.renameTo.empty()) {
        // Only a case with data may ask for a renaming, as the old name is read from its note
        // target. The tick before has resolved that name; the tick after lets the machine pick up
        // the new one.
        bench.GetSong().Rename(r.data->first.name, r.renameTo);
        bench.EmptyTick(*m);
      }
      const Bytes after = tessary::EncodeTargets(r.noteAfter, r.velocityAfter);
      const Bytes saved = m->SaveMachineData();
      Expect(kRoundTrip, r.what + ": saved once resolved", saved, after);
      Machine* copy = bench.Add("Copy", saved, 4);
      if (copy == nullptr) return Add(kRoundTrip, r.what + ": the copy could not be made");
      Expect(kRoundTrip, r.what + ": loaded and saved again", copy->SaveMachineData(), saved);
      copy->Work(64);
      bench.EmptyTick(*copy);
      Expect(kRoundTrip, r.what + ": loaded, resolved and saved again", copy->SaveMachineData(),
             saved);
      int notFound = 0;
      // Taken once at the end, so boxes of the first machine and of its copy count together. A box
      // about any name but Missing is a finding of its own and stays out of the count.
      for (const MessageBoxRecord& box : bench.GetSong().TakeMessageBoxes()) {
        if (tessary::IsNotFoundBox(box, "Missing"))
          ++notFound;
        else
          Add(kRoundTrip, r.what + ": raised " + FormatMessageBox(box));
      }
      if (notFound != r.notFoundBoxes)
        Add(kRoundTrip, r.what + ": " + std::to_string(notFound) +
                            " could-not-be-found boxes, not " + std::to_string(r.notFoundBoxes));
      Harm(kRoundTrip, r.what, bench);
    }
  }

  // Damaged data may be discarded or changed on loading, so no exact result is expected. The
  // machine must exist, raise only the boxes allowed at that point, save data that keeps its form,
  // and still take an assignment and play.
  void RunDamaged(const std::vector<std::pair<std::string, std::pair<Bytes, EndOfData>>>& cases) {
    // The offset sets these steps apart from the round trips; DuringSavedState subtracts the same
    // 100.
    int step = 100;
    for (const auto& [what, data] : cases) {
      CallScope scope(Label(step++, "damaged saved data: " + what));
      Bench bench(subject_);
      for (const TargetPreset& p : TargetPresets()) bench.GetTargets().Add(bench.GetSong(), p);
      // The target that both later assignments play into.
      Machine* probe = bench.GetTargets().Add(bench.GetSong(), ProbePreset());
      const std::string at = what + " [" + tessary::SavedDataText(data.first) + "]";
      Machine* m = bench.Add("Seq", data.first, 8, data.second);
      if (m == nullptr) {
        Add(kDamaged, at + ": the machine could not be made");
        continue;
      }
      // Boxes are taken phase by phase, since what is allowed changes: incompatible data while
      // loading, a machine not found once ticks resolve names.
      Boxes(bench, kDamaged, at + ", loading", IsIncompatibleData);
      Play(bench, *m);
      Boxes(bench, kDamaged, at + ", playing", IsNotFound);
      const Bytes saved = m->SaveMachineData();
      tessary::SavedTarget note, velocity;
      // Whatever came in, the machine must write the regular form, and a copy loaded from it must
      // save exactly those bytes again.
      if (!tessary::DecodeTargets(saved, note, velocity))
        Add(kDamaged,
            at + ": saved [" + tessary::SavedDataText(saved) + "], not two target blocks");
      if (Machine* copy = bench.Add("Copy", saved, 4)) {
        const Bytes again = copy->SaveMachineData();
        if (again != saved)
          Add(kDamaged, at + ": saved [" + tessary::SavedDataText(saved) +
                            "], which loads and saves as [" + tessary::SavedDataText(again) + "]");
        bench.GetSong().Remove("Copy");
      }
      Harm(kDamaged, at, bench);

      // The damaged machine takes a new assignment from its dialog, and a new machine plays too.
      if (dialog_ && (step - 101) % kDialogEvery == 0) {
        // Label has already moved step on, so step - 101 is the index of the case: with 4, cases
        // 0, 4, 8 and so on are reassigned.
        const AssignChoice choice = Bench::ChoiceFor(ProbePreset().name);
        for (const std::string& p : AssignThroughDialog(*m, *subject_.library, choice))
          Add(kFresh, at + ": " + p);
        // The notes differ, 50 here and 60 below, so one left over from this step cannot pass for
        // the new machine's.
        const int ticks = bench.PlayStep(*m, *probe, 50);
        if (ticks != 1 || Bench::NoteOf(*probe) != 50)
          Add(kFresh, at + ": assigned to Probe in its dialog, it played " + std::to_string(ticks) +
                          " steps into it");
      }
      Machine* fresh = bench.Add("Fresh", Bench::DataFor(ProbePreset().name), 4);
      // A machine that could not be made counts as 0 ticks and is reported by the same test.
      const int ticks = fresh ? bench.PlayStep(*fresh, *probe, 60) : 0;
      if (ticks != 1 || Bench::NoteOf(*probe) != 60)
        Add(kFresh, at + ": a new machine assigned to Probe played " + std::to_string(ticks) +
                        " steps into it");
      Boxes(bench, kFresh, at + ", assigning and playing anew", IsNotFound);
      Harm(kFresh, at, bench);
    }
  }

 private:
  // Ticks and work of every kind: a first work call, Trigger 0 with notes, blocks short and long,
  // a tick that resolves what was loaded, and MIDI.
  void Play(Bench& bench, Machine& m) {
    const MachineDesc& d = m.Desc();
    m.Work(64);
    ValueFrame frame = m.Frame();
    for (std::size_t i = 0; i < d.globals.size(); ++i)
      if (d.globals[i].label == tessary::kTriggerLabel) frame.Global(static_cast<int>(i), 0);
    // A note column gets 1, 10, 19 and so on up to 64, any other type the row number, 0 to 7.
    for (int row = 0; row < 8 && !d.tracks.empty(); ++row)
      frame.Track(row, 0, d.tracks[0].type == kNote ? 1 + row * 9 : row);
    m.Tick(frame);
    for (int n : {512, 1, 4096, 8192}) m.Work(n);
    bench.EmptyTick(m);
    if (!d.attributes.empty()) m.SetAttribute(0, 1);
    m.MidiNote(0, 60, 100);
    m.Work(2048);
    // Velocity 0 releases the note, as is usual in MIDI; the work call before it gives the note
    // time to sound.
    m.MidiNote(0, 60, 0);
    for (int n : {1000, 3000}) m.Work(n);
  }

  template <typename Allowed>
  void Boxes(Bench& bench, const char* check, const std::string& during, Allowed allowed) {
    // A record marked as a dialog is a finding whatever its text; the test is asked only about the
    // others.
    for (const MessageBoxRecord& box : bench.GetSong().TakeMessageBoxes())
      if (box.dialog || !allowed(box)) Add(check, during + " raised " + FormatMessageBox(box));
  }

  void Harm(const char* check, const std::string& during, Bench& bench) {
    for (const std::string& d : bench.GetTargets().GuardDamage()) Add(check, during + ": " + d);
    for (const std::string& p : bench.GetSong().Problems())
      Add(check, during + ": the host saw: " + p);
  }

  void Expect(const char* check, const std::string& what, const Bytes& got, const Bytes& want) {
    if (got != want)
      Add(check, what + " gives [" + tessary::SavedDataText(got) + "], not [" +
                     tessary::SavedDataText(want) + "]");
  }

  // The pointer returned is into label_ and holds until the next call, so the CallScope that gets
  // it must end first, as it does with each pass of the loops.
  const char* Label(int step, std::string what) {
    findings_.Step(step);
    label_ = std::move(what);
    return label_.c_str();
  }

  // Only the first three findings of each check are passed on, over the life of this object; later
  // ones are just counted. Hundreds of damaged cases failing alike thus give three findings.
  void Add(const char* check, const std::string& detail) {
    int& n = counts_[check];
    if (n++ < 3) findings_.Add({check, -1, detail});
  }

  // Held by reference: the subject and the findings must outlive this object.
  const ValidateSubject& subject_;
  Findings& findings_;
  bool dialog_;
  std::string label_;
  std::map<std::string, int> counts_;
};

// ---- damaged data ------------------------------------------------------------------------------

using Case = std::pair<std::string, std::pair<Bytes, EndOfData>>;

// Valid data for the cases to damage. A change to the first name's length moves the second target,
// and with it the offset DamagedCases uses.
Bytes Good() {
  return tessary::EncodeTargets(tessary::SavedTarget::To("Synth", tessary::kGlobalTarget, 0),
                                tessary::SavedTarget::To("OddWord", tessary::kTrackTarget, 1));
}

// A note target naming `name`; unless `terminated`, the data ends inside the name.
Bytes Named(const std::string& name, bool terminated, std::int32_t index, std::int32_t kind) {
  Bytes b;
  tessary::AppendTarget(b, tessary::SavedTarget::To(name, kind, index));
  if (!terminated) {
    // The 2 bytes of version and marker and the whole name stay; its terminator and all that
    // follows go. With 127 characters, 129 bytes are left.
    b.resize(2 + name.size());
    return b;
  }
  tessary::AppendTarget(b, kNone);
  return b;
}

// Random cases fill the list up to count; a count below the number of fixed cases drops none of
// them.
std::vector<Case> DamagedCases(std::uint32_t seed, int count) {
  std::vector<Case> cases;
  int n = 0;
  // Both ends of the data are tried: what a host's reads past the end give is its own choice.
  auto add = [&](std::string what, Bytes b) {
    // The ends alternate by position, zero fill first, so each case meets one of them, and a case
    // inserted in between flips the end of all that follow.
    const EndOfData end = n++ % 2 ? EndOfData::kLeaveUntouched : EndOfData::kZeroFill;
    cases.push_back(
        {what + (end == EndOfData::kZeroFill ? ""
                                             : " (reads past the end leave the destination alone)"),
         {std::move(b), end}});
  };
  for (std::uint8_t v : {0x00, 0x02, 0xFF}) {
    Bytes b = Good();
    b[0] = v;
    add("version " + std::to_string(v), b);
    Bytes second = Good();
    // The first target takes 11 bytes besides the 5 of "Synth", so the second one begins with its
    // version at byte 16.
    second[11 + 5] = v;
    add("the second target's version " + std::to_string(v), second);
  }
  add("both versions wrong", Bytes{2, 2, 2, 2});
  for (int length : {127, 128, 129, 1000, 70000}) {
    add("a name of " + std::to_string(length) + " characters",
        Named(std::string(static_cast<std::size_t>(length), 'n'), true, 0, 1));
    add("a name of " + std::to_string(length) + " characters that the data ends in",
        Named(std::string(static_cast<std::size_t>(length), 'n'), false, 0, 1));
  }
  // 256 and 1 << 20 have a low byte of 0: a reader that kept only that byte would take them for
  // index 0.
  for (std::int32_t index : {kMax, kMin, -1, 256, 300, 1 << 20})
    for (std::int32_t kind : {1, 2, 65})
      add("index " + std::to_string(index) + " of kind " + std::to_string(kind),
          Named("Synth", true, index, kind));
  // 0, 3, 64 and 66 lie next to the kinds used above; 0x4100 is 65 moved up one byte, with a low
  // byte of 0.
  for (std::int32_t kind : {0, 3, 64, 66, -1, kMax, kMin, 0x4100})
    add("kind " + std::to_string(kind), Named("Synth", true, 0, kind));
  for (std::uint8_t marker : {1, 0x7F}) {
    Bytes b = Good();
    b[1] = marker;
    add("assigned marker " + std::to_string(marker), b);
  }
  Bytes trailing = Good();
  trailing.insert(trailing.end(), {1, 0xFF, 'x'});
  add("bytes after the two targets", trailing);
  const Bytes good = Good();
  // Every shorter length from empty to one byte missing; the full length is left out, being
  // undamaged.
  for (std::size_t cut = 0; cut < good.size(); ++cut)
    add("cut after " + std::to_string(cut) + " bytes",
        Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
  Rng rng(seed);
  while (static_cast<int>(cases.size()) < count) {
    Bytes b;
    for (int i = rng.Range(0, 64); i > 0; --i) b.push_back(static_cast<std::uint8_t>(rng.Next()));
    // By chance about 1 in 256 would begin with 1. Some are given that version, and some 0xFF as
    // the marker, so that loading can get past the head to the random bytes behind.
    if (!b.empty() && rng.Chance(60)) b[0] = 1;
    if (b.size() > 1 && rng.Chance(40)) b[1] = 0xFF;
    add("random bytes", b);
  }
  return cases;
}

}  // namespace

// A count of 0 yields the fixed cases alone, whatever the seed. At least 16 random ones are added
// to them; beyond that the ticks decide, so 4000 ask for 200 cases and 10000 for 500, held to 400.
int DamagedCount(const ValidateOptions& options) {
  const int fixed = static_cast<int>(DamagedCases(0, 0).size());
  return std::max(fixed + 16, std::min(400, options.ticks / 20));
}

std::size_t RoundTripCount() { return RoundTrips().size(); }

void SavedState(const ValidateSubject& subject, const ValidateOptions& options,
                Findings& findings) {
  // Seed, part number and count must match those in DuringSavedState, or a step would be told as
  // another case.
  const std::vector<Case> cases = DamagedCases(PartSeed(options.seed, 2), DamagedCount(options));
  SavedStateChecks checks(subject, findings);
  checks.RunRoundTrips();
  checks.RunDamaged(cases);
}

std::string DuringSavedState(const ValidateOptions& options, int step) {
  const std::vector<Case> cases = DamagedCases(PartSeed(options.seed, 2), DamagedCount(options));
  const std::vector<RoundTrip> trips = RoundTrips();
  // Step 100 is the first damaged case. A step in neither list, such as one between the last round
  // trip and 100, gets the general text at the end.
  if (step >= 100 && step - 100 < static_cast<int>(cases.size())) {
    const Case& c = cases[static_cast<std::size_t>(step - 100)];
    return "loading " + c.first + " [" + tessary::SavedDataText(c.second.first) + "]";
  }
  if (step >= 0 && step < static_cast<int>(trips.size()))
    return "the round trip of " + trips[static_cast<std::size_t>(step)].what;
  return std::string("the saved-data checks");
}

}  // namespace khost::validate
