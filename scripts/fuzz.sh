#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (with AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each for a bounded time: scripts/fuzz.sh [SECONDS per target, default 60].
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
"$root/scripts/setup.sh"
build="$root/build/fuzz"
(cd "$root" && cmake --preset fuzz --log-level=WARNING && cmake --build --preset fuzz)
for target in saved_data host_calls; do
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts"
  mkdir -p "$corpus" "$artifacts"
  echo "== fuzz_$target for ${seconds}s"
  # The committed seeds stay as they are; what the run finds (new inputs, and the inputs that
  # crash, time out or run slowly) goes into the build tree, never into the working folder. The
  # whole output stays there too: a host-call finding's report, as the validator prints it, comes
  # before libFuzzer's last lines (khost validate LIBRARY --sequence ARTIFACT runs it again).
  "$build/bin/fuzz_$target" "$corpus" "$root/fuzz/corpus/$target" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -close_fd_mask=2 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$target-" 2>&1 | tee "$artifacts/$target.log" | tail -n 12
done
