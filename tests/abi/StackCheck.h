// 32-bit Windows only: calls a table position with thiscall and measures how many bytes of
// arguments the callee popped. A position declared with the wrong number of arguments pops the
// wrong amount, which an ordinary call would turn into a corrupt stack somewhere later.
#pragma once

#if defined(_WIN32) && defined(__i386__)
#include <cstdint>
#include <vector>

namespace abitest {

struct CountedResult {
  std::uint32_t eax;
  int popped;
};

CountedResult CountedCall(void* object, int position, const std::vector<std::uint32_t>& args);

}  // namespace abitest
#endif
