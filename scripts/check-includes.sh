#!/usr/bin/env bash
# The folders of src/ include one another one way only: ui -> machine -> target -> host, and each
# of them may use platform, the seam to Win32, which includes none of them. A lower folder that
# must tell a higher one something takes a call from it instead of including it.
#   scripts/check-includes.sh          the self-test below, then this tree's src
#   scripts/check-includes.sh ROOT     checks ROOT/src; fails naming each include against the arrows
#   scripts/check-includes.sh --self-test   shows that an include against the arrows fails
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

# What the files of each folder may include besides their own folder.
allowed() {
  case "$1" in
    host) echo "" ;;
    target) echo "host platform" ;;
    machine) echo "target host platform" ;;
    ui) echo "machine target host platform" ;;
    platform) echo "" ;;
    *) echo "" ;;
  esac
}

check() {
  local src="$1/src" bad=0 file number from line to
  while IFS= read -r match; do
    file="${match%%:*}"
    line="${match#*:}"
    number="${line%%:*}"
    line="${line#*:}"
    from="${file#"$src"/}"
    from="${from%%/*}"
    to="$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"/]*\)\/.*/\1/p' <<<"$line")"
    # A name without a folder is a neighbour in the same folder (or generated beside it).
    [ -z "$to" ] && continue
    [ "$to" = "$from" ] && continue
    if ! grep -qw -- "$to" <<<"$(allowed "$from")"; then
      echo "include against the arrows: ${file#"$1"/}:$number: $line ($from may include only: $from $(allowed "$from"))" >&2
      bad=1
    fi
  done < <(grep -rHn --include='*.h' --include='*.cpp' --include='*.rc' --include='*.in' \
    -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$src")
  return "$bad"
}

self_test() {
  fixture="$(mktemp -d)"
  trap 'rm -rf "$fixture"' EXIT
  mkdir -p "$fixture/src/machine" "$fixture/src/target"
  printf '#include "target/TargetParam.h"\n#include "platform/Platform.h"\n' \
    >"$fixture/src/machine/Machine.cpp"
  printf '#include "target/TargetParam.h"\n#include "host/Kit.h"\n' >"$fixture/src/target/TargetParam.cpp"
  check "$fixture" || {
    echo "self-test: the downward includes were refused" >&2
    exit 1
  }
  printf '#include "machine/Machine.h"\n' >>"$fixture/src/target/TargetParam.cpp"
  if out="$(check "$fixture" 2>&1)"; then
    echo "self-test: target including machine/Machine.h passed" >&2
    exit 1
  fi
  grep -q 'src/target/TargetParam.cpp:3: #include "machine/Machine.h"' <<<"$out" || {
    echo "self-test: the failure does not name the include: $out" >&2
    exit 1
  }
  echo "self-test: an include against the arrows fails, naming it:"
  echo "  $out"
}

case "${1:-}" in
  --self-test) (self_test) ;;
  "")
    (self_test) >/dev/null
    check "$root"
    ;;
  *) check "$1" ;;
esac
