// The description as the host reads it, straight from the record GetInfo returns: nothing here
// goes through khost's own copy of it, which would hide a list that does not end where its count
// says.
#include <cstring>

#include "khost/Calls.h"
#include "khost/Library.h"
#include "validate/Watchdog.h"
#include "validate/checks/Checks.h"

namespace khost::validate {
namespace {

// No real machine comes near these; a larger count is damage.
constexpr std::int32_t kMaxCount = 1024;
// The longest text accepted, without its NUL: the search below covers kMaxText + 1 bytes, so 256
// characters with the NUL at index 256 pass and 257 characters do not.
constexpr std::size_t kMaxText = 256;

// The blocks of CheckAll in the order they run. The values index the `steps` names in Run, so a
// new step needs its name there at the same position, and the bound of 6 raised with it.
enum Step { kRecord, kCounts, kTexts, kParams, kAttributes, kBlocks };

// Ties the findings of one block to one check title. Constructing it records the step before the
// block reads anything, so a run that ends partway can be told by the block it was in. It keeps a
// reference to the Findings, which must outlive it.
class Checker {
 public:
  Checker(Findings& f, const char* check, Step step) : f_(f), check_(check) { f_.Step(step); }
  void Fail(const std::string& detail) { f_.Add({check_, -1, detail}); }
  // A failed expectation is recorded and the caller carries on, so one block can report several
  // faults. Where later reads depend on the result, the caller has to stop by itself.
  void Expect(bool ok, const std::string& detail) {
    if (!ok) Fail(detail);
  }

 private:
  Findings& f_;
  const char* check_;
};

// A text of the description: not null, NUL-terminated within a bound, printable ASCII (with
// `separator` allowed between entries), and not empty when `nonEmpty`.
void Text(Checker& c, const std::string& what, const char* text, bool nonEmpty = true,
          char separator = 0) {
  if (text == nullptr) return c.Fail(what + " is null");
  // memchr stops at the first NUL, so a short text is not read beyond its end, and one without a
  // NUL is given up after 257 bytes, where strlen would run on.
  const void* end = std::memchr(text, 0, kMaxText + 1);
  if (end == nullptr)
    return c.Fail(what + " has no NUL within " + std::to_string(kMaxText) + " bytes");
  const std::size_t n = static_cast<const char*>(end) - text;
  // No return is needed here: with n == 0 the loop below has nothing to visit.
  if (nonEmpty && n == 0) c.Fail(what + " is empty");
  for (std::size_t i = 0; i < n; ++i) {
    // Through unsigned char, because a plain char may be signed: the byte 0xE9 would then compare
    // as negative and be printed as -23, where the message should say 233.
    const auto ch = static_cast<unsigned char>(text[i]);
    // A separator of 0 means that none is allowed. The command list passes '\n', which is below
    // 0x20 and would otherwise be refused. Only the first bad byte is reported, since this returns
    // at once.
    if ((ch < 0x20 || ch > 0x7E) &&
        !(separator != 0 && ch == static_cast<unsigned char>(separator)))
      return c.Fail(what + " holds the unprintable byte " + std::to_string(ch) + " at " +
                    std::to_string(i));
  }
}

// Builds the prefix of a parameter's messages, such as: parameter 3 ("Note"). It is also called
// before the label has been checked, so a null label, or one without a NUL within the bound,
// becomes "?" and is not read as a string. Positions count through globals and track parameters
// together.
std::string Name(const CParameterInfo* p, int position) {
  std::string label = p != nullptr && p->label != nullptr && std::memchr(p->label, 0, kMaxText + 1)
                          ? p->label
                          : "?";
  return "parameter " + std::to_string(position) + " (\"" + label + "\")";
}

// Both ends are included. When lowest is above highest no value is in range, so a reversed range
// fails every test that needs a value inside it.
bool InRange(std::int32_t v, std::int32_t lowest, std::int32_t highest) {
  return v >= lowest && v <= highest;
}

// What each type demands of a descriptor: a switch is -1..-1 with no value 255 and a default of 0
// or 1; a note lies in 1..156 with no value 0 and a default that is a note, no value or off (255);
// a byte or word range fits its width, the no-value code fits it and lies outside the range, and
// the default lies inside it.
void Param(Checker& c, const CParameterInfo& p, int position) {
  const std::string name = Name(&p, position);
  // Puts the parameter's name before each message. The tests of a type do not stop at the first
  // failure, so one descriptor can give several lines.
  auto expect = [&](bool ok, const std::string& what) { c.Expect(ok, name + ": " + what); };
  switch (p.paramType) {
    case 1:
      expect(p.lowest == -1 && p.highest == -1, "a switch's range is -1..-1");
      expect(p.valueNone == 255, "a switch's no-value code is 255");
      expect(p.valueDefault == 0 || p.valueDefault == 1, "a switch defaults to 0 or 1");
      return;
    case 0:
      expect(p.lowest >= 1 && p.lowest <= p.highest && p.highest <= 156,
             "a note's range lies within 1..156");
      expect(p.valueNone == 0, "a note's no-value code is 0");
      expect(InRange(p.valueDefault, p.lowest, p.highest) || p.valueDefault == 0 ||
                 p.valueDefault == 255,
             "a note defaults to a note of its range, no value or off");
      return;
    case 2:
    case 3: {
      // The no-value code needs room beside the range. A byte of 0..254 with no-value 255 passes;
      // a byte of 0..255 fails whatever its code, because each code either lies inside the range
      // or does not fit the byte.
      const std::int32_t top = p.paramType == 2 ? 0xFF : 0xFFFF;
      expect(p.lowest >= 0 && p.lowest <= p.highest && p.highest <= top,
             "the range fits the type's width");
      expect(InRange(p.valueNone, 0, top) && !InRange(p.valueNone, p.lowest, p.highest),
             "the no-value code fits the width and lies outside the range");
      expect(InRange(p.valueDefault, p.lowest, p.highest), "the default lies within the range");
      return;
    }
    default:
      c.Fail(name + ": type code " + std::to_string(p.paramType) +
             " is none of note, switch, byte, word");
  }
}

// Bytes one value takes in a value block: two for a word, one for the rest. An unknown type code,
// already reported by Param, also counts as one byte, so the block sizes stay defined.
int Width(const CParameterInfo& p) { return p.paramType == 3 ? 2 : 1; }

// Whether [a, a + n) and [b, b + m) share a byte.
bool Overlap(const void* a, std::size_t n, const void* b, std::size_t m) {
  // Compared as integers because the order of pointers into different objects is unspecified in
  // C++. The ranges are half open: [100, 104) and [104, 108) only touch, since 104 < 104 is false.
  // An empty block overlaps nothing, so a null pointer with size 0 passes.
  const auto x = reinterpret_cast<std::uintptr_t>(a);
  const auto y = reinterpret_cast<std::uintptr_t>(b);
  return n > 0 && m > 0 && x < y + m && y < x + n;
}

// Whether the counts lie within bounds, `expect` told of each: the lists are read only then.
template <typename Expect>
bool CountsSound(const CMachineInfo* info, Expect expect) {
  const std::int32_t g = info->globalParamCount, t = info->trackParamCount, a = info->attrCount;
  const bool ok = InRange(g, 0, kMaxCount) && InRange(t, 0, kMaxCount) && InRange(a, 0, kMaxCount);
  expect(ok, "counts " + std::to_string(g) + ", " + std::to_string(t) + ", " + std::to_string(a) +
                 " are not 0.." + std::to_string(kMaxCount));
  return ok;
}

// Whether each list is there and ends in null after its count, `expect` told of each.
template <typename Expect>
bool ListsSound(const CMachineInfo* info, Expect expect) {
  const std::int32_t g = info->globalParamCount, t = info->trackParamCount, a = info->attrCount;
  bool listsSound = true;
  auto check = [&](bool ok, const std::string& what) {
    expect(ok, what);
    listsSound &= ok;
  };
  check(g + t == 0 || info->paramList != nullptr, "the parameter list is null");
  if (info->paramList != nullptr) {
    for (std::int32_t i = 0; i < g + t; ++i)
      check(info->paramList[i] != nullptr,
            "parameter " + std::to_string(i) + " of " + std::to_string(g + t) + " is null");
    if (listsSound)
      check(info->paramList[g + t] == nullptr,
            "the parameter list does not end in null after its count");
  }
  check(a == 0 || info->attrList != nullptr, "the attribute list is null");
  if (info->attrList != nullptr && listsSound) {
    for (std::int32_t i = 0; i < a; ++i)
      check(info->attrList[i] != nullptr,
            "attribute " + std::to_string(i) + " of " + std::to_string(a) + " is null");
    if (listsSound)
      check(info->attrList[a] == nullptr,
            "the attribute list does not end in null after its count");
  }
  return listsSound;
}

// The checks after the counts read the lists: where those are not sound (the counts check says
// so), they have nothing to read.
bool Readable(const CMachineInfo* info) {
  auto quiet = [](bool, const std::string&) {};
  return CountsSound(info, quiet) && ListsSound(info, quiet);
}

}  // namespace

std::string ReadingTheDescription(const ValidateOptions&, int step) {
  static const char* const steps[] = {"the record",     "the counts",     "the texts",
                                      "the parameters", "the attributes", "the value blocks"};
  return std::string("reading ") + (step >= 0 && step < 6 ? steps[step] : "the description");
}

void DescriptionRecord(const ValidateSubject& subject, const ValidateOptions&, Findings& findings) {
  CallScope scope("the description checks");
  const Library& lib = *subject.library;
  const CMachineInfo* info = lib.Info();
  Checker c(findings, kDescriptionRecord, kRecord);
  c.Expect(lib.GetInfo() == info && lib.GetInfo() == info,
           "GetInfo gave another record on a later call");
  void* m = lib.CreateMachine();
  c.Expect(m != nullptr, "CreateMachine gave null");
  if (m != nullptr) MachineCalls(m).Destroy(1);
  c.Expect(lib.GetInfo() == info, "GetInfo gave another record once a machine had existed");
}

void DescriptionCounts(const ValidateSubject& subject, const ValidateOptions&, Findings& findings) {
  CallScope scope("the description checks");
  const CMachineInfo* info = subject.library->Info();
  Checker c(findings, kDescriptionCounts, kCounts);
  auto expect = [&](bool ok, const std::string& what) { c.Expect(ok, what); };
  const bool countsSound = CountsSound(info, expect);
  c.Expect(
      info->trackMin >= 0 && info->trackMin <= info->trackMax,
      "track limits " + std::to_string(info->trackMin) + ".." + std::to_string(info->trackMax));
  if (countsSound) ListsSound(info, expect);
}

void DescriptionTexts(const ValidateSubject& subject, const ValidateOptions&, Findings& findings) {
  CallScope scope("the description checks");
  const CMachineInfo* info = subject.library->Info();
  Checker c(findings, kDescriptionTexts, kTexts);
  if (!Readable(info)) return;
  const std::int32_t g = info->globalParamCount, t = info->trackParamCount, a = info->attrCount;
  Text(c, "the full name", info->fullName);
  Text(c, "the short name", info->shortLabel);
  Text(c, "the author", info->authorText);
  if (info->commandList != nullptr) {
    Text(c, "the command list", info->commandList, false, '\n');
    const std::string list =
        std::memchr(info->commandList, 0, kMaxText + 1) ? info->commandList : "";
    c.Expect(list.empty() || (list.front() != '\n' && list.back() != '\n' &&
                              list.find("\n\n") == std::string::npos),
             "the command list has an empty entry");
  }
  for (std::int32_t i = 0; i < g + t; ++i) {
    Text(c, Name(info->paramList[i], i) + ": its label", info->paramList[i]->label);
    Text(c, Name(info->paramList[i], i) + ": its description", info->paramList[i]->description);
  }
  for (std::int32_t i = 0; i < a; ++i)
    Text(c, "attribute " + std::to_string(i) + ": its label", info->attrList[i]->label);
}

void DescriptionParams(const ValidateSubject& subject, const ValidateOptions&, Findings& findings) {
  CallScope scope("the description checks");
  const CMachineInfo* info = subject.library->Info();
  Checker c(findings, kDescriptionParams, kParams);
  if (!Readable(info)) return;
  const std::int32_t g = info->globalParamCount, t = info->trackParamCount;
  for (std::int32_t i = 0; i < g + t; ++i) Param(c, *info->paramList[i], i);
}

void DescriptionAttributes(const ValidateSubject& subject, const ValidateOptions&,
                           Findings& findings) {
  CallScope scope("the description checks");
  const CMachineInfo* info = subject.library->Info();
  Checker c(findings, kDescriptionAttributes, kAttributes);
  if (!Readable(info)) return;
  const std::int32_t a = info->attrCount;
  for (std::int32_t i = 0; i < a; ++i) {
    const CAttributeInfo& at = *info->attrList[i];
    c.Expect(at.lowest <= at.highest && InRange(at.valueDefault, at.lowest, at.highest),
             "attribute " + std::to_string(i) + ": default " + std::to_string(at.valueDefault) +
                 " outside " + std::to_string(at.lowest) + ".." + std::to_string(at.highest));
  }
}

// The host fills every byte of the three blocks before each tick: a block that is not all the
// machine's own shows under the sanitizers, or as a machine that no longer plays.
void DescriptionBlocks(const ValidateSubject& subject, const ValidateOptions&, Findings& findings) {
  CallScope scope("the description checks");
  const Library& lib = *subject.library;
  const CMachineInfo* info = lib.Info();
  Checker c(findings, kDescriptionBlocks, kBlocks);
  if (!Readable(info)) return;
  const std::int32_t g = info->globalParamCount, t = info->trackParamCount, a = info->attrCount;
  std::size_t globalSize = 0, rowSize = 0;
  for (std::int32_t i = 0; i < g; ++i)
    globalSize += static_cast<std::size_t>(Width(*info->paramList[i]));
  for (std::int32_t i = g; i < g + t; ++i)
    rowSize += static_cast<std::size_t>(Width(*info->paramList[i]));
  const std::size_t trackSize =
      rowSize * static_cast<std::size_t>(info->trackMax > 0 ? info->trackMax : 0);
  const std::size_t attrSize = sizeof(std::int32_t) * static_cast<std::size_t>(a);
  void* m = lib.CreateMachine();
  if (m == nullptr) return c.Fail("CreateMachine gave null");
  MachineHeader* h = MachineCalls(m).Header();
  c.Expect(globalSize == 0 || h->globalValues != nullptr, "the global block is null");
  c.Expect(trackSize == 0 || h->trackValues != nullptr, "the track block is null");
  c.Expect(attrSize == 0 || h->attrValues != nullptr, "the attribute block is null");
  c.Expect(!Overlap(h->globalValues, globalSize, h->trackValues, trackSize) &&
               !Overlap(h->globalValues, globalSize, h->attrValues, attrSize) &&
               !Overlap(h->trackValues, trackSize, h->attrValues, attrSize),
           "value blocks overlap");
  c.Expect(!Overlap(h, sizeof(MachineHeader), h->globalValues, globalSize) &&
               !Overlap(h, sizeof(MachineHeader), h->trackValues, trackSize) &&
               !Overlap(h, sizeof(MachineHeader), h->attrValues, attrSize),
           "a value block overlaps the machine's interface fields");
  if (h->globalValues && globalSize) std::memset(h->globalValues, 0xFF, globalSize);
  if (h->trackValues && trackSize) std::memset(h->trackValues, 0xFF, trackSize);
  if (h->attrValues && attrSize) std::memset(h->attrValues, 0, attrSize);
  MachineCalls(m).Destroy(1);
}

}  // namespace khost::validate
