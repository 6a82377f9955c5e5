#!/usr/bin/env bash
# Times the machine's hot paths with Google Benchmark in an optimised native build, each played
# step beside its floors, and prints the results as Markdown tables (the benchmark's own report
# goes to stderr).
#   scripts/bench.sh [--build-only | --write FILE] [Google Benchmark options, e.g.
#                    --benchmark_filter=PlayStep]
# --write FILE puts the tables between FILE's markers for them (docs/performance.md) instead.
# The build is the preset "bench" (CMakePresets.json), in build/bench.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/bench"
write=()
if [ "${1:-}" = "--write" ]; then write=(--write "$2"); shift 2; fi
"$root/scripts/setup.sh"
# Optimised as the DLL is; -g only so that callgrind can name the functions.
(cd "$root" && cmake --workflow --preset bench) >&2
if [ "${1:-}" = "--build-only" ]; then exit 0; fi

json="$build/bench.json"
# Five repetitions, reported by their median: a shared machine's noise moves single runs.
"$build/bin/kt_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.2 --benchmark_out="$json" --benchmark_out_format=json "$@" >&2
python3 "$root/bench/report.py" times "$json" "${write[@]}"
