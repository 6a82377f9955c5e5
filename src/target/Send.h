// One send into another machine's value blocks, inline so that the step player pays no calls of
// its own around it. Nothing is cached between sends: each asks the host for the description,
// checks it and walks it, and keeps nothing of it once it returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/HostCallbacks.h"
#include "host/MachineInterface.h"
#include "target/DescriptionCheck.h"
#include "target/TargetParam.h"

namespace send {

// Blocks are packed with no alignment, so a word may start at an odd offset: store byte by byte,
// least significant first.
__attribute__((always_inline)) inline void Store(uint8_t* at, int32_t type, int32_t value) {
  at[0] = static_cast<uint8_t>(value);
  if (type == ptWord) at[1] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> 8);
}

// The bytes the descriptors [p, end) take in a block.
__attribute__((always_inline)) inline size_t Widths(const CParameterInfo* const* p,
                                                    const CParameterInfo* const* end) {
  size_t sum = 0;
  for (; p != end; ++p) sum += static_cast<size_t>(ParamWidth(**p));
  return sum;
}

// One descriptor's no-value code at `at`; returns where the next goes. Type and code are read
// before the stores: a store through a byte pointer could alias the descriptor, and the compiler
// would read them again.
__attribute__((always_inline)) inline uint8_t* StoreNoValue(uint8_t* at, const CParameterInfo& d) {
  const int32_t type = d.paramType;
  const auto none = static_cast<uint32_t>(d.valueNone);
  at[0] = static_cast<uint8_t>(none);
  if (type != ptWord) return at + 1;
  at[1] = static_cast<uint8_t>(none >> 8);
  return at + 2;
}

// Each of the n descriptors' no-value code, packed from `at` on; returns where the next would go.
__attribute__((always_inline)) inline uint8_t* StoreNoValues(uint8_t* at,
                                                             const CParameterInfo* const* p,
                                                             int32_t n) {
  const auto store = [&at](const CParameterInfo* d) __attribute__((always_inline)) {
    at = StoreNoValue(at, *d);
    return true;
  };
  EachEntry(p, n, store);
  return at;
}

// n bytes, sizeof(Word) ≤ n ≤ 2 × sizeof(Word), as two moves of a Word each way that overlap
// where n is less than two Words.
template <class Word>
__attribute__((always_inline)) inline void CopyTwoWords(uint8_t* to, const uint8_t* from,
                                                        size_t n) {
  Word first, last;
  std::memcpy(&first, from, sizeof first);
  std::memcpy(&last, from + n - sizeof last, sizeof last);
  std::memcpy(to, &first, sizeof first);
  std::memcpy(to + n - sizeof last, &last, sizeof last);
}

// The longest copy made in place: two moves of 16 bytes.
constexpr size_t kLongestShortCopy = 32;

// n ≤ kLongestShortCopy bytes between regions that do not overlap, in a few moves rather than a
// call to memcpy.
__attribute__((always_inline)) inline void CopyShort(uint8_t* to, const uint8_t* from, size_t n) {
  if (n >= 8) {
    // Beyond 16, the first 16 and the last 16.
    if (n > 16) CopyTwoWords<uint64_t>(to + n - 16, from + n - 16, 16);
    CopyTwoWords<uint64_t>(to, from, n > 16 ? 16 : n);
  } else if (n >= 4) {
    CopyTwoWords<uint32_t>(to, from, n);
  } else if (n >= 2) {
    CopyTwoWords<uint16_t>(to, from, n);
  } else if (n == 1) {
    *to = *from;
  }
}

// The copies of CopyFirstRow from `done` bytes on, once they are too long to make in place. Out of
// line: calls to memcpy inside a send would have the compiler keep registers safe around them
// on every send.
__attribute__((noinline)) inline void CopyRowsOnward(uint8_t* t, size_t done, size_t total) {
  for (; 2 * done <= total; done *= 2) std::memcpy(t + done, t, done);
  if (done < total) std::memcpy(t + done, t, total - done);
}

// Rows 1 … of a track block from row 0: the rows are alike, so copies doubling in length fill
// them, which keeps the reset of a large block near the cost of one memcpy; the short first
// copies are made in place.
__attribute__((always_inline)) inline void CopyFirstRow(uint8_t* t, size_t row, size_t total) {
  for (size_t done = row; done < total; done *= 2) {
    const size_t n = total - done < done ? total - done : done;
    if (n > kLongestShortCopy) return CopyRowsOnward(t, done, total);
    CopyShort(t + done, t, n);
  }
}

// A description as a send walks it: the parameter list (the globals, then one track row) and
// the counts that say where each part ends. Taken from the description the send asked for, and
// dropped with it.
struct Layout {
  const CParameterInfo* const* params;
  int32_t globals;
  int32_t rowParams;
  int32_t rows;  // trackMax
  const CParameterInfo* const* Row() const { return params + globals; }
};

// Where a sent value goes: parameter index of its kind (global or track), in row `track` for a
// track parameter.
struct Place {
  int32_t kind;
  int32_t index;
  int32_t track;
};

// The first half of a send: every global value and every value of all the rows at its no-value
// code; returns the bytes of one row (0 when the machine has no track block).
__attribute__((always_inline)) inline size_t ResetToNoValue(CMachineInterface& i, const Layout& d) {
  if (auto* g = static_cast<uint8_t*>(i.globalValues)) StoreNoValues(g, d.params, d.globals);
  // Every row the block has, not only the tracks in use: the machine must see only what we send.
  auto* t = static_cast<uint8_t*>(i.trackValues);
  if (t == nullptr || d.rows <= 0) return 0;
  const auto bytes = static_cast<size_t>(StoreNoValues(t, d.Row(), d.rowParams) - t);
  CopyFirstRow(t, bytes, bytes * static_cast<size_t>(d.rows));
  return bytes;
}

// The byte offset of the parameter at `at` in its block, walking the widths of the descriptors
// before it: in the globals, or in the row after `at.track` rows. Only the low 8 bits of the index
// place it. rowBytes is the row's width when the reset has just found it (kRowKnown), and walked
// here otherwise.
template <bool kRowKnown>
__attribute__((always_inline)) inline size_t ParamOffset(const Layout& d, const Place& at,
                                                         size_t rowBytes) {
  const uint8_t place = static_cast<uint8_t>(at.index);
  if (at.kind != tkTrack) return Widths(d.params, d.params + place);
  const CParameterInfo* const* row = d.Row();
  size_t offset = Widths(row, row + place);
  if (at.track != 0) {
    if (!kRowKnown) rowBytes = Widths(row, row + d.rowParams);
    offset += static_cast<size_t>(at.track) * rowBytes;
  }
  return offset;
}

// The second half of a send: value, cut to the width of `type`, at its place in the global or
// the track block.
template <bool kRowKnown>
__attribute__((always_inline)) inline void WriteParamValue(CMachineInterface& i, const Layout& d,
                                                           const Place& at, int32_t type,
                                                           int32_t value, size_t rowBytes) {
  auto* block = static_cast<uint8_t*>(at.kind == tkTrack ? i.trackValues : i.globalValues);
  if (block != nullptr) Store(block + ParamOffset<kRowKnown>(d, at, rowBytes), type, value);
}

enum Flags : unsigned { kReset = 1, kTick = 2 };

// What became of a send. A track beyond the machine's rows is the one skip a well-behaved song
// meets (the machine has fewer tracks than Target Track); refused is a description that does not
// hold the target's parameter (any more), or a machine that cannot be reached.
enum class Sent { kWritten, kTrackBeyondRows, kRefused };

// The entries of paramList, from the first, that a send of these flags to `at` reads: every one
// when it resets; otherwise the globals and, of a track parameter, the row as far as the target,
// or all of it off row 0, where the walk steps over whole rows. A global target needs no row.
template <unsigned kFlags>
__attribute__((always_inline)) inline int32_t EntriesRead(const Layout& d, const Place& at) {
  if ((kFlags & kReset) || (at.kind == tkTrack && at.track != 0)) return d.globals + d.rowParams;
  return at.kind == tkTrack ? d.globals + at.index + 1 : d.globals;
}

// The attribute half of a send: an attribute has no reset, and takes the value whole.
template <unsigned kFlags, class ValueOf>
__attribute__((noinline)) Sent SendToAttribute(CMachineInterface& i, const CMachineInfo& info,
                                               int32_t index, ValueOf valueOf) {
  if (!ListsHold(info, info.globalParamCount + info.trackParamCount)) return Sent::kRefused;
  const CAttributeInfo* a = AttributeDescriptor(info, index);
  if (i.attrValues == nullptr || a == nullptr) return Sent::kRefused;
  const int32_t value = valueOf(AttributeStandIn(*a));
  std::memcpy(static_cast<int32_t*>(i.attrValues) + index, &value, sizeof value);
  if (kFlags & kTick) i.ApplyAttributes();
  return Sent::kWritten;
}

// Stores the value valueOf(descriptor) gives into target's parameter, after a reset of the
// machine's blocks (kReset), then makes the machine take its values (kTick). Silent when it cannot
// be done: an unsound description or one with more rows than a reset may write, a track beyond the
// machine's rows, a parameter the description does not have, a machine without an interface.
// target must be usable.
//
// The description is checked before the first byte is written: the counts, then every entry the
// send reads (EntriesRead) and every attribute; the walks that follow run without checks of their
// own.
template <unsigned kFlags, class ValueOf>
__attribute__((always_inline)) inline Sent Send(const CTargetParam& target, int32_t track,
                                                ValueOf valueOf) {
  const CMachineInfo* info = target.host->QueryMachineInfo(target.machine);
  // A trackMax no reset may write refuses every write, of a global or an attribute too: the
  // record stays, and plays again once the machine describes itself soundly.
  if (info == nullptr || !ListCountsSound(*info) || !RowsWritable(*info)) return Sent::kRefused;
  const Place at{target.kind, target.paramIndex, track};
  const Layout d{info->paramList, info->globalParamCount, info->trackParamCount, info->trackMax};
  // A track beyond the machine's rows is skipped whole: no reset, no write, no call.
  if (at.kind == tkTrack && static_cast<uint32_t>(track) >= static_cast<uint32_t>(d.rows))
    return Sent::kTrackBeyondRows;
  CMachineInterface* i = CTargetParam::TargetInterface(target.machine);
  if (i == nullptr) return Sent::kRefused;
  const CParameterInfo* const* kindList;
  if (at.kind == tkTrack) {
    if (static_cast<uint32_t>(at.index) >= static_cast<uint32_t>(d.rowParams))
      return Sent::kRefused;
    kindList = d.Row();
  } else if (at.kind == tkGlobal) {
    if (static_cast<uint32_t>(at.index) >= static_cast<uint32_t>(d.globals)) return Sent::kRefused;
    kindList = d.params;
  } else if (at.kind == tkAttribute) {
    return SendToAttribute<kFlags>(*i, *info, at.index, valueOf);
  } else {
    return Sent::kRefused;
  }
  if (!ListsHold(*info, EntriesRead<kFlags>(d, at))) return Sent::kRefused;
  const CParameterInfo& p = *kindList[at.index];
  const int32_t type = p.paramType;
  const int32_t value = valueOf(p);

  size_t rowBytes = 0;
  if (kFlags & kReset) rowBytes = ResetToNoValue(*i, d);
  WriteParamValue<(kFlags & kReset) != 0>(*i, d, at, type, value, rowBytes);
  if (kFlags & kTick) i->ProcessTick();
  return Sent::kWritten;
}

}  // namespace send
