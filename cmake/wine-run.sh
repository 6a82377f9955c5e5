#!/usr/bin/env bash
# Runs a Windows test program under Wine with a prefix kept inside the build tree, so that
# tests never touch the user's own Wine set-up. A display comes from the caller (scripts/test.sh
# starts Xvfb); dialogs and message boxes need one.
set -euo pipefail
prefix="${KT_WINEPREFIX:-${TMPDIR:-/tmp}/korvex-tessary-wine}"
mkdir -p "$prefix"
export WINEPREFIX="$prefix" WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Under Xvfb there is no window manager, and Wine waits two seconds for a managed window to be
# withdrawn whenever one closes: every message box and dialog a test closes. Test windows need no
# manager.
if [ ! -e "$prefix/.unmanaged" ]; then
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 && touch "$prefix/.unmanaged"
fi
exec wine "$@"
