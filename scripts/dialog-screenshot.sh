#!/usr/bin/env bash
# Captures the assignment dialog as the Windows build shows it under Wine, into
# docs/assign-dialog.png or the file given. Usage:
#   scripts/dialog-screenshot.sh [windows-build-folder [picture]]
# (default build/win32, as scripts/build.sh makes it). Needs ImageMagick's import.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/win32}"
out="${2:-$root/docs/assign-dialog.png}"
mkdir -p "$(dirname "$out")"
# shellcheck source=display.sh
. "$root/scripts/display.sh"
export KT_WINEPREFIX="${KT_WINEPREFIX:-$root/build/wineprefix}"

# The test program opens the dialog, writes its place on the screen to <folder>/ready and keeps it
# open until <folder>/done exists.
shot="$(mktemp -d)"
kt_at_exit "rm -rf '$shot'"
export KT_DIALOG_SHOT="Z:${shot//\//\\}"
"$root/cmake/wine-run.sh" "$build/bin/kt_ui_tests.exe" --gtest_filter=Win32Dialog.Screenshot &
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
echo "wrote $out"
