#!/usr/bin/env bash
# Sourced: gives the Windows tests a display (dialogs and message boxes need one). Uses the
# caller's DISPLAY when there is one, else starts a private Xvfb that ends with the shell.
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    KT_XVFB_PID=$!
    trap 'kill $KT_XVFB_PID 2>/dev/null || true' EXIT
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    break
  done
fi
