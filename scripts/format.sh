#!/usr/bin/env bash
# Formats every C++ file of ours with .clang-format, or with --check reports the files that are not
# formatted and the comments that scripts/check-comments.py finds wanting (an untagged host table
# position, a name of a file or folder the tree does not hold), and fails: scripts/format.sh [--check]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
  clang-format --dry-run -Werror "${files[@]}"
  python3 scripts/check-comments.py --self-test
  python3 scripts/check-comments.py
else
  clang-format -i "${files[@]}"
fi
