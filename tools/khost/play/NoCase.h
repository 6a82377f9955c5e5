// Comparing texts with letter case aside, as the Windows controls and file names do.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>

namespace khost {

inline bool SameNoCase(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

inline bool BeginsNoCase(const std::string& text, const std::string& start) {
  return text.size() >= start.size() &&
         std::equal(start.begin(), start.end(), text.begin(), SameNoCase);
}

inline bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && BeginsNoCase(a, b);
}

}  // namespace khost
