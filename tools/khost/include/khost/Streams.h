// Data streams handed to machines: saved data in (CMachineDataInput) and out (CMachineDataOutput).
// Each stream is an object with a table built by khost; position 0 moves the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "khost/Abi.h"

namespace khost {

// Appends every WriteBytes to a byte vector.
class OutputStream {
 public:
  OutputStream();
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  CMachineDataOutput* Raw() { return reinterpret_cast<CMachineDataOutput*>(&object_); }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  // The count of every WriteBytes call, in order.
  const std::vector<int>& WriteSizes() const { return writes_; }

  void Append(const void* source, int count);

 private:
  static void KH_THISCALL WriteBytes(void* self, const void* source, int count);
  static void* const* Table();

  struct Object {
    void* const* table;
    OutputStream* owner;
  } object_;
  std::vector<std::uint8_t> bytes_;
  std::vector<int> writes_;
};

// What ReadBytes does with the part of a request that lies past the end of the data.
enum class EndOfData {
  kZeroFill,        // the destination receives zero bytes there
  kLeaveUntouched,  // nothing is copied there: the destination keeps what it held
  kFillFF,          // 0xFF bytes there (a host's buffer of erased memory)
  kFillCD,          // 0xCD bytes there (a debug heap's fresh memory)
};

// Serves ReadBytes from a fixed byte vector.
class InputStream {
 public:
  explicit InputStream(std::vector<std::uint8_t> bytes, EndOfData end = EndOfData::kZeroFill);
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  CMachineDataInput* Raw() { return reinterpret_cast<CMachineDataInput*>(&object_); }

  std::size_t Position() const { return position_; }
  std::size_t Remaining() const { return bytes_.size() - position_; }
  // Bytes asked for past the end of the data, over all reads.
  std::size_t BytesPastEnd() const { return pastEnd_; }
  // The sizes of the first kKeptReads reads (a machine that never stops reading must not make the
  // host run out of memory before the watchdog sees it).
  static constexpr std::size_t kKeptReads = 1 << 16;
  const std::vector<int>& ReadSizes() const { return reads_; }

  void Read(void* destination, int count);

 private:
  static void KH_THISCALL ReadBytes(void* self, void* destination, int count);
  static void* const* Table();

  struct Object {
    void* const* table;
    InputStream* owner;
  } object_;
  std::vector<std::uint8_t> bytes_;
  EndOfData end_;
  std::size_t position_ = 0;
  std::size_t pastEnd_ = 0;
  std::vector<int> reads_;
};

// WriteBytes on a stream object that a machine owns (its position 0).
void WriteBytesTo(CMachineDataOutput* out, const void* source, int count);

}  // namespace khost
