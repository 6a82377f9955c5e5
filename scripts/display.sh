#!/usr/bin/env bash
# Sourced: gives the Windows tests a display (dialogs and message boxes need one). Uses the
# caller's DISPLAY when there is one, else starts a private Xvfb that ends with the shell.

# kt_at_exit COMMAND: runs COMMAND when the shell ends, before what was added earlier, so that
# callers add to the display's own clean-up instead of replacing it.
kt_at_exit() {
  KT_AT_EXIT="$1; ${KT_AT_EXIT:-:}"
  # shellcheck disable=SC2064
  trap "$KT_AT_EXIT" EXIT
}

if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    KT_XVFB_PID=$!
    kt_at_exit "kill $KT_XVFB_PID 2>/dev/null || true"
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    break
  done
fi
