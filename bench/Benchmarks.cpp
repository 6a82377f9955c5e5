// Wall-clock time of every case, each played step beside its floor (scripts/bench.sh turns the
// JSON output into the table of ratios).
#include <benchmark/benchmark.h>

#include "Cases.h"

namespace {

// Runs per timed batch: enough to make the loop's own cost vanish, few enough to stop on time.
constexpr int64_t kBatch = 64;

void Measure(benchmark::State& state, const bench::Case& c) {
  const int64_t batch = c.slow ? 1 : kBatch;
  const auto scene = c.make();
  const int64_t before = scene->TargetCalls();
  int64_t runs = 0;
  while (state.KeepRunningBatch(batch)) {
    scene->Run(batch);
    runs += batch;
  }
  if (scene->TargetCalls() - before != runs * c.targetCallsPerRun)
    state.SkipWithError("the target machines were not called as the case expects");
  state.counters["bytes"] = static_cast<double>(c.bytesPerRun);
  state.counters["calls"] = static_cast<double>(c.targetCallsPerRun);
}

}  // namespace

int main(int argc, char** argv) {
  for (const bench::Case& c : bench::Cases())
    benchmark::RegisterBenchmark(c.name.c_str(), Measure, c);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
