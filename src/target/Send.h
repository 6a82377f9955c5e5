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

// n ≤ 32 bytes between regions that do not overlap, in a few moves rather than a call to memcpy.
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
    if (n > 32) return CopyRowsOnward(t, done, total);
    CopyShort(t + done, t, n);
  }
}

// The first half of a send: every global value and every value of all `rows` rows at its no-value
// code; returns the bytes of one row (0 when the machine has no track block).
__attribute__((always_inline)) inline size_t ResetToNoValue(CMachineInterface& i,
                                                            const CParameterInfo* const* params,
                                                            int32_t globals, int32_t rowParams,
                                                            int32_t rows) {
  if (auto* g = static_cast<uint8_t*>(i.globalValues)) StoreNoValues(g, params, globals);
  // Every row the block has, not only the tracks in use: the machine must see only what we send.
  auto* t = static_cast<uint8_t*>(i.trackValues);
  if (t == nullptr || rows <= 0) return 0;
  const CParameterInfo* const* row = params + globals;
  const auto bytes = static_cast<size_t>(StoreNoValues(t, row, rowParams) - t);
  CopyFirstRow(t, bytes, bytes * static_cast<size_t>(rows));
  return bytes;
}

// The second half of a send: value, cut to the width of its type, at the place of global or track
// parameter index (in row `track`). rowBytes is the row's width when the reset has just found it
// (kRowKnown), and walked here otherwise.
template <bool kRowKnown>
__attribute__((always_inline)) inline void WriteParamValue(
    CMachineInterface& i, const CParameterInfo* const* params, const CParameterInfo* const* row,
    int32_t rowParams, int32_t kind, int32_t index, int32_t track, int32_t type, int32_t value,
    size_t rowBytes) {
  // Only the low 8 bits of the index place the value, as in ParamOffset.
  const uint8_t place = static_cast<uint8_t>(index);
  if (kind == tkTrack) {
    if (auto* t = static_cast<uint8_t*>(i.trackValues)) {
      size_t offset = Widths(row, row + place);
      if (track != 0) {
        if (!kRowKnown) rowBytes = Widths(row, row + rowParams);
        offset += static_cast<size_t>(track) * rowBytes;
      }
      Store(t + offset, type, value);
    }
  } else if (auto* g = static_cast<uint8_t*>(i.globalValues)) {
    Store(g + Widths(params, params + place), type, value);
  }
}

enum Flags : unsigned { kReset = 1, kTick = 2 };

// What became of a send. A track beyond the machine's rows is the one skip a well-behaved song
// meets (the machine has fewer tracks than Target Track); refused is a description that does not
// hold the target's parameter (any more), or a machine that cannot be reached.
enum class Sent { kWritten, kTrackBeyondRows, kRefused };

// The attribute half of a send: an attribute has no reset, and takes the value whole.
template <unsigned kFlags, class ValueOf>
__attribute__((noinline)) Sent SendToAttribute(CMachineInterface& i, const CMachineInfo& info,
                                               int32_t index, ValueOf valueOf) {
  const CAttributeInfo* a = AttributeDescriptor(info, index);
  if (i.attrValues == nullptr || a == nullptr) return Sent::kRefused;
  // The word-sized stand-in the step player scales onto (CTargetParam::Descriptor).
  const CParameterInfo standIn{ptWord,     a->label, a->label, a->lowest,
                               a->highest, 0,        0,        a->valueDefault};
  const int32_t value = valueOf(standIn);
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
// The description is checked before the first byte is written: the counts, then every entry they
// promise; the walks that follow run without checks of their own.
template <unsigned kFlags, class ValueOf>
__attribute__((always_inline)) inline Sent Send(const CTargetParam& target, int32_t track,
                                                ValueOf valueOf) {
  const CMachineInfo* info = target.host->QueryMachineInfo(target.machine);
  // A trackMax no reset may write refuses every write, of a global or an attribute too: the
  // record stays, and plays again once the machine describes itself soundly.
  if (info == nullptr || !ListCountsSound(*info) || !RowsWritable(*info)) return Sent::kRefused;
  const int32_t kind = target.kind;
  const int32_t rows = info->trackMax;
  // A track beyond the machine's rows is skipped whole: no reset, no write, no call.
  if (kind == tkTrack && static_cast<uint32_t>(track) >= static_cast<uint32_t>(rows))
    return Sent::kTrackBeyondRows;
  CMachineInterface* i = CTargetParam::TargetInterface(target.machine);
  if (i == nullptr) return Sent::kRefused;
  const CParameterInfo* const* params = info->paramList;
  const int32_t globals = info->globalParamCount;
  const int32_t rowParams = info->trackParamCount;
  if (!EntriesPresent(params, globals + rowParams) ||
      !EntriesPresent(info->attrList, info->attrCount))
    return Sent::kRefused;
  const int32_t index = target.paramIndex;
  const CParameterInfo* const* row = params + globals;
  const CParameterInfo* d;
  if (kind == tkTrack) {
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(rowParams)) return Sent::kRefused;
    d = row[index];
  } else if (kind == tkGlobal) {
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(globals)) return Sent::kRefused;
    d = params[index];
  } else if (kind == tkAttribute) {
    return SendToAttribute<kFlags>(*i, *info, index, valueOf);
  } else {
    return Sent::kRefused;
  }
  const int32_t type = d->paramType;
  const int32_t value = valueOf(*d);

  size_t rowBytes = 0;
  if (kFlags & kReset) rowBytes = ResetToNoValue(*i, params, globals, rowParams, rows);
  WriteParamValue<(kFlags & kReset) != 0>(*i, params, row, rowParams, kind, index, track, type,
                                          value, rowBytes);
  if (kFlags & kTick) i->ProcessTick();
  return Sent::kWritten;
}

}  // namespace send
