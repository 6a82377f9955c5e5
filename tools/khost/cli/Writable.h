// Before a command does its work: whether a file it is to write can be written, so that a path
// that cannot be is told at once, not after a whole song or battery ran.
#pragma once

#include <string>

namespace khost {

// False with the system's reason ("No such file or directory") when `path` cannot be opened for
// writing. A file that was there is left as it was; one that was not is removed again.
bool CanWrite(const std::string& path, std::string& why);

}  // namespace khost
