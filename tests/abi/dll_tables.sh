#!/bin/sh
# The DLL's tables as a host and Windows XP see them:
# - its export table holds exactly GetInfo and CreateMachine, undecorated;
# - it imports only functions of Windows' own DLLs that the machine calls, each one in Windows XP
#   already (the list below), so that it stands alone when a user copies the one file, runs on XP
#   and loads in hosts whose own loader provides a small part of Windows;
# - it imports nothing of a threading runtime or of the C runtime's start-up (a loader that lacks
#   them crashes while loading the DLL, and the machine starts no thread);
# - its PE header asks for Windows 5.1 (XP), as operating system and as subsystem.
# Every fault is reported, then the status is that of the whole.
# Usage: dll_tables.sh OBJDUMP DLL
set -eu
objdump="$1"
dll="$2"
dump="$("$objdump" -p "$dll")"
status=0
fault() {
  echo "$dll: $*" >&2
  status=1
}

# What the machine calls, by DLL. Every one of these is in Windows 2000 and XP (and earlier).
allowed="
KERNEL32.dll CloseHandle
KERNEL32.dll DuplicateHandle
KERNEL32.dll GetCurrentProcess
KERNEL32.dll GetCurrentThread
KERNEL32.dll GetCurrentThreadId
KERNEL32.dll GetProcessHeap
KERNEL32.dll HeapAlloc
KERNEL32.dll HeapFree
KERNEL32.dll OutputDebugStringA
KERNEL32.dll WaitForSingleObject
USER32.dll DialogBoxParamA
USER32.dll EndDialog
USER32.dll GetDlgItem
USER32.dll GetDlgItemTextA
USER32.dll GetForegroundWindow
USER32.dll GetWindowLongA
USER32.dll MessageBoxA
USER32.dll SendDlgItemMessageA
USER32.dll SendMessageA
USER32.dll SetDlgItemTextA
USER32.dll SetWindowLongA
msvcrt.dll memcpy
msvcrt.dll strcmp
msvcrt.dll strlen
"

exports="$(printf '%s\n' "$dump" |
  sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort | tr '\n' ' ')"
[ "$exports" = "CreateMachine GetInfo " ] ||
  fault "exports are '$exports', expected exactly CreateMachine and GetInfo"

# "DLL function" for every import by name, "DLL #ordinal" for one by number.
imports="$(printf '%s\n' "$dump" | awk '
  /^[[:space:]]*DLL Name:/ { dll = $3; next }
  dll != "" && /^[[:space:]]*$/ { dll = ""; next }
  dll != "" && $1 ~ /^[0-9a-f]+$/ && NF >= 3 { print dll, $3; next }
  dll != "" && /<none>|Ordinal/ { print dll, "#" $NF }')"
[ -n "$imports" ] || fault "no import table found"

# The cross compiler's threading library (winpthreads) and what it and the C runtime's start-up
# import; the locks of Windows Vista and later are here too.
threading() {
  case "$1" in
    libwinpthread* | libgcc_s* | libstdc++*) return 0 ;;
  esac
  case "$2" in
    pthread_* | GetThreadPriority | SetThreadPriority | CreateThread | _beginthread* | _endthread* | \
      Tls* | *SRWLock* | *ConditionVariable* | InitOnce* | _lock | _unlock | __dllonexit | _onexit | \
      _initterm* | _amsg_exit | atexit)
      return 0
      ;;
  esac
  return 1
}

printf '%s\n' "$imports" | {
  inner=0
  while read -r name function; do
    [ -n "$name" ] || continue
    if threading "$name" "$function"; then
      echo "$dll: imports $name!$function of a threading runtime or the C runtime's start-up" >&2
      inner=1
    fi
    if ! printf '%s\n' "$allowed" | grep -qixF "$name $function"; then
      echo "$dll: imports $name!$function, which is not in the list of what the machine calls" >&2
      inner=1
    fi
  done
  exit $inner
} || status=1

field() { printf '%s\n' "$dump" | sed -n "s/^$1[[:space:]]*//p"; }
os="$(field MajorOSystemVersion).$(field MinorOSystemVersion)"
subsystem="$(field MajorSubsystemVersion).$(field MinorSubsystemVersion)"
[ "$os" = 5.1 ] || fault "the PE header's operating system version is $os, not 5.1 (Windows XP)"
[ "$subsystem" = 5.1 ] || fault "the PE header's subsystem version is $subsystem, not 5.1 (Windows XP)"

[ "$status" -ne 0 ] || {
  echo "exports: $exports"
  echo "imports:" $(printf '%s\n' "$imports" | tr ' ' '!')
  echo "Windows: $os"
}
exit $status
