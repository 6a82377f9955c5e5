// Checking another machine's description before reading it: it comes from the host or from another
// machine, and a damaged song or a changed machine may name parameters it does not have.
#pragma once

#include <cstdint>

#include "host/MachineInterface.h"

// Widths in a value block: a word takes two bytes, every other type one.
inline int32_t ParamWidth(const CParameterInfo& p) { return p.paramType == ptWord ? 2 : 1; }

// No real machine comes near this many entries in a list; a larger count is damage, not a
// description.
constexpr int32_t kMaxDescriptionCount = 4096;
// The host's patterns hold at most 128 tracks, and so does every machine's track block we know
// of; twice that leaves room for an odd machine while a reset stays a few kilobytes. A trackMax
// beyond it would have every reset write (and a lying one, write past) megabytes to gigabytes.
constexpr int32_t kMaxTrackRows = 256;

// The three list counts within kMaxDescriptionCount (negative ones are not). The lists themselves
// are not looked at.
__attribute__((always_inline)) inline bool ListCountsSound(const CMachineInfo& info) {
  constexpr auto kMax = static_cast<uint32_t>(kMaxDescriptionCount);
  return static_cast<uint32_t>(info.globalParamCount) <= kMax &&
         static_cast<uint32_t>(info.trackParamCount) <= kMax &&
         static_cast<uint32_t>(info.attrCount) <= kMax;
}

// trackMax is a row count a reset may write: 0 to kMaxTrackRows. It says nothing about the lists,
// so a description that fails only this keeps its labels, texts and ranges; only writes into the
// machine are refused, since every one of them may begin with a reset of all its rows.
__attribute__((always_inline)) inline bool RowsWritable(const CMachineInfo& info) {
  return static_cast<uint32_t>(info.trackMax) <= static_cast<uint32_t>(kMaxTrackRows);
}

// Calls visit(entry) for the first n entries of list (n ≥ 0) in order, and stops at the first
// for which it returns false; true when none did. Unrolled (one, two and four as n has them, then
// eight to a round), so that a walk of a description costs little more than its entries.
template <class T, class Visit>
__attribute__((always_inline)) inline bool EachEntry(const T* const* list, int32_t n, Visit visit) {
  const T* const* const end = list + n;
  if (n & 1) {
    if (!visit(list[0])) return false;
    list += 1;
  }
  if (n & 2) {
    if (!visit(list[0]) || !visit(list[1])) return false;
    list += 2;
  }
  if (n & 4) {
    if (!visit(list[0]) || !visit(list[1]) || !visit(list[2]) || !visit(list[3])) return false;
    list += 4;
  }
  for (; list != end; list += 8)
    for (int32_t k = 0; k < 8; ++k)
      if (!visit(list[k])) return false;
  return true;
}

// The first n entries of list all there (n ≥ 0); a list of no entries may be missing. Stops at
// the first missing entry: a count that runs past a list's end finds its terminating null there,
// and nothing beyond it is read.
template <class T>
__attribute__((always_inline)) inline bool EntriesPresent(const T* const* list, int32_t n) {
  if (n == 0) return true;
  if (list == nullptr) return false;
  const auto there = [](const T* entry) __attribute__((always_inline)) { return entry != nullptr; };
  return EachEntry(list, n, there);
}

// The first paramEntries entries of paramList (at most the counts' sum) and every attribute the
// count promises are there: what a reader of the description needs before it walks that far.
__attribute__((always_inline)) inline bool ListsHold(const CMachineInfo& info,
                                                     int32_t paramEntries) {
  return EntriesPresent(info.paramList, paramEntries) &&
         EntriesPresent(info.attrList, info.attrCount);
}

// True when the counts are sound and every list they promise is there, entry by entry, so that
// walking the description by its counts reads nothing outside it. trackMax takes no part
// (RowsWritable).
bool DescriptionIsSound(const CMachineInfo* info);

// The descriptor of a global (1) or track (2) parameter by its index within the kind, or null when
// the description has no such parameter.
const CParameterInfo* ParamDescriptor(const CMachineInfo& info, int32_t kind, int32_t index);

// The attribute of that index, or null.
const CAttributeInfo* AttributeDescriptor(const CMachineInfo& info, int32_t index);
