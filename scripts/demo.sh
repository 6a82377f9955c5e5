#!/usr/bin/env bash
# The main job: our own host plays its demo song through the freshly built machine, the real DLL
# under Wine and the native build, prints the timeline, draws a piano roll of what Synth got and
# writes it as sound (demo.wav) and as a MIDI file (demo.mid).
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
# Wine's own processes outlive the demo's; they end before the display does, which they would
# otherwise report as a broken X connection.
kt_at_exit "WINEPREFIX='$KT_WINEPREFIX' wineserver -k 2>/dev/null || true"
out="$root/build/demo"
mkdir -p "$out"

echo "== Korvex Tessary.dll, played by our host under Wine"
(cd "$out" && "$root/cmake/wine-run.sh" "$root/build/win32/bin/khost.exe" demo \
  --svg win32-piano-roll.svg --notes win32.notes | tr -d '\r' | tee win32.timeline)
echo
# The Windows build links neither libsndfile nor libsmf (Debian has them for Linux alone): the
# sound and the MIDI file come from the native build, whose notes must be the Windows build's.
echo "== Korvex Tessary.so, the native build"
(cd "$out" && "$root/build/native/bin/khost" demo --svg native-piano-roll.svg --notes native.notes \
  --wav demo.wav --mid demo.mid | tee native.timeline)
echo
# The last lines of each name its own files; everything before them must be the same.
timeline() { grep -v -E '^(sound|MIDI file|notes) of the target machines: |^piano roll of ' "$1"; }
if cmp -s <(timeline "$out/win32.timeline") <(timeline "$out/native.timeline") &&
  cmp -s "$out/win32-piano-roll.svg" "$out/native-piano-roll.svg" &&
  cmp -s "$out/win32.notes" "$out/native.notes"; then
  echo "== both builds: the same timeline, the same picture and the same notes ($out);" \
    "demo.wav and demo.mid play them"
else
  echo "== the builds differ: compare $out/win32.timeline with $out/native.timeline" \
    "and $out/win32.notes with $out/native.notes" >&2
  exit 1
fi
