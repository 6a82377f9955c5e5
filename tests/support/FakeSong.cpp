#include "support/FakeSong.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "target/TargetParam.h"

namespace fake {

namespace {
int32_t Width(int32_t type) { return type == ptWord ? 2 : 1; }
uint64_t callsMade = 0;
}  // namespace

Description::Description(std::vector<Param> g, std::vector<Param> t, std::vector<Attr> a,
                         int32_t trackMax)
    : globals(std::move(g)), tracks(std::move(t)), attrs(std::move(a)) {
  for (const auto* list : {&globals, &tracks})
    for (const Param& p : *list)
      params_.push_back(CParameterInfo{p.type, p.label.c_str(), p.label.c_str(), p.lowest,
                                       p.highest, p.none, 0, p.lowest});
  for (const CParameterInfo& p : params_) paramList_.push_back(&p);
  paramList_.push_back(nullptr);
  for (const Attr& at : attrs)
    attrInfos_.push_back(CAttributeInfo{at.label.c_str(), at.lowest, at.highest, at.defaultValue});
  for (const CAttributeInfo& at : attrInfos_) attrList_.push_back(&at);
  attrList_.push_back(nullptr);
  info_.machineKind = 1;
  info_.trackMax = trackMax;
  info_.globalParamCount = static_cast<int32_t>(globals.size());
  info_.trackParamCount = static_cast<int32_t>(tracks.size());
  info_.paramList = paramList_.data();
  info_.attrCount = static_cast<int32_t>(attrs.size());
  info_.attrList = attrList_.data();
  info_.fullName = "Test";
  info_.shortLabel = "Test";
  info_.authorText = "";
  info_.commandList = "";
}

int32_t Description::GlobalBytes() const {
  int32_t n = 0;
  for (const Param& p : globals) n += Width(p.type);
  return n;
}

int32_t Description::RowBytes() const {
  int32_t n = 0;
  for (const Param& p : tracks) n += Width(p.type);
  return n;
}

GuardedBlock::GuardedBlock(size_t size) : size_(size), bytes_(size + 2 * kGuardSize, kGuard) {
  std::fill(data(), data() + size_, 0);
}

bool GuardedBlock::GuardsIntact() const {
  for (size_t i = 0; i < kGuardSize; ++i)
    if (bytes_[i] != kGuard || bytes_[kGuardSize + size_ + i] != kGuard) return false;
  return true;
}

TestMachine::TestMachine(std::shared_ptr<Description> d)
    : description(std::move(d)),
      globals(description->GlobalBytes()),
      tracks(static_cast<size_t>(description->RowBytes()) *
             std::max(description->info()->trackMax, 0)),
      attrs(sizeof(int32_t) * description->attrs.size()) {
  globalValues = globals.size() ? globals.data() : nullptr;
  trackValues = tracks.size() ? tracks.data() : nullptr;
  attrValues = attrs.size() ? attrs.data() : nullptr;
}

Call TestMachine::Capture(Call::Kind kind) const {
  Call c{kind, globals.Snapshot(), tracks.Snapshot(), {}, ++callsMade};
  for (size_t i = 0; i < description->attrs.size(); ++i)
    c.attrs.push_back(Attr(static_cast<int>(i)));
  return c;
}

void TestMachine::ProcessTick() {
  ++callCount;
  if (capture) calls.push_back(Capture(Call::kTick));
  if (onTick) onTick();
}

void TestMachine::ApplyAttributes() {
  ++callCount;
  if (capture) calls.push_back(Capture(Call::kApplyAttributes));
  if (onApplyAttributes) onApplyAttributes();
}

const char* TestMachine::TextForValue(int32_t param, int32_t value) {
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
  std::fill(globals.data(), globals.data() + globals.size(), pattern);
  std::fill(tracks.data(), tracks.data() + tracks.size(), pattern);
  std::fill(attrs.data(), attrs.data() + attrs.size(), pattern);
}

int32_t TestMachine::Attr(int index) const {
  int32_t v;
  std::memcpy(&v, attrs.data() + sizeof(int32_t) * index, sizeof v);
  return v;
}

void Kit::Destroy(unsigned flags) {
  if (destroyed != nullptr) ++*destroyed;
  if (flags & 1u) delete this;
}

bool Kit::Work(HostWord buffer, HostWord numSamples, HostWord mode) {
  return machine->OnSamples(reinterpret_cast<float*>(buffer), static_cast<int32_t>(numSamples),
                            static_cast<int32_t>(mode));
}

void Kit::Initialise(CMachineDataInput* input) { machine->OnInitialise(input); }

void Kit::SaveData(HostWord output) {
  machine->OnSave(reinterpret_cast<CMachineDataOutput*>(output));
}

void Input::ReadBytes(void* destination, int32_t count) {
  auto* to = static_cast<uint8_t*>(destination);
  for (int32_t i = 0; i < count; ++i) {
    if (pos_ < bytes_.size()) {
      to[i] = bytes_[pos_++];
      continue;
    }
    const bool filler = pastEndBytes_++ < kMostFiller;
    if (pastEnd_ == PastEnd::kZeroFill || (pastEnd_ != PastEnd::kUntouched && !filler))
      to[i] = 0;
    else if (pastEnd_ == PastEnd::kFillFF)
      to[i] = 0xFF;
    else if (pastEnd_ == PastEnd::kFillCD)
      to[i] = 0xCD;
  }
}

void Output::WriteBytes(const void* source, int32_t count) {
  const auto* from = static_cast<const uint8_t*>(source);
  bytes.insert(bytes.end(), from, from + count);
}

Host::~Host() {
  for (auto& e : entries_)
    if (e->sequencer != nullptr) e->sequencer->Destroy(1);
}

TestMachine& Host::Add(const std::string& name, std::shared_ptr<Description> description) {
  auto e = std::make_unique<Entry>();
  e->name = name;
  e->owned = std::make_unique<TestMachine>(std::move(description));
  e->iface = e->owned.get();
  e->info = e->owned->description->info();
  e->record = std::make_unique<Record>();
  e->record->words[slot_] = e->iface;
  e->record->entry = e.get();
  TestMachine& m = *e->owned;
  entries_.push_back(std::move(e));
  return m;
}

mi& Host::AddSequencer(const std::string& name, const std::vector<uint8_t>* saved,
                       Input::PastEnd pastEnd) {
  auto e = std::make_unique<Entry>();
  e->name = name;
  e->sequencer = new mi();
  e->iface = e->sequencer;
  e->info = &MachineDescription();
  e->record = std::make_unique<Record>();
  e->record->words[slot_] = e->iface;
  e->record->entry = e.get();
  mi& m = *e->sequencer;
  m.host = this;
  m.timing = &timing;
  switch (current) {
    case Current::kOwnRecord:
      current_ = reinterpret_cast<CHostMachine*>(e->record.get());
      break;
    case Current::kNull:
      current_ = nullptr;
      break;
    case Current::kRecordWithoutPointer:
      // Large enough for the machine's whole search, and holding nothing it looks for.
      e->strangeRecord.assign(65536, nullptr);
      current_ = reinterpret_cast<CHostMachine*>(e->strangeRecord.data());
      break;
  }
  entries_.push_back(std::move(e));
  if (saved != nullptr) {
    // The kit's own version byte comes first in a real song; this host has none.
    Input input(*saved, pastEnd);
    m.Initialise(&input);
  } else {
    m.Initialise(nullptr);
  }
  current_ = nullptr;
  return m;
}

void Host::Rename(const std::string& from, const std::string& to) {
  for (auto& e : entries_)
    if (!e->removed && e->name == from) e->name = to;
}

void Host::Remove(const std::string& name) {
  for (auto& e : entries_)
    if (!e->removed && e->name == name) e->removed = true;
}

void Host::RemoveAndClean(const std::string& name) {
  for (auto& e : entries_)
    if (!e->removed && e->name == name) {
      e->removed = true;
      e->cleaned = true;
      e->record->words[slot_] = nullptr;
      e->info = nullptr;
    }
}

void Host::Replace(const std::string& name, std::shared_ptr<Description> description) {
  for (auto& e : entries_)
    if (!e->removed && e->name == name && e->owned) {
      e->owned->description = std::move(description);
      e->info = e->owned->description->info();
    }
}

CHostMachine* Host::RecordOf(const std::string& name) {
  for (auto& e : entries_)
    if (!e->removed && e->name == name) return reinterpret_cast<CHostMachine*>(e->record.get());
  return nullptr;
}

std::vector<uint8_t> Host::Save(mi& machine) {
  Output out;
  machine.OnSave(&out);
  return out.bytes;
}

Host::Entry* Host::EntryOf(CHostMachine* machine) {
  // A record of this host points back at its entry; anything else handed in (null, the stand-in a
  // failing CurrentMachine gives out) is searched for, and not found.
  const auto* r = reinterpret_cast<const Record*>(machine);
  if (r != nullptr && r->entry != nullptr) {
    auto* e = static_cast<Entry*>(r->entry);
    if (e->record.get() == r) return e;
  }
  for (auto& e : entries_)
    if (reinterpret_cast<CHostMachine*>(e->record.get()) == machine) return e.get();
  return nullptr;
}

CKitImplementation* Host::GetKitImplementation(int32_t, int32_t) {
  auto* kit = new Kit();
  kit->destroyed = &kitsDestroyed;
  return kit;
}

CHostMachine* Host::CurrentMachine() { return current_; }

int32_t Host::EnumerateMachineNames(CMachineDataOutput* output) {
  int32_t n = 0;
  for (auto& e : entries_) {
    if (e->removed) continue;
    output->WriteBytes(e->name.c_str(), static_cast<int32_t>(e->name.size() + 1));
    ++n;
  }
  return n;
}

CHostMachine* Host::FindMachine(const char* name) {
  ++findQueries;
  return name != nullptr ? RecordOf(name) : nullptr;
}

const CMachineInfo* Host::QueryMachineInfo(CHostMachine* machine) {
  ++infoQueries;
  Entry* e = EntryOf(machine);
  return e != nullptr ? e->info : nullptr;
}

const char* Host::QueryMachineName(CHostMachine* machine) {
  ++nameQueries;
  Entry* e = EntryOf(machine);
  if (nullNames || e == nullptr || e->cleaned) return nullptr;
  // A removed machine still answers, under a name that finds nothing.
  return e->removed ? "" : e->name.c_str();
}

std::shared_ptr<Description> SynthDescription(int32_t trackMax) {
  return std::make_shared<Description>(
      std::vector<Param>{{ptNote, "Root", 1, 156, 0}},
      std::vector<Param>{{ptNote, "Note", 1, 156, 0}, {ptByte, "Velocity", 0, 254, 255}},
      std::vector<Attr>{}, trackMax);
}

std::shared_ptr<Description> Changed(const Description& from, const Change& change) {
  Lists lists{from.globals, from.tracks, from.attrs};
  change(lists);
  return std::make_shared<Description>(std::move(lists.globals), std::move(lists.tracks),
                                       std::move(lists.attrs), from.info()->trackMax);
}

const CParameterInfo* DescriptorNow(const CTargetParam& target, CParameterInfo& attribute) {
  const CMachineInfo* info = target.host->QueryMachineInfo(target.machine);
  return info != nullptr ? target.Descriptor(*info, attribute) : nullptr;
}

}  // namespace fake
