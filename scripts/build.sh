#!/usr/bin/env bash
# Configures and builds both builds, build/native (Linux) and build/win32 (the real DLL), or only
# those named: scripts/build.sh [native] [win32]; each is the CMake preset of that name
# (CMakePresets.json). KT_CMAKE_OPTIONS adds CMake options to each and KT_BUILD_TARGETS chooses the
# targets (scripts/reproducible.sh builds the release files alone).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(native win32)
# shellcheck disable=SC2206
options=(${KT_CMAKE_OPTIONS:-})
# shellcheck disable=SC2206
targets=(${KT_BUILD_TARGETS:-all})
cd "$root"
for build in "${builds[@]}"; do
  case "$build" in
    native | win32) ;;
    *) echo "build.sh: no build named '$build' (native, win32)" >&2; exit 2 ;;
  esac
  cmake --preset "$build" --log-level=WARNING "${options[@]}"
  cmake --build --preset "$build" --target "${targets[@]}"
done
