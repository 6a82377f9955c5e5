#!/usr/bin/env bash
# Runs a Windows test program under Wine with a prefix kept inside the build tree, so that
# tests never touch the user's own Wine set-up. A display comes from the caller (scripts/test.sh
# starts Xvfb); dialogs and message boxes need one.
set -euo pipefail
prefix="${KT_WINEPREFIX:-${TMPDIR:-/tmp}/korvex-tessary-wine}"
mkdir -p "$prefix"
export WINEPREFIX="$prefix" WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec wine "$@"
