/*
 * Checks JSON values against the shape a song needs and hands them back as plain C++ values. Each
 * reader takes a value with its path, and throws a SongFault through Fail or FailKey at the first
 * mismatch, so a caller can use the result without testing it. Whole does the number checks on
 * which InRange, and through it ParamValue and SavedBytes, build. Readers that return a reference
 * or pointer point into the JSON they were given, which must outlive the result.
 */
#include "SongFields.h"

#include <algorithm>
#include <cctype>

#include "play/NoteNames.h"

namespace khost::songfile {
namespace {

const char* ShapeOf(const Json& j) {
  if (j.is_object()) return "an object";
  if (j.is_array()) return "a list";
  if (j.is_string()) return "a text";
  if (j.is_boolean()) return "true or false";
  if (j.is_null()) return "null";
  return "a number";
}

void Expect(bool ok, const Json& j, const std::string& path, const char* what) {
  if (!ok) Fail(path, std::string("must be ") + what + ", not " + ShapeOf(j));
}

}  // namespace

[[noreturn]] void Fail(const std::string& path, const std::string& message) {
  throw SongFault{path, path, message};
}

// The two paths differ: the key's own finds the line, while the message names the object around
// it.
[[noreturn]] void FailKey(const std::string& object, const std::string& key,
                          const std::string& message) {
  throw SongFault{MemberPath(object, key), object, message};
}

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

const Json& Fields(const Json& j, const std::string& path,
                   std::initializer_list<const char*> known) {
  Expect(j.is_object(), j, path, "an object");
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool found = false;
    for (const char* k : known) found = found || it.key() == k;
    if (!found) FailKey(path, it.key(), "unknown field " + Quote(it.key()));
  }
  return j;
}

// Null means the member is absent. A member written as JSON null gives a valid pointer, so callers
// that accept null test for it themselves.
const Json* Member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const Json& Required(const Json& object, const std::string& path, const char* key) {
  const Json* m = Member(object, key);
  if (!m) Fail(path, std::string("missing field ") + Quote(key));
  return *m;
}

// Goes by how the number is written: 3.0 is refused although it has no fraction. The test of
// unsigned values comes before the conversion, as a huge one would turn negative in 64 signed
// bits. Negative numbers pass, leaving their lower limit to the caller.
std::int64_t Whole(const Json& j, const std::string& path) {
  if (j.is_number_float()) Fail(path, "must be a whole number, not " + j.dump());
  Expect(j.is_number_integer(), j, path, "a whole number");
  if (j.is_number_unsigned() && j.get<std::uint64_t>() > 0x7FFFFFFFu)
    Fail(path, j.dump() + " is out of range");
  return j.get<std::int64_t>();
}

// The bounds must themselves fit 32 bits, or the final cast could change the value.
std::int32_t InRange(const Json& j, const std::string& path, std::int64_t lowest,
                     std::int64_t highest) {
  const std::int64_t v = Whole(j, path);
  if (v < lowest || v > highest)
    Fail(path, std::to_string(v) + " is out of range " + std::to_string(lowest) + ".." +
                   std::to_string(highest));
  return static_cast<std::int32_t>(v);
}

const std::string& Text(const Json& j, const std::string& path) {
  Expect(j.is_string(), j, path, "a text");
  return j.get_ref<const std::string&>();
}

const std::string& Name(const Json& j, const std::string& path) {
  const std::string& s = Text(j, path);
  if (s.empty()) Fail(path, "must not be empty");
  return s;
}

const Json& List(const Json& j, const std::string& path) {
  Expect(j.is_array(), j, path, "a list");
  return j;
}

std::int32_t ParamValue(const Json& j, const ParamDesc& p, const std::string& path) {
  // A switch takes 0 or 1 whatever limits its description holds.
  if (p.type == kSwitch) {
    if (j.is_boolean()) return j.get<bool>() ? 1 : 0;
    return InRange(j, path, 0, 1);
  }
  if (p.type == kNote) {
    std::int32_t note = 0;
    if (j.is_string()) {
      if (!ParseNoteName(j.get<std::string>(), note))
        Fail(path, "not a note: " + Quote(j.get<std::string>()) + " (C-5, C#5 ... or off)");
    } else {
      note = static_cast<std::int32_t>(Whole(j, path));
    }
    // Note names and numbers meet the same test. With limits 1 to 156, 157 is refused, while 255
    // passes as off.
    if (note == 255 || (note >= p.lowest && note <= p.highest)) return note;
    Fail(path, std::to_string(note) + " is out of range " + std::to_string(p.lowest) + ".." +
                   std::to_string(p.highest) + " (or 255, off)");
  }
  return InRange(j, path, p.lowest, p.highest);
}

std::vector<std::uint8_t> SavedBytes(const Json& j, const std::string& path) {
  std::vector<std::uint8_t> bytes;
  if (j.is_array()) {
    for (std::size_t i = 0; i < j.size(); ++i)
      bytes.push_back(static_cast<std::uint8_t>(InRange(j[i], ElementPath(path, i), 0, 255)));
    return bytes;
  }
  const std::string& hex = Text(j, path);
  std::string digits;
  // Spaces are dropped before the digits are paired, so they need not fall between bytes: "1 2F F"
  // gives 12 and FF. An empty text gives no bytes.
  for (char c : hex) {
    if (c == ' ') continue;
    // The cast matters: isxdigit is undefined for a negative char, which a byte above 127 can be.
    if (!std::isxdigit(static_cast<unsigned char>(c)))
      Fail(path, "must be hexadecimal bytes (01 FF 41 ...), not " + Quote(hex));
    digits += c;
  }
  if (digits.size() % 2 != 0) Fail(path, "has an odd number of hexadecimal digits");
  for (std::size_t i = 0; i < digits.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Leaves the keys unchecked, for objects keyed by parameter or attribute labels, which the caller
// looks up.
void ExpectObject(const Json& j, const std::string& path) {
  Expect(j.is_object(), j, path, "an object");
}

}  // namespace khost::songfile
