/*
 * Lays a machine description out as one block of raw memory: the info record, the parameter and
 * attribute records, their null-ended pointer lists, then the texts. The constructor measures
 * everything first, allocates once and then fills the block, so its inner pointers stay valid
 * until Free. Free makes the block unreadable while the object lives on, so that a late read of
 * the description shows up as a crash or a sanitizer report. The destructor gives back whatever
 * Free left.
 */
#include "khost/RawDescription.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define KH_HEAP_POISONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KH_HEAP_POISONS 1
#endif
#endif

namespace khost {
namespace {

// Rounds up, so that the section after this one starts aligned: with an alignment of 16, 20
// becomes 32 and 32 stays.
std::size_t Aligned(std::size_t n) {
  const std::size_t a = alignof(std::max_align_t);
  return (n + a - 1) / a * a;
}

// Whole pages are taken because access can be withdrawn by the page; under AddressSanitizer the
// heap serves, as it reports a read after delete.
unsigned char* Allocate(std::size_t size) {
#if defined(_WIN32)
  return static_cast<unsigned char*>(
      VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
#elif defined(KH_HEAP_POISONS)
  return new unsigned char[size];
#else
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
#endif
}

// The page variants keep the range reserved, so no later allocation can land there and make a
// stale pointer readable again.
void Poison(unsigned char* memory, std::size_t size) {
#if defined(_WIN32)
  // VirtualProtect fails without a place to store the old protection.
  DWORD old = 0;
  VirtualProtect(memory, size, PAGE_NOACCESS, &old);
#elif defined(KH_HEAP_POISONS)
  (void)size;
  delete[] memory;
#else
  mprotect(memory, size, PROT_NONE);
#endif
}

// Only the heap variant looks at freed, since Poison has already deleted its memory; protected
// pages still have to be returned.
void Release(unsigned char* memory, std::size_t size, bool freed) {
  if (memory == nullptr) return;
#if defined(_WIN32)
  (void)size;
  (void)freed;
  VirtualFree(memory, 0, MEM_RELEASE);
#elif defined(KH_HEAP_POISONS)
  (void)size;
  if (!freed) delete[] memory;
#else
  (void)freed;
  munmap(memory, size);
#endif
}

}  // namespace

RawDescription::RawDescription(const MachineDesc& desc, const char* commands) {
  const std::size_t params = desc.globals.size() + desc.tracks.size();
  const std::size_t attrs = desc.attributes.size();
  // Holds each string that place copies further down. One missing here would make the block too
  // small for the copies.
  std::vector<const std::string*> texts;
  for (int i = 0; i < desc.ParamCount(); ++i) {
    texts.push_back(&desc.Param(i).label);
    texts.push_back(&desc.Param(i).description);
  }
  for (const AttrDesc& a : desc.attributes) texts.push_back(&a.label);
  texts.push_back(&desc.fullName);
  texts.push_back(&desc.shortLabel);
  texts.push_back(&desc.authorText);
  const std::string commandText = commands != nullptr ? commands : "";
  texts.push_back(&commandText);

  const std::size_t infoAt = 0;
  const std::size_t paramsAt = Aligned(sizeof(CMachineInfo));
  const std::size_t attrsAt = paramsAt + Aligned(params * sizeof(CParameterInfo));
  const std::size_t paramListAt = attrsAt + Aligned(attrs * sizeof(CAttributeInfo));
  // Both lists get one slot more than they have records, for the closing null.
  const std::size_t attrListAt = paramListAt + Aligned((params + 1) * sizeof(void*));
  const std::size_t textAt = attrListAt + Aligned((attrs + 1) * sizeof(void*));
  std::size_t textBytes = 0;
  for (const std::string* t : texts) textBytes += t->size() + 1;
  size_ = textAt + textBytes;
  memory_ = Allocate(size_);
  if (memory_ == nullptr) throw std::bad_alloc();
  std::memset(memory_, 0, size_);

  char* next = reinterpret_cast<char*>(memory_ + textAt);
  // Copies a text with its NUL to the next free spot and returns where it went; "Abc" moves next
  // on by 4.
  auto place = [&next](const std::string& s) {
    char* at = next;
    std::memcpy(at, s.c_str(), s.size() + 1);
    next += s.size() + 1;
    return at;
  };
  auto* paramRecords = reinterpret_cast<CParameterInfo*>(memory_ + paramsAt);
  auto* paramList = reinterpret_cast<const CParameterInfo**>(memory_ + paramListAt);
  for (std::size_t i = 0; i < params; ++i) {
    const ParamDesc& p = desc.Param(static_cast<int>(i));
    const char* label = place(p.label);
    paramRecords[i] = {p.type,      label,   place(p.description), p.lowest, p.highest,
                       p.valueNone, p.flags, p.valueDefault};
    paramList[i] = &paramRecords[i];
  }
  paramList[params] = nullptr;
  auto* attrRecords = reinterpret_cast<CAttributeInfo*>(memory_ + attrsAt);
  auto* attrList = reinterpret_cast<const CAttributeInfo**>(memory_ + attrListAt);
  for (std::size_t i = 0; i < attrs; ++i) {
    const AttrDesc& a = desc.attributes[i];
    attrRecords[i] = {place(a.label), a.lowest, a.highest, a.valueDefault};
    attrList[i] = &attrRecords[i];
  }
  attrList[attrs] = nullptr;

  info_ = reinterpret_cast<CMachineInfo*>(memory_ + infoAt);
  info_->machineKind = desc.machineKind;
  info_->interfaceVersion = desc.interfaceVersion;
  info_->infoFlags = desc.infoFlags;
  info_->trackMin = desc.trackMin;
  info_->trackMax = desc.trackMax;
  info_->globalParamCount = static_cast<std::int32_t>(desc.globals.size());
  info_->trackParamCount = static_cast<std::int32_t>(desc.tracks.size());
  info_->paramList = paramList;
  info_->attrCount = static_cast<std::int32_t>(attrs);
  info_->attrList = attrList;
  info_->fullName = place(desc.fullName);
  info_->shortLabel = place(desc.shortLabel);
  info_->authorText = place(desc.authorText);
  info_->commandList = place(commandText);
  // Copied as it stands: Free does not touch what it points to.
  info_->auxPointer = desc.auxPointer;
}

RawDescription::~RawDescription() { Release(memory_, size_, freed_); }

// A second call does nothing. The address and size are kept for the destructor.
void RawDescription::Free() {
  if (freed_ || memory_ == nullptr) return;
  freed_ = true;
  Poison(memory_, size_);
}

}  // namespace khost
