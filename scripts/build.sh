#!/usr/bin/env bash
# Configures and builds both builds, build/native (Linux) and build/win32 (the real DLL), or only
# those named: scripts/build.sh [native] [win32]. KT_CMAKE_OPTIONS adds CMake options to each and
# KT_BUILD_TARGETS chooses the targets (scripts/reproducible.sh builds the release files alone).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
jobs="$(nproc)"
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(native win32)
# shellcheck disable=SC2206
options=(${KT_CMAKE_OPTIONS:-})
# shellcheck disable=SC2206
targets=(${KT_BUILD_TARGETS:-all})
for build in "${builds[@]}"; do
  case "$build" in
    native) cmake -S "$root" -B "$root/build/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      "${options[@]}" >/dev/null ;;
    win32) cmake -S "$root" -B "$root/build/win32" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" "${options[@]}" >/dev/null ;;
    *) echo "build.sh: no build named '$build' (native, win32)" >&2; exit 2 ;;
  esac
  cmake --build "$root/build/$build" -j "$jobs" --target "${targets[@]}"
done
