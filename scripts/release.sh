#!/usr/bin/env bash
# The release, what a musician downloads: builds the Windows DLL (scripts/build.sh win32), runs
# the Windows tests against it under Wine, then packs that very DLL with the user guide and
# SHA256SUMS into build/release/Korvex-Tessary-<version>-win32.zip (CPack, ZIP; beside it the
# archive's own .sha256) and checks what it packed (scripts/check-release.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/win32"
out="$root/build/release"
"$root/scripts/build.sh" win32

echo "== Windows tests under Wine"
# shellcheck source=display.sh
. "$root/scripts/display.sh"
export KT_WINEPREFIX="$root/build/wineprefix"
# The first start of a prefix sets it up; do it once before the tests run side by side.
"$root/cmake/wine-run.sh" cmd /c exit >/dev/null 2>&1 || true
(cd "$root" && ctest --preset win32 -j "$(nproc)")

echo "== the release archive"
rm -rf "$out"
cpack --config "$build/CPackConfig.cmake" -G ZIP -B "$out" >/dev/null
rm -rf "$out/_CPack_Packages"
archive="$(ls "$out"/*.zip)"
"$root/scripts/check-release.sh" "$archive" "$build/bin/Korvex Tessary.dll" "$build"
