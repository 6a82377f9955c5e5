#!/usr/bin/env bash
# Runs a Windows test program under Wine with a prefix kept inside the build tree, so that
# tests never touch the user's own Wine set-up. A display comes from the caller (scripts/test.sh
# starts Xvfb); dialogs and message boxes need one.
set -euo pipefail
prefix="${KT_WINEPREFIX:-${TMPDIR:-/tmp}/korvex-tessary-wine}"
mkdir -p "$prefix"
export WINEPREFIX="$prefix" WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# A program that starts Wine's server, and with it Wine's own services, hands them its standard
# output, which they hold until the server ends: CTest waits for that, seconds for every test. So
# the server and the services start here, apart from the caller's output, and the server outlives
# its last program by ten seconds, for the next one (wineserver fails when one is running). A
# server's desktop stays on the X server it started with: for another one (a display's number is
# used again by the next Xvfb, whose socket is new) the old server is let end first. One caller at
# a time, so that no program starts before the services are up; none of Wine's processes keeps
# the lock's descriptor.
socket="/tmp/.X11-unix/X$(echo "${DISPLAY:-}" | sed 's/^[^:]*://; s/[.].*$//')"
session="${DISPLAY:-} $(stat -c %i-%Y "$socket" 2>/dev/null || true)"
{
  flock 9
  if [ "$(cat "$prefix/.session" 2>/dev/null)" != "$session" ]; then
    wineserver -w </dev/null >/dev/null 2>&1 9>&- || true
  fi
  if wineserver -p10 </dev/null >/dev/null 2>&1 9>&-; then
    echo "$session" >"$prefix/.session"
    wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  fi
  # Under Xvfb there is no window manager, and Wine waits two seconds for a managed window to be
  # withdrawn whenever one closes: every message box and dialog a test closes. Test windows need
  # no manager.
  if [ ! -e "$prefix/.unmanaged" ]; then
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1 9>&- &&
      touch "$prefix/.unmanaged"
  fi
} 9>"$prefix/.session-lock"
exec wine "$@"
