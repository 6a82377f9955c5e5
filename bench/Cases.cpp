// Songs of the unit-test fixture with capturing turned off, so that a target machine's tick only
// counts and allocates nothing: what a case measures is this machine's work, the fixture host's
// short answers and the target machine's empty tick.
#include "Cases.h"

#include <cstring>

#include "Floor.h"
#include "machine/Machine.h"
#include "support/FakeSong.h"
#include "support/Ticks.h"
#include "target/DescriptionCheck.h"
#include "target/TargetParam.h"

namespace bench {

namespace {

// Hides where a pointer came from, so that a call through it stays a call through the table as
// the host makes it (the compiler would otherwise see the final class and call directly).
template <class T>
T* Opaque(T* p) {
  asm volatile("" : "+r"(p));
  return p;
}

constexpr int32_t kBlock = 256;      // samples per work call, a common host block
constexpr int32_t kPlayedNote = 81;  // C-5
constexpr int32_t kPlayedVel = 200;
constexpr int32_t kSentVel = 199;  // 200 scaled onto 0..254 at Vel Mult 128

class Song final : public Scene {
 public:
  using Loop = void (*)(Song&, int64_t);
  explicit Song(Loop loop) : loop_(loop) {}

  void Run(int64_t n) override { loop_(*this, n); }
  int64_t TargetCalls() const override {
    int64_t calls = 0;
    for (const fake::TestMachine* t : targets) calls += t->callCount;
    return calls;
  }

  fake::Host host;
  mi* m = nullptr;
  CMachineInterface* iface = nullptr;  // the machine as the host holds it
  std::vector<fake::TestMachine*> targets;
  // TextForValue's arguments.
  int32_t param = 0, value = 0;
  // What the floor writes: each target's blocks, their no-value images and the sent bytes.
  FloorMachine floors[2] = {};
  std::vector<uint8_t> globalImages[2], trackImages[2];
  FloorStore note = {}, velocity = {};
  // What the checked floor sends, and where.
  FloorTarget noteParam = {tkTrack, 0}, velParam = {tkTrack, 1};
  FloorStep step = {0, kPlayedNote, kPlayedVel, 1.0f};

 private:
  Loop loop_;
};

// --- The target machines -----------------------------------------------------------------------

// Globals of every type and both kinds of no-value code; track parameters led by Note and
// Velocity (the targets), a row of 8 with words among them, repeated for longer rows.
std::shared_ptr<fake::Description> TargetDescription(int32_t trackMax, int32_t trackParams) {
  std::vector<fake::Param> globals{{ptNote, "Root", 1, 156, 0},
                                   {ptByte, "Level", 0, 254, 255},
                                   {ptWord, "Length", 0, 65534, 0xFFFF},
                                   {ptSwitch, "Hold", 0, 1, 255}};
  const std::vector<fake::Param> row{
      {ptNote, "Note", 1, 156, 0},          {ptByte, "Velocity", 0, 254, 255},
      {ptWord, "Cutoff", 0, 65534, 0xFFFF}, {ptSwitch, "Glide", 0, 1, 255},
      {ptByte, "Pan", 0, 254, 255},         {ptNote, "Slide", 1, 156, 0},
      {ptWord, "Offset", 0, 65534, 0xFFFF}, {ptByte, "Effect", 1, 254, 0}};
  std::vector<fake::Param> tracks;
  for (int32_t k = 0; k < trackParams; ++k)
    tracks.push_back(row[static_cast<size_t>(k) % row.size()]);
  return std::make_shared<fake::Description>(std::move(globals), std::move(tracks),
                                             std::vector<fake::Attr>{}, trackMax);
}

// A block as a reset leaves it, from the parameters alone.
std::vector<uint8_t> NoValueImage(const std::vector<fake::Param>& params, int32_t rows) {
  std::vector<uint8_t> image;
  for (int32_t r = 0; r < rows; ++r)
    for (const fake::Param& p : params) {
      image.push_back(static_cast<uint8_t>(p.none));
      if (p.type == ptWord) image.push_back(static_cast<uint8_t>(p.none >> 8));
    }
  return image;
}

int64_t BlockBytes(const fake::Description& d) {
  return d.GlobalBytes() + static_cast<int64_t>(d.info()->trackMax) * d.RowBytes();
}

// --- The songs ---------------------------------------------------------------------------------

// A sequencer of `steps` steps past its first work call, every step holding C-5 at velocity 200;
// the note target is track parameter 0 of machine "A", the velocity target track parameter 1 of
// "A" or of a second machine "B" of the same kind.
std::unique_ptr<Song> MakeSong(Song::Loop loop, std::shared_ptr<fake::Description> d,
                               bool twoMachines, int32_t steps) {
  auto s = std::make_unique<Song>(loop);
  for (const char* name : {"A", "B"}) {
    if (!twoMachines && std::strcmp(name, "B") == 0) break;
    fake::TestMachine& t = s->host.Add(name, d);
    t.capture = false;
    s->targets.push_back(&t);
  }
  s->m = &s->host.AddSequencer("Tessary");
  s->iface = s->m;
  mi& m = *s->m;
  m.SetTrackCount(steps);
  m.noteTarget->Assign("A", tkTrack, 0);
  m.velTarget->Assign(twoMachines ? "B" : "A", tkTrack, 1);
  ticks::Steps(m, std::vector<int32_t>(static_cast<size_t>(steps), kPlayedNote),
               std::vector<int32_t>(static_cast<size_t>(steps), kPlayedVel));
  m.OnSamples(nullptr, 1, 0);  // the first work call: from here on every tick checks the targets

  for (size_t k = 0; k < s->targets.size(); ++k) {
    fake::TestMachine& t = *s->targets[k];
    s->globalImages[k] = NoValueImage(d->globals, 1);
    s->trackImages[k] = NoValueImage(d->tracks, d->info()->trackMax);
    // The host as the machine itself asks it.
    s->floors[k] = FloorMachine{s->m->host,
                                s->host.RecordOf(k == 0 ? "A" : "B"),
                                t.Interface(),
                                s->globalImages[k].data(),
                                s->globalImages[k].size(),
                                s->trackImages[k].data(),
                                s->trackImages[k].size()};
  }
  // Row 0 (Target Track 0): Note at its start, Velocity right after it.
  s->note = FloorStore{s->targets.front()->tracks.data(), kPlayedNote};
  s->velocity = FloorStore{s->targets.back()->tracks.data() + 1, kSentVel};
  return s;
}

// One tick with the given globals, tracks left without values.
void Tick(Song& s, int32_t samplesPerTick, const GlobalValues& globals) {
  s.host.timing.samplesPerTick = samplesPerTick;
  s.m->gvals = globals;
  s.m->ProcessTick();
}

// Every global at its no-value code.
constexpr GlobalValues kNoGlobals{0, 0, 0, 255, 255, 255, 255, 255, 255};
// Step Length 1/1, Loop on, 'off' Mode 'off', Vel Mult 128, Trigger at step 0.
constexpr GlobalValues kTriggerAtZero{1, 1, 0, 1, 0, 0, 0, 128, 0};

// --- The operations ----------------------------------------------------------------------------

void IdleWork(Song& s, int64_t n) {
  CMachineInterface* const i = Opaque(s.iface);
  for (int64_t k = 0; k < n; ++k) {
    // Steps of the longest length, counted a sample a block: two billion blocks go by before one
    // falls due, more than a timed run makes (a block's length costs nothing here).
    i->Work(0, 1, 0);
  }
}

void Work(Song& s, int64_t n) {
  CMachineInterface* const i = Opaque(s.iface);
  for (int64_t k = 0; k < n; ++k) i->Work(0, kBlock, 0);
}

void PlayStep(Song& s, int64_t n) {
  mi* const m = s.m;
  for (int64_t k = 0; k < n; ++k) m->PlayStep(0);
}

// A played step's floors (bench/Floor.h), `stepsPerRun` of them to a run.
template <void (*floor)(const FloorMachine&, FloorStore, FloorStore), int32_t stepsPerRun = 1>
void FloorOne(Song& s, int64_t n) {
  for (int64_t k = 0; k < n * stepsPerRun; ++k) floor(s.floors[0], s.note, s.velocity);
}

template <void (*floor)(const FloorMachine&, FloorStore, const FloorMachine&, FloorStore),
          int32_t stepsPerRun = 1>
void FloorTwo(Song& s, int64_t n) {
  for (int64_t k = 0; k < n * stepsPerRun; ++k) floor(s.floors[0], s.note, s.floors[1], s.velocity);
}

template <int32_t stepsPerRun = 1>
void CheckedOne(Song& s, int64_t n) {
  for (int64_t k = 0; k < n * stepsPerRun; ++k)
    CheckedFloorOneMachine(s.floors[0], s.noteParam, s.velParam, s.step);
}

template <int32_t stepsPerRun = 1>
void CheckedTwo(Song& s, int64_t n) {
  for (int64_t k = 0; k < n * stepsPerRun; ++k)
    CheckedFloorTwoMachines(s.floors[0], s.noteParam, s.floors[1], s.velParam, s.step);
}

void ProcessTick(Song& s, int64_t n) {
  CMachineInterface* const i = Opaque(s.iface);
  for (int64_t k = 0; k < n; ++k) i->ProcessTick();
}

// A key pressed and released: the press takes the first free step, the release frees it again.
void KeyPressAndRelease(Song& s, int64_t n) {
  CMachineInterface* const i = Opaque(s.iface);
  for (int64_t k = 0; k < n; ++k) {
    i->MidiNoteIn(0, 60, 100);
    i->MidiNoteIn(0, 60, 0);
  }
}

void TextForValue(Song& s, int64_t n) {
  CMachineInterface* const i = Opaque(s.iface);
  for (int64_t k = 0; k < n; ++k) {
    // The fixture logs every text it is asked for; clearing keeps the log's memory, so it stops
    // allocating once it has grown this far.
    if ((k & 1023) == 0)
      for (fake::TestMachine* t : s.targets) t->textRequests.clear();
    i->TextForValue(s.param, s.value);
  }
}

// --- The cases ---------------------------------------------------------------------------------

std::unique_ptr<Song> SynthSong(Song::Loop loop, int32_t steps) {
  return MakeSong(loop, fake::SynthDescription(16), false, steps);
}

// The dearest work call a song can ask for: a 256-sample block at steps of one sample (a tick of 1
// sample) plays every one of the 256 passes it owes (the count starts each block at 1), the most
// a work call plays (the step clock's budget), each into two machines of the largest description
// the checks accept (every list and trackMax at their bounds, every parameter a word), so each
// step resets two blocks of two megabytes. Over a cycle of 128 steps, every block ends where it
// began.
constexpr int32_t kWorstSteps = 256;

std::shared_ptr<fake::Description> LargestDescription() {
  std::vector<fake::Param> words(kMaxDescriptionCount, {ptWord, "Word", 0, 65534, 0xFFFF});
  words.front() = {ptNote, "Note", 1, 156, 0};
  std::vector<fake::Param> row = words;
  row[1] = {ptByte, "Velocity", 0, 254, 255};
  return std::make_shared<fake::Description>(std::move(words), std::move(row),
                                             std::vector<fake::Attr>{}, kMaxTrackRows);
}

std::unique_ptr<Song> WorstSong(Song::Loop loop) {
  auto s = MakeSong(loop, LargestDescription(), true, kMaxTracks);
  Tick(*s, 1, kTriggerAtZero);
  return s;
}

void AddWorstWorkCases(std::vector<Case>& cases) {
  const int64_t bytes = kWorstSteps * (2 * BlockBytes(*LargestDescription()) + 2);
  const int64_t calls = 2 * kWorstSteps;
  cases.push_back({"Work/worst case", [] { return WorstSong(Work); }, calls, bytes, true});
  cases.push_back({"Work/worst case/checked floor",
                   [] { return WorstSong(CheckedTwo<kWorstSteps>); }, calls, bytes, true});
  cases.push_back({"Work/worst case/floor",
                   [] { return WorstSong(FloorTwo<SendFloorTwoMachines, kWorstSteps>); }, calls,
                   bytes, true});
  cases.push_back({"Work/worst case/memcpy floor",
                   [] { return WorstSong(FloorTwo<MemcpyFloorTwoMachines, kWorstSteps>); }, calls,
                   bytes, true});
}

void AddWorkCases(std::vector<Case>& cases) {
  cases.push_back({"Work/idle",
                   [] {
                     auto s = SynthSong(IdleWork, 16);
                     // Playing, the next step far away: the armed step plays here.
                     Tick(*s, INT32_MAX, kTriggerAtZero);
                     s->iface->Work(0, kBlock, 0);
                     return s;
                   },
                   0, 0});
  const int64_t bytes = BlockBytes(*fake::SynthDescription(16)) + 2;
  cases.push_back({"Work/step due",
                   [] {
                     auto s = SynthSong(Work, 16);
                     Tick(*s, kBlock, kTriggerAtZero);  // one step per block
                     return s;
                   },
                   1, bytes});
  cases.push_back(
      {"Work/step due/checked floor", [] { return SynthSong(CheckedOne<>, 16); }, 1, bytes});
  cases.push_back({"Work/step due/floor",
                   [] { return SynthSong(FloorOne<SendFloorOneMachine>, 16); }, 1, bytes});
  cases.push_back({"Work/step due/memcpy floor",
                   [] { return SynthSong(FloorOne<MemcpyFloorOneMachine>, 16); }, 1, bytes});
  AddWorstWorkCases(cases);
}

void AddTickCases(std::vector<Case>& cases) {
  cases.push_back({"ProcessTick/128 tracks/all values",
                   [] {
                     auto s = SynthSong(ProcessTick, 128);
                     for (int32_t i = 0; i < kMaxTracks; ++i)
                       s->m->tvals[i] = TrackValues{static_cast<uint8_t>(1 + i % 156),
                                                    static_cast<uint8_t>(2 * (i % 127))};
                     // Globals stay in place: every tick takes them all, Trigger included.
                     Tick(*s, 5292, kTriggerAtZero);
                     return s;
                   },
                   0, 0});
  cases.push_back({"ProcessTick/128 tracks/no values",
                   [] {
                     auto s = SynthSong(ProcessTick, 128);
                     Tick(*s, 5292, kNoGlobals);
                     return s;
                   },
                   0, 0});
}

void AddPlayedStepCases(std::vector<Case>& cases) {
  for (const bool two : {false, true})
    for (const int32_t trackParams : {2, 8, 32, kMaxDescriptionCount})
      for (const int32_t trackMax : {1, 16, 128}) {
        const std::string name =
            std::string("PlayStep/") + (two ? "two machines/" : "one machine/") +
            std::to_string(trackMax) + " tracks x " + std::to_string(trackParams) + " params";
        const int64_t bytes =
            (two ? 2 : 1) * BlockBytes(*TargetDescription(trackMax, trackParams)) + 2;
        const int64_t calls = two ? 2 : 1;
        auto make = [two, trackMax, trackParams](Song::Loop loop) {
          return MakeSong(loop, TargetDescription(trackMax, trackParams), two, 16);
        };
        cases.push_back({name, [make] { return make(PlayStep); }, calls, bytes});
        cases.push_back({name + "/checked floor",
                         [make, two] { return make(two ? CheckedTwo<> : CheckedOne<>); }, calls,
                         bytes});
        cases.push_back({name + "/floor",
                         [make, two] {
                           return make(two ? FloorTwo<SendFloorTwoMachines>
                                           : FloorOne<SendFloorOneMachine>);
                         },
                         calls, bytes});
        cases.push_back({name + "/memcpy floor",
                         [make, two] {
                           return make(two ? FloorTwo<MemcpyFloorTwoMachines>
                                           : FloorOne<MemcpyFloorOneMachine>);
                         },
                         calls, bytes});
      }
}

// The reset's row copies alone, in a block of its own: a send's copies against plain memcpy calls.
class Rows final : public Scene {
 public:
  using Fill = void (*)(uint8_t*, size_t, size_t);
  Rows(Fill fill, size_t row, size_t rows) : fill_(fill), row_(row), block_(row * rows, 0) {}
  void Run(int64_t n) override {
    for (int64_t k = 0; k < n; ++k) fill_(Opaque(block_.data()), row_, block_.size());
  }
  int64_t TargetCalls() const override { return 0; }

 private:
  Fill fill_;
  size_t row_;
  std::vector<uint8_t> block_;
};

void AddRowCases(std::vector<Case>& cases) {
  // The rows of the played steps' targets: 2 parameters of a byte, 8 of which two are words.
  for (const size_t row : {2, 10})
    for (const size_t rows : {16, 128}) {
      const std::string name =
          "Rows/" + std::to_string(rows) + " rows x " + std::to_string(row) + " bytes";
      const auto bytes = static_cast<int64_t>(row * (rows - 1));
      cases.push_back(
          {name, [row, rows] { return std::make_unique<Rows>(FillRowsAsSendDoes, row, rows); }, 0,
           bytes});
      cases.push_back({name + "/memcpy floor",
                       [row, rows] { return std::make_unique<Rows>(FillRowsByMemcpy, row, rows); },
                       0, bytes});
    }
}

void AddMidiCases(std::vector<Case>& cases) {
  cases.push_back({"MidiNoteIn/128 steps/key while playing, last step free",
                   [] {
                     auto s = SynthSong(KeyPressAndRelease, 128);
                     s->m->avals = 1;
                     // Other notes in every step but the last: the press searches all the way.
                     std::vector<int32_t> notes;
                     for (int32_t i = 0; i < kMaxTracks - 1; ++i) notes.push_back(1 + i % 64);
                     notes.push_back(kNoteOff);
                     ticks::Steps(*s->m, notes);
                     ticks::Give(*s->m, &GlobalValues::trigger, 0);
                     return s;
                   },
                   0, 0});
  cases.push_back({"MidiNoteIn/128 steps/key while stopped, played at once",
                   [] {
                     auto s = SynthSong(KeyPressAndRelease, 128);
                     s->m->avals = 1;
                     ticks::Steps(*s->m, std::vector<int32_t>(kMaxTracks, kNoteOff));
                     return s;
                   },
                   1, 0});
}

void AddTextCases(std::vector<Case>& cases) {
  // A value of each parameter whose text is formatted (or borrowed) rather than fixed, where
  // there is one: 3 divs, 1/4 ticks, 8, On, Skip, Yes, null, 15.63%, 5, the targets' own texts.
  const int32_t values[] = {3, 4, 8, 1, 2, 1, 0, 20, 5, kPlayedNote, kPlayedVel};
  for (int32_t p = 0; p < 11; ++p) {
    const int32_t value = values[p];
    cases.push_back({"TextForValue/" + std::to_string(p),
                     [p, value] {
                       auto s = SynthSong(TextForValue, 16);
                       Tick(*s, 5292, kNoGlobals);
                       s->param = p;
                       s->value = value;
                       return s;
                     },
                     0, 0});
  }
}

std::vector<Case> MakeCases() {
  std::vector<Case> cases;
  AddWorkCases(cases);
  AddTickCases(cases);
  AddPlayedStepCases(cases);
  AddRowCases(cases);
  AddMidiCases(cases);
  AddTextCases(cases);
  return cases;
}

}  // namespace

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = MakeCases();
  return cases;
}

}  // namespace bench
