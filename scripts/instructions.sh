#!/usr/bin/env bash
# Counts the instructions of every benchmark case under callgrind, which give the same figures on
# every run where times wander, and prints them as Markdown tables like scripts/bench.sh.
#   scripts/instructions.sh [--write FILE] [runs per case, default 1000] [part of a case name]
# --write FILE puts the tables between FILE's markers for them (docs/performance.md) instead.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/bench"
write=()
if [ "${1:-}" = "--write" ]; then write=(--write "$2"); shift 2; fi
runs="${1:-1000}"
only="${2:-}"
"$root/scripts/bench.sh" --build-only

dumps="$build/callgrind"
rm -rf "$dumps"
mkdir -p "$dumps"
# Collection is off except between the driver's toggles around each case's measured runs; each
# case ends in a dump of its own named after it.
valgrind --tool=callgrind --collect-atstart=no --compress-strings=no \
  --callgrind-out-file="$dumps/cg.out" "$build/bin/kt_instructions" "$runs" "$only" \
  >"$dumps/cases.tsv" 2>"$dumps/valgrind.log" || { cat "$dumps/valgrind.log" >&2; exit 1; }
python3 "$root/bench/report.py" instructions "$dumps" "${write[@]}"
