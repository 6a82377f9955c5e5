#!/bin/sh
# dll_tables.sh refuses a library linked with the tool chain's default runtime, for each of its
# faults: a threading runtime, the C runtime's start-up, imports beyond what the machine calls and
# the PE header's default version.
# Usage: dll_tables_refuses.sh OBJDUMP DLL
set -u
here="$(dirname "$0")"
if report="$(sh "$here/dll_tables.sh" "$1" "$2" 2>&1)"; then
  echo "dll_tables.sh accepted $2:" >&2
  printf '%s\n' "$report" >&2
  exit 1
fi
status=0
for expected in \
  "GetThreadPriority of a threading runtime" \
  "_lock of a threading runtime or the C runtime's start-up" \
  "which is not in the list of what the machine calls" \
  "operating system version is 4.0, not 5.1" \
  "subsystem version is 4.0, not 5.1"; do
  printf '%s\n' "$report" | grep -qF -- "$expected" || {
    echo "dll_tables.sh did not report: $expected" >&2
    status=1
  }
done
[ "$status" -eq 0 ] || printf '%s\n' "$report" >&2
exit $status
