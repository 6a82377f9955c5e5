#!/usr/bin/env bash
# The main job: our own host reads the freshly built machine through its binary interface, the real
# DLL under Wine and the native build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh" >/dev/null
. "$root/scripts/display.sh"
export KT_WINEPREFIX="$root/build/wineprefix"
echo "== Korvex Tessary.dll, through our host under Wine"
(cd "$root/build/win32/bin" && "$root/cmake/wine-run.sh" khost.exe describe "Korvex Tessary.dll")
echo
echo "== native build"
"$root/build/native/bin/khost" describe "$root/build/native/bin/Korvex Tessary.so"
