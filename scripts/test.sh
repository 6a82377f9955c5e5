#!/usr/bin/env bash
# Every test, in this order: the sources in the tree's style (.clang-format), before anything is
# built; the native build's; the same under AddressSanitizer and UndefinedBehaviorSanitizer; what
# the dialog's thread shares with tick and work under ThreadSanitizer; the committed fuzz inputs
# replayed; the Windows build's under Wine and the release archive made from it; the dialog's
# picture; two more builds of the release from clean clones, which must give the same bytes; the
# release DLL in an independent host, Debian's Buzztrax. Each build is a CMake preset
# (CMakePresets.json), each sanitizer's and fuzzer's a workflow that runs its tests, the Windows
# one the release workflow's steps (scripts/release.sh). CTEST_PARALLEL_LEVEL says how many of the
# native and the Windows tests run side by side (default: every processor); the sanitizers' and
# the fuzz workflows run their test preset's four.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
"$root/scripts/setup.sh"

echo "== the sources in the style of .clang-format"
"$root/scripts/format.sh" --check
"$root/scripts/check-includes.sh"

"$root/scripts/build.sh"

echo "== native tests"
ctest --preset native -j "$CTEST_PARALLEL_LEVEL"

# The sanitizer build runs every test program and `khost validate` against its own library, whose
# battery then meets the machine under both sanitizers.
echo "== native tests and the validator under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --workflow --preset asan

# Each test program of the build and the validator, whose threads ask texts, saves and dialogs
# while ticks, work and MIDI run, scripted and in its sequences, each check in a process that a
# race report ends (TSAN_OPTIONS=halt_on_error=1, the test preset's).
echo "== the handover between the dialog and tick and work, and the validator, under ThreadSanitizer"
cmake --workflow --preset tsan

# Each committed input once, the same on every run; open-ended fuzzing is scripts/fuzz.sh.
echo "== the fuzz targets on their committed inputs"
cmake --workflow --preset fuzz

# The Windows tests under Wine, then the release archive of the DLL they ran against, checked.
"$root/scripts/release.sh"

echo "== the assignment dialog as Windows shows it (build artifact)"
"$root/scripts/dialog-screenshot.sh" "$root/build/win32" "$root/build/artifacts/assign-dialog.png"

echo "== the release again, from two clean clones of HEAD: the same bytes"
"$root/scripts/reproducible.sh"

echo "== the release DLL in Debian's Buzztrax, whose own loader runs it without Wine"
"$root/scripts/buzztrax.sh"
