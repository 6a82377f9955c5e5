#!/usr/bin/env bash
# Sourced: gives the Windows tests a display (dialogs and message boxes need one). Uses the
# caller's DISPLAY when there is one, else starts a private Xvfb that ends with the shell, and
# starts another when that one ends before the shell does (kt_windows_tests).

# kt_at_exit COMMAND: runs COMMAND when the shell ends, before what was added earlier, so that
# callers add to the display's own clean-up instead of replacing it.
kt_at_exit() {
  KT_AT_EXIT="$1; ${KT_AT_EXIT:-:}"
  # shellcheck disable=SC2064
  trap "$KT_AT_EXIT" EXIT
}

# kt_start_display: a private Xvfb on the first free display number; sets DISPLAY and
# KT_XVFB_PID.
kt_start_display() {
  local n
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    KT_XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    return 0
  done
  echo "display.sh: no free display number from :90 to :120" >&2
  return 1
}

# kt_display_lost: true when the Xvfb started here has ended (a loaded machine's may, in the
# middle of a test run). A caller's own display is never taken for lost.
kt_display_lost() {
  [ -n "${KT_XVFB_PID:-}" ] && ! kill -0 "$KT_XVFB_PID" 2>/dev/null
}

# kt_windows_tests [CTEST OPTIONS...]: the Windows tests (ctest --preset win32, from the tree's
# root) on this display. When they fail because the display ended under them, Wine's session on
# it ends too, another display starts with a new session (cmake/wine-run.sh starts it), and the
# tests that failed run again, once, saying so: a loaded machine gives the verdict an idle one
# gives.
kt_windows_tests() {
  local root
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  (cd "$root" && ctest --preset win32 "$@") && return 0
  kt_display_lost || return 1
  echo "== the display $DISPLAY ended during the Windows tests: a new display and a new Wine" \
    "session, and the tests that failed once more"
  WINEPREFIX="${KT_WINEPREFIX:-$root/build/wineprefix}" wineserver -k 2>/dev/null || true
  # An Xvfb that was killed leaves its lock and its socket behind; they name no display now.
  local n="${DISPLAY#:}"
  if [ "$(tr -d ' ' <"/tmp/.X$n-lock" 2>/dev/null)" = "$KT_XVFB_PID" ]; then
    rm -f "/tmp/.X$n-lock" "/tmp/.X11-unix/X$n"
  fi
  kt_start_display || return 1
  echo "== on $DISPLAY"
  (cd "$root" && ctest --preset win32 --rerun-failed "$@")
}

if [ -z "${DISPLAY:-}" ]; then
  # The Xvfb that runs when the shell ends: one started again in its place ends too.
  # shellcheck disable=SC2016
  kt_start_display && kt_at_exit 'kill "$KT_XVFB_PID" 2>/dev/null || true'
fi
