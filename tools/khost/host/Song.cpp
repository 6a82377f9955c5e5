/*
 * Drives machines the way a Buzz host would and answers what they ask back. A Song owns its
 * machines; adding one creates or wraps the object, binds it to a host record, callbacks and the
 * shared timing, and registers it before it first runs. Machine methods then call the object by
 * table position, collecting message boxes into the song, while HostCallbacks answers from the
 * song's list and record map. Removal only marks a machine, so pointers and records held elsewhere
 * still resolve. ValueFrame prepares the parameter bytes that a tick copies into a machine.
 */
#include "khost/Song.h"

#include <cstring>

#include "Tables.h"

namespace khost {
namespace {

struct HostTag {
  static constexpr const char* kName = "CHostCallbacks";
};

}  // namespace

// ---- HostCallbacks -----------------------------------------------------------------------------

void* const* HostCallbacks::Table() {
  // Built once and shared by every HostCallbacks; the owner stored beside the table pointer in
  // object_ tells the instances apart.
  static const auto table = detail::MakeTable<HostTag, host::kCount>({
      {host::kGetKitImplementation, detail::OwnEntry<&GetKitImplementation>()},
      {host::kRegisterExtension, detail::OwnEntry<&RegisterExtension>()},
      {host::kCurrentMachine, detail::OwnEntry<&CurrentMachine>()},
      {host::kEnumerateMachineNames, detail::OwnEntry<&EnumerateMachineNames>()},
      {host::kFindMachine, detail::OwnEntry<&FindMachine>()},
      {host::kQueryMachineInfo, detail::OwnEntry<&QueryMachineInfo>()},
      {host::kQueryMachineName, detail::OwnEntry<&QueryMachineName>()},
  });
  return table.data();
}

HostCallbacks::HostCallbacks(Song& song, Machine& machine)
    : object_{Table(), this}, song_(song), machine_(machine) {}

int HostCallbacks::CallCount(int position) const {
  int n = 0;
  for (int p : order_) n += p == position;
  return n;
}

CKitImplementation* KH_THISCALL HostCallbacks::GetKitImplementation(void* self, int a, int b) {
  HostCallbacks& h = Of(self, host::kGetKitImplementation);
  // Only the arguments of the latest call are kept.
  h.kitArguments_ = {a, b};
  return h.machine_.kit_.Raw();
}

void KH_THISCALL HostCallbacks::RegisterExtension(void* self, CMachineInterfaceEx* ex) {
  HostCallbacks& h = Of(self, host::kRegisterExtension);
  h.extension_ = ex;
}

CHostMachine* KH_THISCALL HostCallbacks::CurrentMachine(void* self) {
  HostCallbacks& h = Of(self, host::kCurrentMachine);
  // The answer is fixed by the options given to AddMachine, which sets it before Initialise, so a
  // machine asking from inside Initialise already gets it.
  switch (h.machine_.currentAnswer_) {
    case CurrentAnswer::kNull:
      return nullptr;
    case CurrentAnswer::kForeignRecord:
      return h.machine_.ForeignRecord();
    default:
      return h.machine_.record_.Raw();
  }
}

// Every machine of the song, in the order they were added; the count includes the NUL.
void KH_THISCALL HostCallbacks::EnumerateMachineNames(void* self, CMachineDataOutput* out) {
  HostCallbacks& h = Of(self, host::kEnumerateMachineNames);
  // One write per machine, so a machine named "Bass" arrives as a single write of 5 bytes. Removed
  // machines are left out by Machines().
  for (Machine* m : h.song_.Machines())
    WriteBytesTo(out, m->name_.c_str(), static_cast<int>(m->name_.size() + 1));
}

CHostMachine* KH_THISCALL HostCallbacks::FindMachine(void* self, const char* name) {
  HostCallbacks& h = Of(self, host::kFindMachine);
  Machine* m = name ? h.song_.Find(name) : nullptr;
  return m ? m->record_.Raw() : nullptr;
}

// A null record (what a failed CurrentMachine gave) is answered with null, not noted.
const CMachineInfo* KH_THISCALL HostCallbacks::QueryMachineInfo(void* self, CHostMachine* record) {
  HostCallbacks& h = Of(self, host::kQueryMachineInfo);
  // The lookup also knows foreign records and those of removed machines, so only a record this
  // song never registered is noted.
  Machine* m = h.song_.ByRecord(record);
  if (!m && record) h.song_.Note("QueryMachineInfo with a record that is not of this song");
  return m ? m->Info() : nullptr;
}

// A removed machine keeps answering the name it had, under which the song finds none or another;
// one cleaned up after answers null.
const char* KH_THISCALL HostCallbacks::QueryMachineName(void* self, CHostMachine* record) {
  HostCallbacks& h = Of(self, host::kQueryMachineName);
  Machine* m = h.song_.ByRecord(record);
  if (!m && record) h.song_.Note("QueryMachineName with a record that is not of this song");
  // A null name wins over an empty one when both flags are set. The pointer returned below leads
  // into name_ itself, so a later Rename may invalidate it.
  if (!m || m->nameIsNull_ || m->cleanedUp_) return nullptr;
  return m->nameIsEmpty_ ? "" : m->name_.c_str();
}

// ---- ValueFrame --------------------------------------------------------------------------------

ValueFrame::ValueFrame(const MachineDesc& desc)
    : layout_(desc), globals_(layout_.globalSize), tracks_(layout_.TrackBlockSize()) {
  // Every parameter starts at its "no value", so a frame carries a change only where Global or
  // Track has set one.
  for (std::size_t i = 0; i < desc.globals.size(); ++i) {
    globalTypes_.push_back(desc.globals[i].type);
    StoreValue(&globals_[layout_.globalOffsets[i]], desc.globals[i].type,
               desc.globals[i].valueNone);
  }
  for (const ParamDesc& p : desc.tracks) trackTypes_.push_back(p.type);
  // All rows the layout has are filled, not just those of the tracks in use, because Tick copies
  // the whole block.
  for (int t = 0; t < layout_.trackRows; ++t)
    for (std::size_t i = 0; i < desc.tracks.size(); ++i)
      StoreValue(&tracks_[layout_.TrackOffset(t, static_cast<int>(i))], desc.tracks[i].type,
                 desc.tracks[i].valueNone);
}

// Stores with the parameter's own width at its offset. The lookups are bounds-checked and throw
// std::out_of_range for an unknown index; returning the frame lets calls be chained.
ValueFrame& ValueFrame::Global(int index, std::int32_t value) {
  StoreValue(&globals_.at(layout_.globalOffsets.at(index)), globalTypes_.at(index), value);
  return *this;
}

ValueFrame& ValueFrame::Track(int track, int index, std::int32_t value) {
  StoreValue(&tracks_.at(layout_.TrackOffset(track, index)), trackTypes_.at(index), value);
  return *this;
}

// ---- Machine -----------------------------------------------------------------------------------

Machine::Machine(Song& song, std::string name)
    : song_(song), name_(std::move(name)), record_(song.interfaceWord_), host_(song, *this) {}

Machine::~Machine() { Destroy(); }

// A built-in machine is asked afresh each time, because HandOut and ReplaceDescription can change
// which description it gives; info_ would then be stale.
const CMachineInfo* Machine::Info() const {
  if (cleanedUp_) return nullptr;
  return builtin_ ? builtin_->Info() : info_;
}

// The machine shares ownership of the library, since the description and info pointers taken here
// must stay valid as long as it uses them.
void Machine::AttachLibrary(std::shared_ptr<Library> library) {
  library_ = std::move(library);
  info_ = library_->Info();
  desc_ = &library_->Description();
  layout_ = std::make_unique<BlockLayout>(*desc_);
}

void Machine::AttachBuiltin(const BuiltinSpec& spec) {
  builtin_ = std::make_unique<BuiltinMachine>(spec);
  info_ = builtin_->Info();
  desc_ = &builtin_->Desc();
  layout_ = std::make_unique<BlockLayout>(*desc_);
  const std::string& me = name_;
  Song& song = song_;
  // The name is captured by reference, so a call after Rename is logged under the new name. This
  // relies on the Machine staying at one address, which the song's unique_ptr ensures.
  builtin_->SetListener([&song, &me](BuiltinMachine&, BuiltinMachine::CallKind kind) {
    song.events_.push_back({me, kind});
  });
}

// What the host does between CreateMachine and Initialise.
void Machine::Bind(void* object) {
  // All machines get a pointer to the same timing_, so a change to it reaches each of them. This
  // must happen before Initialise, where a machine may already use its host and timing.
  interface_ = object;
  record_.SetInterface(object);
  MachineHeader* header = Calls().Header();
  header->host = host_.Raw();
  header->timing = &song_.timing_;
}

void Machine::Destroy() {
  // A built-in object lives inside builtin_ and goes with it, so it must not be freed through its
  // table. The null check makes a second call harmless, as when the destructor follows Remove.
  if (!interface_ || builtin_) return;
  MessageBoxCapture capture(song_.messageBoxes_, song_.captureBoxes_);
  // Bit 0 of the flags asks the machine to free its own memory, so the object is gone after this
  // and both pointers to it are cleared.
  Calls().Destroy(1);
  interface_ = nullptr;
  record_.SetInterface(nullptr);
}

void Machine::Initialise(const std::optional<std::vector<std::uint8_t>>& savedData,
                         EndOfData endOfData) {
  MessageBoxCapture capture(song_.messageBoxes_, song_.captureBoxes_);
  // The stream is a member so that it outlives the call. No saved data gives the machine null,
  // whereas an empty vector gives it a stream with nothing to read.
  if (savedData) loadStream_ = std::make_unique<InputStream>(*savedData, endOfData);
  Calls().Initialise(loadStream_ ? loadStream_->Raw() : nullptr);
}

void Machine::SetTrackCount(int count) {
  MessageBoxCapture capture(song_.messageBoxes_, song_.captureBoxes_);
  trackCount_ = count;
  Calls().SetTrackCount(count);
}

// The frame must be built from this machine's description, because the number of bytes copied is
// the frame's, not the block's. Values go in first, as ProcessTick reads them from the blocks.
void Machine::Tick(const ValueFrame& values) {
  MessageBoxCapture capture(song_.messageBoxes_, song_.captureBoxes_);
  MachineHeader* header = Calls().Header();
  const auto& g = values.GlobalBytes();
  const auto& t = values.TrackBytes();
  // A machine without such parameters may have no block, and memcpy must not be given a null
  // pointer even for zero bytes.
  if (!g.empty()) std::memcpy(header->globalValues, g.data(), g.size());
  if (!t.empty()) std::memcpy(header->trackValues, t.data(), t.size());
  Calls().ProcessTick();
}

bool Machine::Work(int samples, int mode) {
  MessageBoxCapture capture(song_.messageBoxes_, song_.captureBoxes_);
  // At least one sample is allocated, so even Work(0, mode) passes a real buffer. The marker fill
  // is what WorkBufferUntouched later looks for.
  workBuffer_.assign(samples > 0 ? samples : 1, kWorkMarker);
  return Calls().Work(workBuffer_.data(), samples, mode);
}

// Tells whether the last Work wrote nothing. It is also true before the first Work, when the
// buffer is empty.
bool Machine::WorkBufferUntouched() const {
  for (float f : workBuffer_)
    if (f != kWorkMarker) return false;
  return true;
}

void Machine::MidiNote(int channel, int note, int velocity) {
  MessageBoxCapture capture(song_.messageBoxes_, song_.captureBoxes_);
  Calls().MidiNoteIn(channel, note, velocity);
}

void Machine::RunCommand(int index) {
  MessageBoxCapture capture(song_.messageBoxes_, song_.captureBoxes_);
  Calls().RunCommand(index);
}

// The machine's pointer is passed on uncopied, so it lasts only as long as the machine keeps that
// text.
const char* Machine::TextForValue(int position, int value) {
  MessageBoxCapture capture(song_.messageBoxes_, song_.captureBoxes_);
  return Calls().TextForValue(position, value);
}

// The value goes straight into the machine's block, so `index` must be below its attribute count;
// the machine learns of the change only through ApplyAttributes.
void Machine::SetAttribute(int index, std::int32_t value) {
  MessageBoxCapture capture(song_.messageBoxes_, song_.captureBoxes_);
  Calls().Header()->attrValues[index] = value;
  Calls().ApplyAttributes();
}

void Machine::StopPlayback() {
  MessageBoxCapture capture(song_.messageBoxes_, song_.captureBoxes_);
  Calls().StopPlayback();
}

std::vector<std::uint8_t> Machine::Save() {
  MessageBoxCapture capture(song_.messageBoxes_, song_.captureBoxes_);
  OutputStream out;
  Calls().Save(out.Raw());
  return out.Bytes();
}

// Gives the saved bytes without the leading version byte: version, 5, 6 becomes 5, 6. Empty data
// or another first byte is noted as a problem and returned unchanged.
std::vector<std::uint8_t> Machine::SaveMachineData() {
  std::vector<std::uint8_t> bytes = Save();
  if (bytes.empty() || bytes[0] != KitImplementation::kDataVersion) {
    song_.Note(name_ + ": saved data does not start with the kit's version byte");
    return bytes;
  }
  return std::vector<std::uint8_t>(bytes.begin() + 1, bytes.end());
}

// ---- Song --------------------------------------------------------------------------------------

Song::Song(int samplesPerTick, int interfaceWord) : interfaceWord_(interfaceWord) {
  timing_.sampleRate = 44100;
  timing_.beatsPerMinute = 126;
  timing_.ticksPerBeat = 4;
  timing_.samplesPerTick = samplesPerTick;
  // The cast avoids integer division. With 5250 samples per tick this gives 8.4, which matches 126
  // beats of 4 ticks a minute; another samplesPerTick leaves the tempo fields as they are.
  timing_.ticksPerSecond = static_cast<float>(timing_.sampleRate) / samplesPerTick;
}

// Library machines first, while the built-in machines they may still write into are alive.
Song::~Song() {
  // The Machine destructors call Destroy again later, but find interface_ already null.
  for (auto& m : machines_)
    if (!m->builtin_) m->Destroy();
}

// Returns null for a missing library, a name in use or a failed creation. The song owns the
// result, and the pointer stays valid after Remove.
Machine* Song::AddMachine(std::shared_ptr<Library> library, const std::string& name,
                          const MachineOptions& options) {
  if (!library || Find(name)) return nullptr;
  void* object = nullptr;
  {
    MessageBoxCapture capture(messageBoxes_, captureBoxes_);
    object = library->CreateMachine();
  }
  if (!object) return nullptr;
  auto machine = std::make_unique<Machine>(*this, name);
  machine->AttachLibrary(std::move(library));
  machine->Bind(object);
  Machine* m = machine.get();
  m->currentAnswer_ = options.currentMachine;
  if (options.currentMachine == CurrentAnswer::kForeignRecord) {
    m->foreignRecord_.assign(65536 + MachineRecord::kWords, 0x4B480001u);
    // Registering the foreign record as well lets queries made with it find this machine instead
    // of being noted as a problem.
    byRecord_[m->ForeignRecord()] = m;
  }
  // The host owns the attribute values: they start at their defaults.
  std::int32_t* attrs = m->Calls().Header()->attrValues;
  // Done before Initialise so the machine finds its defaults there; a machine without an attribute
  // block is skipped.
  for (std::size_t i = 0; attrs && i < m->desc_->attributes.size(); ++i)
    attrs[i] = m->desc_->attributes[i].valueDefault;
  // The machine is registered and listed before Initialise, because from inside it the machine may
  // look itself up by record or name.
  byRecord_[m->record_.Raw()] = m;
  machines_.push_back(std::move(machine));
  if (options.initialise) {
    m->Initialise(options.savedData, options.endOfData);
    if (options.tracks > 0) m->SetTrackCount(options.tracks);
  }
  return m;
}

// Built-in machines are never sent Initialise here; they go straight to their smallest track
// count.
Machine* Song::AddBuiltin(const BuiltinSpec& spec, const std::string& name) {
  if (Find(name)) return nullptr;
  auto machine = std::make_unique<Machine>(*this, name);
  machine->AttachBuiltin(spec);
  machine->Bind(machine->builtin_->Interface());
  Machine* m = machine.get();
  byRecord_[m->record_.Raw()] = m;
  machines_.push_back(std::move(machine));
  m->SetTrackCount(spec.trackMin);
  return m;
}

// When Rename has let machines share a name, the one added first is found.
Machine* Song::Find(std::string_view name) const {
  for (const auto& m : machines_)
    if (!m->removed_ && m->name_ == name) return m.get();
  return nullptr;
}

Machine* Song::ByRecord(const CHostMachine* record) const {
  auto it = byRecord_.find(record);
  return it == byRecord_.end() ? nullptr : it->second;
}

std::vector<Machine*> Song::Machines() const {
  std::vector<Machine*> out;
  for (const auto& m : machines_)
    if (!m->removed_) out.push_back(m.get());
  return out;
}

bool Song::Rename(std::string_view name, const std::string& newName, bool shareName) {
  Machine* m = Find(name);
  // Renaming a machine to its own name succeeds, and the name of a removed machine counts as free.
  if (!m || (!shareName && newName != name && Find(newName))) return false;
  m->name_ = newName;
  return true;
}

bool Song::Remove(std::string_view name, bool cleanUp) {
  Machine* m = Find(name);
  if (!m) return false;
  // Marked before Destroy, so lookups by name that arise during destruction no longer find it. The
  // entry stays in machines_ and byRecord_.
  m->removed_ = true;
  m->Destroy();
  if (cleanUp) {
    m->cleanedUp_ = true;
    // Destroy has already done this for a library machine but returns early for a built-in one,
    // whose record would otherwise still lead to its object.
    m->record_.SetInterface(nullptr);
  }
  return true;
}

// Swapping empties the song's list, so each call returns only the boxes collected since the
// previous one.
std::vector<MessageBoxRecord> Song::TakeMessageBoxes() {
  std::vector<MessageBoxRecord> out;
  out.swap(messageBoxes_);
  return out;
}

std::vector<std::string> Song::Problems() const {
  std::vector<std::string> out = problems_;
  // Removed machines are included, so their kit problems are still reported.
  for (const auto& m : machines_)
    for (const std::string& p : m->kit_.Problems()) out.push_back(m->name_ + ": " + p);
  return out;
}

}  // namespace khost
