#!/usr/bin/env bash
# The folders of src/ include one another one way only: ui -> machine -> target -> host, and each
# of them may use platform, the seam to Win32, which includes none of them. A lower folder that
# must tell a higher one something takes a call from it instead of including it.
#   scripts/check-includes.sh          the self-test below, then this tree's src
#   scripts/check-includes.sh ROOT     checks ROOT/src; fails naming each include against the arrows
#   scripts/check-includes.sh --self-test   shows that includes against the arrows fail, quoted or
#                                           in angle brackets, and any that climbs with ..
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
  local src="$1/src" bad=0 file number from line directive opening path to
  while IFS= read -r match; do
    file="${match%%:*}"
    line="${match#*:}"
    number="${line%%:*}"
    line="${line#*:}"
    from="${file#"$src"/}"
    from="${from%%/*}"
    directive='^[[:space:]]*#[[:space:]]*include[[:space:]]*'
    opening="$(sed -n "s/$directive\\([\"<]\\).*/\\1/p" <<<"$line")"
    path="$(sed -n "s/$directive[\"<]\\([^\">]*\\)[\">].*/\\1/p" <<<"$line")"
    # Names run from src/: one that climbs with .. could reach any folder past its first word.
    if grep -qE '(^|/)\.\.(/|$)' <<<"$path"; then
      echo "include through ..: ${file#"$1"/}:$number: $line (name it from src/)" >&2
      bad=1
      continue
    fi
    to=""
    [[ "$path" == */* ]] && to="${path%%/*}"
    # A name without a folder is a neighbour in the same folder (or generated beside it); in angle
    # brackets, a folder that is not one of ours is the system's.
    [ -z "$to" ] && continue
    [ "$to" = "$from" ] && continue
    [ "$opening" = "<" ] && [ ! -d "$src/$to" ] && continue
    if ! grep -qw -- "$to" <<<"$(allowed "$from")"; then
      echo "include against the arrows: ${file#"$1"/}:$number: $line ($from may include only: $from $(allowed "$from"))" >&2
      bad=1
    fi
  done < <(grep -rHn --include='*.h' --include='*.cpp' --include='*.rc' --include='*.in' \
    -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$src")
  return "$bad"
}

self_test() {
  fixture="$(mktemp -d)"
  trap 'rm -rf "$fixture"' EXIT
  mkdir -p "$fixture/src/machine" "$fixture/src/target" "$fixture/src/host" "$fixture/src/platform"
  # Downward includes in either form, a neighbour and the system's headers stand.
  printf '#include %s\n' '"target/Send.h"' '<platform/Platform.h>' '"Neighbour.h"' '<atomic>' \
    '<sys/stat.h>' >"$fixture/src/machine/Machine.cpp"
  printf '#include "target/TargetParam.h"\n#include "host/Kit.h"\n' >"$fixture/src/target/Send.h"
  check "$fixture" || {
    echo "self-test: the downward includes were refused" >&2
    exit 1
  }
  cp "$fixture/src/target/Send.h" "$fixture/Send.h.kept"
  echo "self-test: each include against the arrows fails, naming it:"
  local plant out
  for plant in '#include "machine/Machine.h"' '#include <machine/Machine.h>' \
    '#  include  <machine/Machine.h>' '#include "host/../machine/Machine.h"' \
    '#include "../machine/Machine.h"' '#include "target/../../src/machine/Machine.h"'; do
    cp "$fixture/Send.h.kept" "$fixture/src/target/Send.h"
    printf '%s\n' "$plant" >>"$fixture/src/target/Send.h"
    if out="$(check "$fixture" 2>&1)"; then
      echo "self-test: target's $plant passed" >&2
      exit 1
    fi
    grep -qF "src/target/Send.h:3: $plant" <<<"$out" || {
      echo "self-test: the failure does not name $plant: $out" >&2
      exit 1
    }
    echo "  $out"
  done
}

case "${1:-}" in
  --self-test) (self_test) ;;
  "")
    (self_test) >/dev/null
    check "$root"
    ;;
  *) check "$1" ;;
esac
