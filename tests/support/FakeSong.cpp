/*
 * Builds a song on khost for the tests: descriptions become khost records, built-in machines play
 * the other machines, and the machine under test is created through its linked entry points. A
 * built-in machine's calls reach its TestMachine view through a listener and a text source, which
 * log them and then run the test's callbacks. Host keeps the machines it added in one list,
 * removed ones included, and that list serves both the name settings and the query counts. Queries
 * go through the callbacks of the machine added first, so one must be added before the host
 * answers.
 */
#include "support/FakeSong.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "khost/Calls.h"
#include "khost/RawDescription.h"
#include "target/TargetParam.h"

// The machine's entry points, linked in (src/machine/Entry.cpp).
extern "C" const CMachineInfo* GetInfo();
extern "C" CMachineInterface* CreateMachine();

namespace fake {

namespace {

// Shared by the test machines of all hosts and never reset, so an order tells something only when
// compared with another; the first captured call gets 1.
uint64_t callsMade = 0;

// khost calls the entry points as its own declarations have them.
const khost::CMachineInfo* LinkedGetInfo() {
  // The cast passes between two declarations of the same record, so both must lay out its fields
  // alike.
  return reinterpret_cast<const khost::CMachineInfo*>(GetInfo());
}
void* LinkedCreateMachine() { return CreateMachine(); }

// The default is the lowest value, not the no-value code: a note with range 1 to 156 and none 0
// gets default 1.
khost::ParamDesc ToKhost(const Param& p) {
  khost::ParamDesc d;
  d.type = p.type;
  d.label = d.description = p.label;
  d.lowest = p.lowest;
  d.highest = p.highest;
  d.valueNone = p.none;
  d.valueDefault = p.lowest;
  return d;
}

khost::EndOfData ToKhost(Input::PastEnd pastEnd) {
  switch (pastEnd) {
    case Input::PastEnd::kUntouched:
      return khost::EndOfData::kLeaveUntouched;
    case Input::PastEnd::kFillFF:
      return khost::EndOfData::kFillFF;
    case Input::PastEnd::kFillCD:
      return khost::EndOfData::kFillCD;
    default:
      return khost::EndOfData::kZeroFill;
  }
}

khost::CurrentAnswer ToKhost(Host::Current current) {
  switch (current) {
    case Host::Current::kNull:
      return khost::CurrentAnswer::kNull;
    case Host::Current::kRecordWithoutPointer:
      return khost::CurrentAnswer::kForeignRecord;
    default:
      return khost::CurrentAnswer::kOwnRecord;
  }
}

}  // namespace

// The track count goes two ways: a claim of -1 stays -1 in the record the host hands out, while
// the spec that sizes the blocks gets 0. The public lists are the test's own copy; a later change
// through Edit or NullLabel alters the record and leaves the lists and the spec as they were.
Description::Description(std::vector<Param> g, std::vector<Param> t, std::vector<Attr> a,
                         int32_t trackMax)
    : globals(std::move(g)), tracks(std::move(t)), attrs(std::move(a)) {
  spec_.fullName = spec_.shortLabel = "Test";
  spec_.trackMin = 0;
  // The blocks have a row for each track the description claims, and none for a negative claim.
  spec_.trackMax = std::max(trackMax, 0);
  for (const Param& p : globals) spec_.globals.push_back(ToKhost(p));
  for (const Param& p : tracks) spec_.tracks.push_back(ToKhost(p));
  for (const Attr& at : attrs)
    spec_.attributes.push_back({at.label, at.lowest, at.highest, at.defaultValue});
  khost::MachineDesc desc;
  desc.machineKind = 1;
  desc.trackMax = trackMax;
  desc.globals = spec_.globals;
  desc.tracks = spec_.tracks;
  desc.attributes = spec_.attributes;
  desc.fullName = desc.shortLabel = "Test";
  raw_ = std::make_unique<khost::RawDescription>(desc, "");
  const khost::BlockLayout layout(desc);
  globalBytes_ = layout.globalSize;
  rowBytes_ = layout.rowSize;
}

const CMachineInfo* Description::info() const {
  return reinterpret_cast<const CMachineInfo*>(raw_->Info());
}

CMachineInfo& Description::Edit() { return *reinterpret_cast<CMachineInfo*>(raw_->Info()); }

// The record's entries are this description's own memory, written like the counts Edit gives.
void Description::NullLabel(size_t paramPosition) {
  // The position must lie within paramList, as nothing here checks it against the counts.
  const_cast<CParameterInfo*>(Edit().paramList[paramPosition])->label = nullptr;
}

void Description::NullAttrLabel(size_t attrPosition) {
  const_cast<CAttributeInfo*>(Edit().attrList[attrPosition])->label = nullptr;
}

// The owner reports damage for all its blocks, so the name picks out this one's. It must be
// spelled as khost spells it, or damage would pass as intact.
bool Block::GuardsIntact() const {
  for (const khost::GuardDamage& d : owner_->CheckGuards())
    if (d.block == name_) return false;
  return true;
}

// The blocks point into the built-in machine's memory and copy nothing. They are made from the
// parameter `builtin` because the member builtin_ is declared after them and is not yet bound. The
// listener and the text source capture this object, so it must stay at one address.
TestMachine::TestMachine(khost::BuiltinMachine& builtin, std::shared_ptr<Description> d)
    : description(std::move(d)),
      globals(builtin, "global", builtin.GlobalBlock(),
              static_cast<size_t>(builtin.Layout().globalSize)),
      tracks(builtin, "track", builtin.TrackBlock(),
             static_cast<size_t>(builtin.Layout().TrackBlockSize())),
      attrs(builtin, "attribute", reinterpret_cast<uint8_t*>(builtin.AttributeBlock()),
            sizeof(int32_t) * static_cast<size_t>(builtin.Layout().attrCount)),
      builtin_(builtin) {
  // Copies and logs are this view's, made only while `capture` is on.
  builtin_.SetRecording(false);
  builtin_.HandOut(reinterpret_cast<const khost::CMachineInfo*>(description->info()));
  builtin_.SetListener(
      [this](khost::BuiltinMachine&, khost::BuiltinMachine::CallKind kind) { Called(kind); });
  builtin_.SetTextSource([this](int param, int value) { return Text(param, value); });
}

// The snapshot is taken and logged before the callback runs. What the callback writes into the
// blocks is therefore not in this call's copy, and a captured call nested inside it gets a later
// order: 1 for the outer call, 2 for the inner.
void TestMachine::Called(khost::BuiltinMachine::CallKind kind) {
  using Kind = khost::BuiltinMachine::CallKind;
  if (kind == Kind::kTextForValue) return;  // Text's
  ++callCount;
  if (capture) {
    Call c{kind == Kind::kProcessTick ? Call::kTick : Call::kApplyAttributes,
           globals.Snapshot(),
           tracks.Snapshot(),
           {},
           ++callsMade};
    for (size_t i = 0; i < description->attrs.size(); ++i)
      c.attrs.push_back(Attr(static_cast<int>(i)));
    calls.push_back(std::move(c));
  }
  const std::function<void()>& then = kind == Kind::kProcessTick ? onTick : onApplyAttributes;
  if (then) then();
}

// With sharedText set it returns before touching textRequests or text_, the state that threads
// would share. Otherwise the answer lives in text_ until the next request overwrites it. The
// longest text needs 25 bytes of the 32: the letter, the equals sign, two numbers of 11 characters
// and the NUL.
const char* TestMachine::Text(int32_t param, int32_t value) {
  if (sharedText) return sharedText(param, value);
  textRequests.emplace_back(param, value);
  if (onText) onText();
  std::snprintf(text_, sizeof text_, "p%d=%d", param, value);
  return text_;
}

bool TestMachine::GuardsIntact() const {
  return globals.GuardsIntact() && tracks.GuardsIntact() && attrs.GuardsIntact();
}

void TestMachine::Fill(uint8_t pattern) {
  for (Block* b : {&globals, &tracks, &attrs}) std::fill(b->data(), b->data() + b->size(), pattern);
}

// The block is plain bytes, so the value is copied out instead of being read through an int32_t
// pointer. The index must lie within the attribute block.
int32_t TestMachine::Attr(int index) const {
  int32_t v;
  std::memcpy(&v, attrs.data() + sizeof(int32_t) * index, sizeof v);
  return v;
}

Input::Input(std::vector<uint8_t> bytes, PastEnd pastEnd)
    : stream_(std::move(bytes), ToKhost(pastEnd)), pastEnd_(pastEnd) {}

// The stream does the reading and filling; the count of bytes past the end, taken before and
// after, shows how much of this read has gone beyond the filler limit.
void Input::ReadBytes(void* destination, int32_t count) {
  const size_t before = stream_.BytesPastEnd();
  stream_.Read(destination, count);
  const size_t after = stream_.BytesPastEnd();
  // Past the filler's end, zeros; the bytes past the end of the data are the last of this read.
  if (pastEnd_ == PastEnd::kZeroFill || pastEnd_ == PastEnd::kUntouched || after <= kMostFiller)
    return;
  // With the limit at 16777216, a read of 10 bytes that moves the count from 16777210 to 16777220
  // keeps 6 filler bytes and zeroes the last 4. Once the count is already over the limit, max
  // picks `before` and all of this read's bytes past the end become zeros.
  const size_t zeros = after - std::max(before, kMostFiller);
  std::memset(static_cast<uint8_t*>(destination) + count - zeros, 0, zeros);
}

Host::Host(int slot) : song_(khost::Song::kDefaultSamplesPerTick, slot), timing(song_.Timing()) {
  timing.samplesPerTick = 1000;
  // The tests watch boxes themselves (support/MessageWatcher.h).
  song_.SetCaptureMessageBoxes(false);
  library_ = khost::Library::FromFunctions(&LinkedGetInfo, &LinkedCreateMachine, "linked in");
}

Host::~Host() = default;

// The spec is read before the description is moved into the view. The view is held by pointer, so
// the returned reference stays good when more machines are added.
TestMachine& Host::Add(const std::string& name, std::shared_ptr<Description> description) {
  khost::Machine* m = song_.AddBuiltin(description->Spec(), name);
  if (m == nullptr) std::abort();  // a name the song has already
  m->AnswerNameAsNull(nullNames_);
  machines_.push_back(m);
  testMachines_.push_back(std::make_unique<TestMachine>(*m->Builtin(), std::move(description)));
  return *testMachines_.back();
}

// Null `saved` initialises with no input at all, whereas an empty vector still gives the machine a
// stream, holding just the kit's framing.
mi& Host::AddSequencer(const std::string& name, const std::vector<uint8_t>* saved,
                       Input::PastEnd pastEnd) {
  khost::MachineOptions options;
  options.initialise = false;
  // Read once here, so `current` must be set before the call.
  options.currentMachine = ToKhost(current);
  khost::Machine* m = song_.AddMachine(library_, name, options);
  if (m == nullptr) std::abort();  // a name the song has already, or no memory
  // The machine is called straight, on the test's thread; khost keeps no log of it (a log
  // allocates, and threads of the test ask the host at once).
  m->Kit().SetRecording(false);
  m->Host().SetRecording(false);
  m->AnswerNameAsNull(nullNames_);
  machines_.push_back(m);
  // The pointer left CreateMachine as a CMachineInterface, so it goes back to that type first and
  // then down to mi; a direct cast from void* would skip any base offset.
  mi& machine = *static_cast<mi*>(static_cast<CMachineInterface*>(m->Interface()));
  if (saved != nullptr) {
    Input input(khost::KitImplementation::Framed(*saved), pastEnd);
    machine.Initialise(&input);
  } else {
    machine.Initialise(nullptr);
  }
  return machine;
}

// Even to a name another machine has: the name then finds the one added first.
void Host::Rename(const std::string& from, const std::string& to) { song_.Rename(from, to, true); }

// Buzz answers an empty name for a machine it has removed.
void Host::Remove(const std::string& name) {
  // Found before the removal, since afterwards the name finds nothing.
  khost::Machine* m = song_.Find(name);
  if (m != nullptr && song_.Remove(name)) m->AnswerNameAsEmpty(true);
}

void Host::RemoveAndClean(const std::string& name) { song_.Remove(name, true); }

// The new record is handed out before the old description is let go, so the built-in machine is
// not left holding a freed one. An unknown name, or one of the machine under test, changes
// nothing.
void Host::Replace(const std::string& name, std::shared_ptr<Description> description) {
  khost::Machine* m = song_.Find(name);
  TestMachine* t = m != nullptr && m->IsBuiltin() ? ByInterface(m->Interface()) : nullptr;
  if (t == nullptr) return;
  t->builtin_.HandOut(reinterpret_cast<const khost::CMachineInfo*>(description->info()));
  t->description = std::move(description);
}

CHostMachine* Host::RecordOf(const std::string& name) {
  khost::Machine* m = song_.Find(name);
  return m != nullptr ? reinterpret_cast<CHostMachine*>(m->Record().Raw()) : nullptr;
}

TestMachine* Host::ByInterface(const void* machineInterface) {
  for (auto& t : testMachines_)
    if (t->builtin_.Interface() == machineInterface) return t.get();
  return nullptr;
}

// Drops the kit's version byte, so the result can go straight back to AddSequencer, which frames
// it again.
std::vector<uint8_t> Host::Save(mi& machine) {
  khost::OutputStream out;
  khost::MachineCalls(static_cast<CMachineInterface*>(&machine)).Save(out.Raw());
  const std::vector<uint8_t>& bytes = out.Bytes();
  if (bytes.empty() || bytes[0] != khost::KitImplementation::kDataVersion) std::abort();
  return {bytes.begin() + 1, bytes.end()};
}

void* Host::Callbacks() { return machines_.empty() ? nullptr : machines_.front()->Host().Raw(); }

Host::operator CHostCallbacks&() {
  void* host = Callbacks();
  if (host == nullptr) std::abort();  // no machine in the song yet
  return *static_cast<CHostCallbacks*>(host);
}

const CMachineInfo* Host::QueryMachineInfo(CHostMachine* machine) {
  void* host = Callbacks();
  if (host == nullptr) return nullptr;
  return reinterpret_cast<const CMachineInfo*>(khost::CallPosition<const khost::CMachineInfo*>(
      host, khost::host::kQueryMachineInfo, reinterpret_cast<khost::CHostMachine*>(machine)));
}

const char* Host::QueryMachineName(CHostMachine* machine) {
  void* host = Callbacks();
  if (host == nullptr) return nullptr;
  return khost::CallPosition<const char*>(host, khost::host::kQueryMachineName,
                                          reinterpret_cast<khost::CHostMachine*>(machine));
}

// The flag is kept for machines added later; the loop covers those already there.
void Host::NamesNull(bool on) {
  nullNames_ = on;
  for (khost::Machine* m : machines_) m->AnswerNameAsNull(on);
}

// Summed afresh at each conversion, so a test stores it as an int before an action and compares
// afterwards. Removed machines still count.
Host::Queries::operator int() const {
  int n = 0;
  for (khost::Machine* m : host_.machines_) n += m->Host().Tally(position_);
  return n;
}

std::shared_ptr<Description> SynthDescription(int32_t trackMax) {
  return std::make_shared<Description>(
      std::vector<Param>{{ptNote, "Root", 1, 156, 0}},
      std::vector<Param>{{ptNote, "Note", 1, 156, 0}, {ptByte, "Velocity", 0, 254, 255}},
      std::vector<Attr>{}, trackMax);
}

// Works on copies, so `from` is unchanged. The track count comes from its record and so carries a
// change made through Edit; labels come from the lists, so a nulled one returns.
std::shared_ptr<Description> Changed(const Description& from, const Change& change) {
  Lists lists{from.globals, from.tracks, from.attrs};
  change(lists);
  return std::make_shared<Description>(std::move(lists.globals), std::move(lists.tracks),
                                       std::move(lists.attrs), from.info()->trackMax);
}

// The result may point into `attribute`, which must then live as long as the result is used.
const CParameterInfo* DescriptorNow(const CTargetParam& target, CParameterInfo& attribute) {
  const CMachineInfo* info = target.host->QueryMachineInfo(target.machine);
  return info != nullptr ? target.Descriptor(*info, attribute) : nullptr;
}

}  // namespace fake
