// JSON with the line of every value: nlohmann's parser reports byte offsets for syntax errors only,
// so the song reader counts what the parser has consumed at each of its callbacks.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace khost {

using Json = nlohmann::ordered_json;

struct JsonDocument {
  Json root;
  // Line (from 1) of each value by its path: "tempo.bpm", "machines[1].rows[0]". A member's line
  // is that of its key.
  std::map<std::string, int> lines;
  // The first key that stood twice in one object (the parser would silently keep the last): the
  // object's path, the key, and the line of its second appearance.
  std::string duplicateObject;
  std::string duplicateKey;
  int duplicateLine = 0;
};

// False on a syntax error, with its line and the parser's own words.
bool ParseJsonWithLines(const std::string& text, JsonDocument& doc, int& errorLine,
                        std::string& errorText);

std::string MemberPath(const std::string& parent, const std::string& key);
std::string ElementPath(const std::string& parent, std::size_t index);

// A machine's 8-bit text as a JSON string takes it: UTF-8 as it is, any other byte read as
// Latin-1 (the JSON writer refuses what is not UTF-8).
std::string JsonText(const std::string& bytes);

}  // namespace khost
