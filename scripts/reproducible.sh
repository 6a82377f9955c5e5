#!/usr/bin/env bash
# Two builds of the release from clean clones of HEAD must give the same DLL. They run one after
# the other, in folders of different names and depths, with different umask, time zone, locale
# and home, and (when run as root) as different users; each builds the DLL and the archive as
# scripts/release.sh does, without the tests and the Windows build of our host (the native one
# renders the examples' sound and MIDI files). Fails unless both DLLs are the same bytes, with the
# commit's time as their PE time stamp, and both archives hold the same files in the same order
# (their SHA256SUMS agree, renders included); archives packed by one user must be the same bytes (a
# ZIP entry records its owner's user id, which CPack cannot set). When the work tree has no
# changes of its own, the DLL and the archive that scripts/release.sh made in it, the DLL the
# Windows tests ran against, must be the same bytes as the first clone's.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
commit="$(git -C "$root" rev-parse HEAD)"
epoch="$(git -C "$root" log -1 --no-show-signature --format=%ct)"
work="$(mktemp -d "${TMPDIR:-/tmp}/kt-reproducible.XXXXXX")"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
dll="build/win32/bin/Korvex Tessary.dll"

# build FOLDER USER UMASK TZ LOCALE: a clone of the commit in FOLDER, built there by USER.
build() {
  local folder="$1" user="$2" mask="$3" zone="$4" locale="$5"
  local home="$work/home-$user" as=()
  mkdir -p "$home"
  git clone -q --no-local "$root" "$folder"
  git -C "$folder" checkout -q --detach "$commit"
  if [ "$user" != "$(id -un)" ]; then
    chown -R "$user:" "$folder" "$home"
    as=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups)
  fi
  echo "== $folder: by $user, umask $mask, TZ $zone, $locale, at $(date -u +%T)"
  # A clean environment: nothing of the caller's (SOURCE_DATE_EPOCH above all) reaches the build.
  env -i PATH="$PATH" HOME="$home" USER="$user" LOGNAME="$user" TZ="$zone" LC_ALL="$locale" \
    KT_CMAKE_OPTIONS=-DKT_BUILD_TESTS=OFF KT_BUILD_TARGETS=kt_release_files "${as[@]}" bash -c '
      umask "$1" && cd "$2" && {
        KT_BUILD_TARGETS="khost kt_machine" scripts/build.sh native &&
        scripts/build.sh win32 &&
        cpack --preset release
      } >"$HOME/build.log" 2>&1 || { cat "$HOME/build.log" >&2; exit 1; }' _ "$mask" "$folder"
}

# The PE header's time stamp: the 32-bit word 8 bytes into the header that offset 0x3C names.
pe_time_stamp() {
  local header
  header="$(od -An -t u4 -j 60 -N 4 "$1" | tr -d ' ')"
  od -An -t u4 -j $((header + 8)) -N 4 "$1" | tr -d ' '
}

first="$work/a/korvex-tessary"
second="$work/somewhere/much/deeper/kt"
mkdir -p "$(dirname "$first")" "$(dirname "$second")"
other="$(id -un)"
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1; then
  other=nobody
  chmod 755 "$(dirname "$second")" "$work/somewhere" "$work/somewhere/much"
fi
build "$first" "$(id -un)" 0002 ABC+11 C
build "$second" "$other" 0077 XYZ-14 C.UTF-8
[ "$other" != "$(id -un)" ] || echo "(not root: both builds by $other)"

status=0
compare() {  # WHAT FILE-A FILE-B
  if cmp -s "$2" "$3"; then
    echo "same bytes: $1"
  else
    echo "reproducible: $1 differs: $2 and $3" >&2
    cmp "$2" "$3" | head -n 1 >&2 || true
    status=1
  fi
}
archive="$(cd "$first/build/release" && ls ./*.zip)"
compare "the DLL of both clones" "$first/$dll" "$second/$dll"
compare "the SHA256SUMS of both clones" "$first/build/win32/release-files/SHA256SUMS" \
  "$second/build/win32/release-files/SHA256SUMS"
compare "the list of both clones' archives" <(cmake -E tar tf "$first/build/release/$archive") \
  <(cmake -E tar tf "$second/build/release/$archive")
if [ "$other" = "$(id -un)" ]; then
  compare "the archive of both clones" "$first/build/release/$archive" "$second/build/release/$archive"
fi

echo "the DLL's SHA-256: $(sha256sum "$first/$dll" | cut -d' ' -f1)"
stamp="$(pe_time_stamp "$first/$dll")"
if [ "$stamp" = "$epoch" ]; then
  echo "PE time stamp $stamp: the commit's time"
else
  echo "reproducible: the DLL's PE time stamp is $stamp, the commit's time $epoch" >&2
  status=1
fi

if [ -n "$(git -C "$root" status --porcelain)" ]; then
  echo "(the work tree has changes of its own: its release is not compared with the clones')"
elif [ ! -e "$root/build/release/$archive" ] || [ "$(pe_time_stamp "$root/$dll")" != "$epoch" ]; then
  echo "(no release of this commit in the work tree to compare with: scripts/release.sh makes it)"
else
  compare "this work tree's tested DLL" "$first/$dll" "$root/$dll"
  compare "this work tree's archive" "$first/build/release/$archive" "$root/build/release/$archive"
fi
exit "$status"
