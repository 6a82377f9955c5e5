#!/usr/bin/env bash
# The main job: our own host plays its demo song through the freshly built machine, the real DLL
# under Wine and the native build, prints the timeline and draws a piano roll of what Synth got.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
# Only what the demo needs of each build: our host and the machine library.
cd "$root"
for build in native win32; do
  cmake --preset "$build" --log-level=WARNING
  cmake --build --preset "demo-$build"
done
. "$root/scripts/display.sh"
export KT_WINEPREFIX="$root/build/wineprefix"
out="$root/build/demo"
mkdir -p "$out"

echo "== Korvex Tessary.dll, played by our host under Wine"
(cd "$out" && "$root/cmake/wine-run.sh" "$root/build/win32/bin/khost.exe" demo \
  --svg win32-piano-roll.svg | tr -d '\r' | tee win32.timeline)
echo
echo "== Korvex Tessary.so, the native build"
(cd "$out" && "$root/build/native/bin/khost" demo --svg native-piano-roll.svg | tee native.timeline)
echo
# The last line of each names its own picture; everything before it must be the same.
if cmp -s <(sed '$d' "$out/win32.timeline") <(sed '$d' "$out/native.timeline") &&
  cmp -s "$out/win32-piano-roll.svg" "$out/native-piano-roll.svg"; then
  echo "== both builds: the same timeline and the same picture ($out)"
else
  echo "== the builds differ: compare $out/win32.timeline with $out/native.timeline" >&2
  exit 1
fi
