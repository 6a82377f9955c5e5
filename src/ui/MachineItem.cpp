#include "ui/MachineItem.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "ui/ListEntry.h"

namespace {

// "... #" and eight hex digits end the item of a cut name, which fills the item's 127 characters.
constexpr size_t kItemLength = kDialogTextSize - 1;
constexpr char kCutMark[] = "... #";
constexpr size_t kDigestDigits = 8;
constexpr size_t kHeadLength = kItemLength - (sizeof kCutMark - 1) - kDigestDigits;

// FNV-1a over the whole name: two names that differ anywhere differ here but by a chance of one in
// four thousand million.
uint32_t Digest(const char* name) {
  uint32_t h = 2166136261u;
  for (const char* c = name; *c != '\0'; ++c) h = (h ^ static_cast<unsigned char>(*c)) * 16777619u;
  return h;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

bool IsCutItem(const char* item) {
  if (std::strlen(item) != kItemLength) return false;
  if (std::memcmp(item + kHeadLength, kCutMark, sizeof kCutMark - 1) != 0) return false;
  for (size_t i = kItemLength - kDigestDigits; i < kItemLength; ++i)
    if (!IsHexDigit(item[i])) return false;
  return true;
}

// Looks through the song's names for those whose item is the one asked for.
class Finder final : public CMachineDataOutput {
 public:
  explicit Finder(const char* item) : item_(item) {}
  Finder(const Finder&) = delete;
  Finder& operator=(const Finder&) = delete;

  void WriteBytes(const void* source, int32_t) override {
    const char* name = source != nullptr ? static_cast<const char*>(source) : "";
    char item[kDialogTextSize];
    MakeMachineItem(item, name);
    if (std::strcmp(item, item_) != 0) return;
    // Two machines of one name are one name to FindMachine, as they are for names that fit.
    if (copy != nullptr && std::strcmp(copy, name) == 0) return;
    if (++names > 1) return;
    const size_t size = std::strlen(name) + 1;
    copy = new (std::nothrow) char[size];
    if (copy != nullptr) std::memcpy(copy, name, size);
  }

  int names = 0;
  char* copy = nullptr;

 private:
  const char* item_;
};

}  // namespace

void MakeMachineItem(char* item, const char* name) {
  if (name == nullptr) name = "";
  if (std::strlen(name) <= kItemLength) {
    std::memcpy(item, name, std::strlen(name) + 1);
    return;
  }
  std::memcpy(item, name, kHeadLength);
  std::snprintf(item + kHeadLength, kDialogTextSize - kHeadLength, "%s%08X", kCutMark,
                static_cast<unsigned>(Digest(name)));
}

MachineOfItem::MachineOfItem(CHostCallbacks& host, const char* item) : name_(item), copy_(nullptr) {
  if (!IsCutItem(item)) return;
  Finder finder(item);
  host.EnumerateMachineNames(&finder);
  if (finder.names == 1) {
    copy_ = finder.copy;
  } else {
    delete[] finder.copy;
  }
  name_ = copy_;
}

MachineOfItem::~MachineOfItem() { delete[] copy_; }
