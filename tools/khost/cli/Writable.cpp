#include "cli/Writable.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace khost {

bool CanWrite(const std::string& path, std::string& why) {
  std::error_code failed;
  if (std::filesystem::is_directory(path, failed)) {
    why = "it is a folder";
    return false;
  }
  const bool existed = std::filesystem::exists(path, failed);
  // Appending creates a missing file and leaves an existing one's bytes alone.
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (!file) {
    why = std::strerror(errno);
    return false;
  }
  std::fclose(file);
  if (!existed) std::remove(path.c_str());
  return true;
}

}  // namespace khost
