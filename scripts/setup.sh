#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for both builds: the native tool chain and test
# libraries, the mingw-w64 cross compiler, 32-bit Wine with its fonts (Marlett draws the buttons of
# every title bar) and a virtual display for the Windows tests,
# pandoc, which makes the user guide of the release archive, and python3 for the checks of the
# sources and the benchmark reports.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev clang-format
  googletest libgtest-dev libbenchmark-dev nlohmann-json3-dev libcli11-dev
  pkg-config libsndfile1-dev libsmf-dev libexpat1-dev
  g++-mingw-w64-i686 wine wine32:i386 fonts-wine xvfb xauth x11-utils imagemagick valgrind
  pandoc git python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "setup: installing ${missing[*]}" >&2
$sudo dpkg --add-architecture i386
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
