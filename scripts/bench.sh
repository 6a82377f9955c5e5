#!/usr/bin/env bash
# Times the machine's hot paths with Google Benchmark in an optimised native build, each played
# step beside its floor, and prints the results as the Markdown tables of README's Performance
# section (the benchmark's own report goes to stderr).
#   scripts/bench.sh [--build-only] [Google Benchmark options, e.g. --benchmark_filter=PlayStep]
# The build is the preset "bench" (CMakePresets.json), in build/bench.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/bench"
"$root/scripts/setup.sh"
# Optimised as the DLL is; -g only so that callgrind can name the functions.
(cd "$root" && cmake --workflow --preset bench) >&2
if [ "${1:-}" = "--build-only" ]; then exit 0; fi

json="$build/bench.json"
# Five repetitions, reported by their median: a shared machine's noise moves single runs.
"$build/bin/kt_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.2 --benchmark_out="$json" --benchmark_out_format=json "$@" >&2
python3 "$root/bench/report.py" times "$json"
