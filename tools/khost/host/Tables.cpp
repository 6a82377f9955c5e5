/*
 * Names the table and position of a refused call on stderr, flushes it, then ends the process.
 */
#include "Tables.h"

#include <cstdio>
#include <cstdlib>

namespace khost::detail {

void ReportUnoffered(const char* table, int position) {
  std::fprintf(stderr, "khost: the machine called %s position %d, which khost does not offer\n",
               table, position);
  std::fflush(stderr);
  std::abort();
}

}  // namespace khost::detail
