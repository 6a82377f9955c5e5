#!/bin/sh
# The DLL's export table holds exactly GetInfo and CreateMachine, undecorated, and it imports only
# Windows' own DLLs, so that it stands alone when a user copies the one file.
# Usage: dll_tables.sh OBJDUMP DLL
set -eu
objdump="$1"
dll="$2"
dump="$("$objdump" -p "$dll")"

exports="$(printf '%s\n' "$dump" |
  sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort | tr '\n' ' ')"
if [ "$exports" != "CreateMachine GetInfo " ]; then
  echo "exports are '$exports', expected exactly CreateMachine and GetInfo" >&2
  exit 1
fi

imports="$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p')"
status=0
for name in $imports; do
  case "$(printf '%s' "$name" | tr 'A-Z' 'a-z')" in
    kernel32.dll | user32.dll | gdi32.dll | msvcrt.dll | advapi32.dll | comctl32.dll | \
      shell32.dll | ole32.dll | api-ms-win-*.dll) ;;
    *)
      echo "imports $name, which is not a Windows system DLL" >&2
      status=1
      ;;
  esac
done
[ -n "$imports" ] || { echo "no import table found" >&2; exit 1; }
echo "exports: $exports"
echo "imports:" $imports
exit $status
