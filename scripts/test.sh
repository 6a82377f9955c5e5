#!/usr/bin/env bash
# Every test: the native build's, then the Windows build's under Wine, the release archive made
# from it, and two more builds of the release from clean clones, which must give the same bytes.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh"
jobs="$(nproc)"

echo "== native tests"
ctest --test-dir "$root/build/native" --output-on-failure -j "$jobs"

# The sanitizer build runs every test program and `khost validate` against its own library, whose
# battery then meets the machine under both sanitizers.
echo "== native tests and the validator under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$root/build/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKT_SANITIZE=address,undefined >/dev/null
cmake --build "$root/build/asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build/asan" --output-on-failure -j "$jobs"

# What the dialog's thread and the audio side share, with real threads under ThreadSanitizer.
echo "== the handover between the dialog and tick and work under ThreadSanitizer"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKT_SANITIZE=thread >/dev/null
cmake --build "$root/build/tsan" -j "$jobs" --target kt_machine_tests kt_ui_tests
for program in kt_machine_tests kt_ui_tests; do
  TSAN_OPTIONS=halt_on_error=1 "$root/build/tsan/bin/$program" --gtest_brief=1
done

# Each libFuzzer target for a bounded time (KT_FUZZ_SECONDS, 60 by default); a crash, a hang or a
# sanitizer report fails the run.
echo "== fuzzing, ${KT_FUZZ_SECONDS:-60}s a target"
"$root/scripts/fuzz.sh" "${KT_FUZZ_SECONDS:-60}"

# The Windows tests under Wine, then the release archive of the DLL they ran against, checked.
"$root/scripts/release.sh"

echo "== the assignment dialog as Windows shows it (build artifact)"
"$root/scripts/dialog-screenshot.sh" "$root/build/win32" "$root/build/artifacts/assign-dialog.png"

echo "== the release again, from two clean clones of HEAD: the same bytes"
"$root/scripts/reproducible.sh"
