// Instruction counts of every case under callgrind, which repeat from run to run where times
// wander. Run as scripts/instructions.sh does: collection off at the start; each case is measured
// over `runs` runs (one for a slow case) between two toggles and dumped under
// its own name. Prints each case measured, with the bytes one run writes and the runs counted, as
// a line "name<TAB>bytes<TAB>runs".
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Cases.h"

int main(int argc, char** argv) {
  const int64_t runs = argc > 1 ? std::atoll(argv[1]) : 1000;
  const char* only = argc > 2 ? argv[2] : "";
  if (runs <= 0) {
    std::fprintf(stderr, "usage: %s [runs] [name part]\n", argv[0]);
    return 2;
  }
  int failed = 0;
  for (const bench::Case& c : bench::Cases()) {
    if (std::strstr(c.name.c_str(), only) == nullptr) continue;
    const int64_t n = c.slow ? 1 : runs;
    const auto scene = c.make();
    // A first round outside the count: lazy binding and first touches are not the steady state.
    scene->Run(n);
    const int64_t before = scene->TargetCalls();
    CALLGRIND_ZERO_STATS;
    CALLGRIND_TOGGLE_COLLECT;
    scene->Run(n);
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT(c.name.c_str());
    if (scene->TargetCalls() - before != n * c.targetCallsPerRun) {
      std::fprintf(stderr, "%s: the target machines were not called as the case expects\n",
                   c.name.c_str());
      ++failed;
    }
    std::printf("%s\t%lld\t%lld\n", c.name.c_str(), static_cast<long long>(c.bytesPerRun),
                static_cast<long long>(n));
  }
  return failed == 0 ? 0 : 1;
}
