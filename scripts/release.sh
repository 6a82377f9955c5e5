#!/usr/bin/env bash
# The release, what a musician downloads: the steps of the workflow preset "release"
# (CMakePresets.json) configure and build the Windows DLL, run the Windows tests against it under
# Wine (again on a new display, should the display end under them), then pack that very DLL with
# the user guide, the guide's examples and their renders (made by the native build of khost, built
# first) and SHA256SUMS into build/release/Korvex-Tessary-<version>-win32.zip
# (the package preset "release": CPack, ZIP; beside it the archive's own .sha256); this checks
# what it packed (scripts/check-release.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/win32"
out="$root/build/release"
"$root/scripts/setup.sh"
# Tests side by side, as many as there are processors, unless the caller says otherwise.
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

# shellcheck source=display.sh
. "$root/scripts/display.sh"
# The prefix of the win32 test preset, for check-release.sh.
export KT_WINEPREFIX="$root/build/wineprefix"
rm -rf "$out"
# The examples' sound and MIDI files come from the native build of our host (cmake/Release.cmake).
echo "== the native build of khost, which renders the examples"
(cd "$root" && cmake --preset native --log-level=WARNING && cmake --build --preset demo-native)
echo "== the Windows build, its tests under Wine, the release archive"
# The workflow's steps one by one, so that the tests take CTEST_PARALLEL_LEVEL (a preset's own
# number of jobs would override it) and may run once more on a new display.
(cd "$root" && cmake --preset win32 && cmake --build --preset win32)
kt_windows_tests -j "$CTEST_PARALLEL_LEVEL"
(cd "$root" && cpack --preset release)
rm -rf "$out/_CPack_Packages"
archive="$(ls "$out"/*.zip)"
"$root/scripts/check-release.sh" "$archive" "$build/bin/Korvex Tessary.dll" "$build"
