/*
 * Implements the byte streams a host passes to machines for saving and loading. A machine calls
 * position 0 of the table, and the static thunk finds the owning stream through the object and
 * forwards to Append or Read. Both keep a log of requested sizes beside the data, and reading past
 * the end follows a chosen fill rule.
 */
#include "khost/Streams.h"

#include <algorithm>
#include <cstring>

#include "Tables.h"
#include "khost/Calls.h"

namespace khost {
namespace {

struct OutputTag {
  static constexpr const char* kName = "CMachineDataOutput";
};
struct InputTag {
  static constexpr const char* kName = "CMachineDataInput";
};

}  // namespace

// Called by a machine inside its OnSave, or by the host's name enumeration on a machine's stream.
void KH_THISCALL OutputStream::WriteBytes(void* self, const void* source, int count) {
  static_cast<Object*>(self)->owner->Append(source, count);
}

void* const* OutputStream::Table() {
  static const auto table = detail::MakeTable<OutputTag, stream::kCount>({
      {stream::kTransfer, detail::OwnEntry<&OutputStream::WriteBytes>()},
  });
  return table.data();
}

// object_ holds the stream's own address, so the stream must stay in place while a machine uses
// it.
OutputStream::OutputStream() : object_{Table(), this} {}

void OutputStream::Append(const void* source, int count) {
  // Logged before the check, so empty, negative and null-source writes show up here although they
  // add no bytes.
  writes_.push_back(count);
  if (count <= 0 || !source) return;
  const auto* p = static_cast<const std::uint8_t*>(source);
  bytes_.insert(bytes_.end(), p, p + count);
}

// Called by a machine inside its OnInitialise (through the kit).
void KH_THISCALL InputStream::ReadBytes(void* self, void* destination, int count) {
  static_cast<Object*>(self)->owner->Read(destination, count);
}

void* const* InputStream::Table() {
  static const auto table = detail::MakeTable<InputTag, stream::kCount>({
      {stream::kTransfer, detail::OwnEntry<&InputStream::ReadBytes>()},
  });
  return table.data();
}

InputStream::InputStream(std::vector<std::uint8_t> bytes, EndOfData end)
    : object_{Table(), this}, bytes_(std::move(bytes)), end_(end) {}

void InputStream::Read(void* destination, int count) {
  // The log stops at kKeptReads entries; later reads still deliver data.
  if (reads_.size() < kKeptReads) reads_.push_back(count);
  if (count <= 0 || !destination) return;
  const auto wanted = static_cast<std::size_t>(count);
  // With 3 bytes left and 8 wanted, 3 are copied, pastEnd_ grows by 5 and the fill covers those 5.
  const std::size_t available = std::min(wanted, Remaining());
  auto* dest = static_cast<std::uint8_t*>(destination);
  if (available) std::memcpy(dest, bytes_.data() + position_, available);
  position_ += available;
  if (available < wanted) {
    pastEnd_ += wanted - available;
    // For any other mode, -1 leaves the rest of the destination as the caller had it.
    const int fill = end_ == EndOfData::kZeroFill ? 0
                     : end_ == EndOfData::kFillFF ? 0xFF
                     : end_ == EndOfData::kFillCD ? 0xCD
                                                  : -1;
    if (fill >= 0) std::memset(dest + available, fill, wanted - available);
  }
}

// Goes through the table rather than to Append, so it also works on a stream that a machine
// implements.
void WriteBytesTo(CMachineDataOutput* out, const void* source, int count) {
  CallPosition<void>(out, stream::kTransfer, source, count);
}

}  // namespace khost
