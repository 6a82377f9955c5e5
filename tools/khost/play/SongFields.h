// Reading the values of a song file, each against the shape it must have. A fault is thrown as a
// SongFault naming the value's path; the song reader catches the first one and reports its line.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "JsonLines.h"
#include "khost/Description.h"

namespace khost::songfile {

struct SongFault {
  std::string path;   // of the value at fault: its line is reported
  std::string shown;  // the path the message names
  std::string message;
};

[[noreturn]] void Fail(const std::string& path, const std::string& message);
// A member that should not be there is reported against its object, with the line of its key.
[[noreturn]] void FailKey(const std::string& object, const std::string& key,
                          const std::string& message);

std::string Quote(const std::string& s);

// An object whose members are all among `known`; the first stranger, in file order, is named.
const Json& Fields(const Json& j, const std::string& path,
                   std::initializer_list<const char*> known);
const Json* Member(const Json& object, const char* key);
const Json& Required(const Json& object, const std::string& path, const char* key);
const Json& List(const Json& j, const std::string& path);
void ExpectObject(const Json& j, const std::string& path);

std::int64_t Whole(const Json& j, const std::string& path);
std::int32_t InRange(const Json& j, const std::string& path, std::int64_t lowest,
                     std::int64_t highest);
const std::string& Text(const Json& j, const std::string& path);
const std::string& Name(const Json& j, const std::string& path);  // a text, not empty

// A parameter's value as the song gives it: a number in the parameter's range, a note name for a
// note, true or false for a switch.
std::int32_t ParamValue(const Json& j, const ParamDesc& p, const std::string& path);
// Bytes as hexadecimal text ("01 FF 41") or a list of numbers.
std::vector<std::uint8_t> SavedBytes(const Json& j, const std::string& path);

}  // namespace khost::songfile
