#!/usr/bin/env bash
# Long runs of the validator against the native library: `khost validate` for several seeds, each
# with many random host calls, four at a time; fails when any run fails, and prints the failing
# runs' reports (each ends with the command that runs it again).
#   scripts/validate-long.sh [TICKS, default 400000] [SEED...] (default seeds 1 7 42 1234 65537)
# KT_VALIDATE_PRESET=asan runs the sanitizer build's khost and library instead.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
ticks="${1:-400000}"
shift || true
seeds=("$@")
[ ${#seeds[@]} -gt 0 ] || seeds=(1 7 42 1234 65537)
preset="${KT_VALIDATE_PRESET:-native}"
"$root/scripts/setup.sh"
(cd "$root" && cmake --preset "$preset" --log-level=WARNING >/dev/null &&
  cmake --build --preset "$preset" --target khost kt_machine)
bin="$root/build/$preset/bin"
logs="$root/build/$preset/validate-long"
mkdir -p "$logs"
library="$(cd "$bin" && ls ./*Tessary.so)"
run() {
  (cd "$bin" && ./khost validate "$library" --seed "$1" --ticks "$ticks") >"$logs/seed-$1.log" 2>&1
}
pids=()
for seed in "${seeds[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge 4 ]; do sleep 1; done
  run "$seed" &
  pids+=("$!")
done
failed=0
for i in "${!seeds[@]}"; do
  if wait "${pids[$i]}"; then
    echo "seed ${seeds[$i]}, $ticks ticks: $(tail -n 1 "$logs/seed-${seeds[$i]}.log")"
  else
    failed=1
    echo "seed ${seeds[$i]}, $ticks ticks: FAILED ($logs/seed-${seeds[$i]}.log)"
    grep -A 30 '^FAIL' "$logs/seed-${seeds[$i]}.log" || tail -n 30 "$logs/seed-${seeds[$i]}.log"
  fi
done
exit "$failed"
