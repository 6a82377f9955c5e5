#!/usr/bin/env bash
# Captures the assignment dialog as the Windows build shows it under Wine, into
# docs/assign-dialog.png or the file given. Usage:
#   scripts/dialog-screenshot.sh [windows-build-folder [picture]]
# (default build/win32, as scripts/build.sh makes it). Needs ImageMagick's import.
# Fails when the title bar's close button does not show its cross: Wine draws the caption
# buttons with its Marlett font (package fonts-wine), and without it a plain letter "r" stands
# there instead.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/win32}"
out="${2:-$root/docs/assign-dialog.png}"
mkdir -p "$(dirname "$out")"
# shellcheck source=display.sh
. "$root/scripts/display.sh"
export KT_WINEPREFIX="${KT_WINEPREFIX:-$root/build/wineprefix}"

# Debian's Wine looks for fonts in the prefix's windows\Fonts and the system's fontconfig folders,
# not where fonts-wine puts Wine's own (Marlett, MS Sans Serif, Tahoma ...): they are linked into
# the prefix, once it exists, as a Windows installation has them.
"$root/cmake/wine-run.sh" cmd /c exit >/dev/null 2>&1 || true
fonts="$KT_WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
for font in /usr/share/wine/fonts/*; do
  if [ -e "$font" ] && [ ! -e "$fonts/${font##*/}" ]; then ln -sf "$font" "$fonts/"; fi
done

# The test program opens the dialog, writes the place of its close button within it to
# <folder>/close and its place on the screen to <folder>/ready, and keeps it open until
# <folder>/done exists.
shot="$(mktemp -d)"
kt_at_exit "rm -rf '$shot'"
export KT_DIALOG_SHOT="Z:${shot//\//\\}"
"$root/cmake/wine-run.sh" "$build/bin/kt_ui_tests.exe" --gtest_filter=Win32DialogPicture.Screenshot &
program=$!
for _ in $(seq 600); do [ -s "$shot/ready" ] && break; sleep 0.1; done
if [ ! -s "$shot/ready" ]; then
  echo "the dialog did not show" >&2
  kill "$program" 2>/dev/null || true
  exit 1
fi
sleep 1  # let Wine finish painting
import -window root -crop "$(cat "$shot/ready")" +repage "$out"
touch "$shot/done"
wait "$program"

# The close button's glyph, inside the button's raised edge (the place the hit test finds holds the
# button and a pixel beside it), dark on light, cut to its own bounds:
# a cross is the same mirrored left to right and top to bottom, a letter is not.
glyph="$shot/glyph.png"
convert "$out" -crop "$(cat "$shot/close")" +repage -shave 3x3 -colorspace Gray -threshold 50% \
  -negate -trim +repage "$glyph"
pixels="$(convert "$glyph" -format '%[fx:round(mean*w*h)]' info:)"
# (compare prints the count of differing pixels on its standard error and exits 1 when any differ.)
mirrored() {
  convert "$glyph" "$1" "$shot/mirrored.png"
  compare -metric AE "$glyph" "$shot/mirrored.png" null: 2>&1 || [ $? -eq 1 ]
}
across="$(mirrored -flop)"
down="$(mirrored -flip)"
for count in "$pixels" "$across" "$down"; do
  [[ "$count" =~ ^[0-9]+$ ]] || { echo "cannot read the close button's glyph: $count" >&2; exit 1; }
done
if [ "$pixels" -lt 8 ] || [ "$across" -gt $((pixels / 4)) ] || [ "$down" -gt $((pixels / 4)) ]; then
  echo "the close button of $out ($(cat "$shot/close")) shows no cross ($pixels pixels, $across and" \
    "$down of them differ mirrored): does Wine lack the Marlett font (package fonts-wine)?" >&2
  exit 1
fi
echo "wrote $out"
