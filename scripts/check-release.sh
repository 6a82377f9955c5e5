#!/usr/bin/env bash
# Checks a release archive as a musician gets it:
#   scripts/check-release.sh ARCHIVE TESTED-DLL WIN32-BUILD
# - it holds exactly the DLL, the guide as HTML and as plain text, the dialog's picture, the
#   changelog, SHA256SUMS and, in examples/, each of the guide's example songs with its WAV and
#   MIDI file, in one folder named after the archive, and its own .sha256 beside it checks;
# - SHA256SUMS names every other file and checks with sha256sum -c;
# - the DLL is byte for byte the one the Windows tests ran against (TESTED-DLL), with its two
#   exports and Windows' DLLs alone as imports;
# - the plain text and the changelog are ASCII with Windows line ends, the HTML carries the
#   picture itself and a table of contents;
# - the changelog has a section for the archive's version and none "Unreleased", and the guide
#   names that version as Windows shows it and as the About box does (its first two numbers);
# - both forms of the guide have every chapter of docs/user-guide.md and name, word for word,
#   every parameter, the attribute, the commands and the value texts that the packed DLL itself
#   gives, and the two messages it shows, as our host (WIN32-BUILD's khost.exe) reads them
#   under Wine. Needs a display and KT_WINEPREFIX, as scripts/release.sh sets them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
absolute() { printf '%s/%s' "$(cd "$(dirname "$1")" && pwd)" "$(basename "$1")"; }
archive="$(absolute "$1")"
tested="$(absolute "$2")"
build="$(absolute "$3")"
stem="$(basename "$archive" .zip)"
status=0
fail() {
  echo "check-release: $*" >&2
  status=1
}
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

(cd "$(dirname "$archive")" && sha256sum --check --quiet "$stem.zip.sha256") ||
  fail "$stem.zip does not match $stem.zip.sha256"

files=("Korvex Tessary.dll" "Korvex Tessary.html" "Korvex Tessary.txt" CHANGELOG.md SHA256SUMS
  assign-dialog.png)
for song in "$root"/docs/examples/*.json; do
  example="examples/$(basename "$song" .json)"
  files+=("$example.json" "$example.wav" "$example.mid")
done
expected="$(printf '%s\n' "${files[@]/#/$stem/}" | LC_ALL=C sort)"
# (A folder's own entry, if the archive has one, is not a file.)
listed="$(cmake -E tar tf "$archive" | grep -v '/$' | LC_ALL=C sort)"
[ "$listed" = "$expected" ] || fail "the archive holds
$listed
instead of
$expected"
(cd "$work" && cmake -E tar xf "$archive")
dir="$work/$stem"

(cd "$dir" && sha256sum --check --strict --quiet SHA256SUMS) || fail "SHA256SUMS does not check"
summed="$(sed 's/^[0-9a-f]\{64\}  //' "$dir/SHA256SUMS" | LC_ALL=C sort)"
others="$(cd "$dir" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort)"
[ "$summed" = "$others" ] || fail "SHA256SUMS names '$summed', the archive holds '$others'"

# Each example as the tree has it, with a sound file and a MIDI file that are not empty.
for song in "$root"/docs/examples/*.json; do
  example="$dir/examples/$(basename "$song" .json)"
  cmp -s "$song" "$example.json" || fail "$(basename "$song") is not the tree's"
  [ "$(head -c 4 "$example.wav" 2>/dev/null)" = RIFF ] && [ "$(stat -c %s "$example.wav")" -gt 44 ] ||
    fail "$(basename "$example").wav is no sound"
  [ "$(head -c 4 "$example.mid" 2>/dev/null)" = MThd ] || fail "$(basename "$example").mid is no MIDI file"
done

dll="$dir/Korvex Tessary.dll"
cmp -s "$dll" "$tested" || fail "the packed DLL is not the one the tests ran against ($tested)"
sh "$root/tests/abi/dll_tables.sh" i686-w64-mingw32-objdump "$dll" >/dev/null ||
  fail "the packed DLL's exports or imports are wrong"

text="$dir/Korvex Tessary.txt"
html="$dir/Korvex Tessary.html"
changelog="$dir/CHANGELOG.md"
for file in "$text" "$changelog"; do
  name="$(basename "$file")"
  iconv -f ASCII -t ASCII "$file" >/dev/null 2>&1 || fail "$name is not ASCII"
  if grep -q -e $'[^\r]$' -e '^$' "$file"; then fail "$name has lines without CR LF"; fi
done
grep -qF "src=\"data:image/png;base64,$(base64 -w0 "$dir/assign-dialog.png")\"" "$html" ||
  fail "the HTML guide does not carry the dialog's picture"
grep -q '<nav id="TOC"' "$html" || fail "the HTML guide has no table of contents"

# The version as the archive's name gives it (Korvex-Tessary-VERSION-win32).
version="$(printf '%s' "$stem" | sed 's/^Korvex-Tessary-\(.*\)-win32$/\1/')"
short="v$(printf '%s' "$version" | cut -d. -f1-2)"
grep -q "^## $version"$'\r'"\$" "$changelog" || fail "CHANGELOG.md has no section '## $version'"
# Its DLL holds every change the changelog lists: none of them is still to come.
if grep -q '^## Unreleased' "$changelog"; then fail "CHANGELOG.md has an Unreleased section"; fi

# What the packed DLL says of itself, and the two messages as it shows them: Seq was saved
# playing a Synth the song lacks, Old's saved data are of another version.
winpath() { printf 'Z:%s' "${1//\//\\}"; }
# (khost also tells of each message box on its standard error.)
khost() { "$root/cmake/wine-run.sh" "$build/bin/khost.exe" "$@" 2>>"$work/khost.log" | tr -d '\r'; }
describe="$(khost describe "$(winpath "$dll")")"
cat >"$work/messages.json" <<SONG
{"ticks": 2, "machines": [
  {"name": "Seq", "library": "$stem/Korvex Tessary",
   "savedData": "01 FF 53 79 6E 74 68 00 00 00 00 00 01 00 00 00 01 00"},
  {"name": "Old", "library": "$stem/Korvex Tessary", "savedData": "02 01 00"}]}
SONG
messages="$(khost play "$(winpath "$work/messages.json")" |
  sed -n 's/.*message box "Error": //p' | sort -u)"
[ "$(printf '%s\n' "$messages" | wc -l)" -eq 2 ] ||
  fail "the song for the messages showed: $messages $(cat "$work/khost.log")"

phrases=()
while IFS= read -r line; do phrases+=("$line"); done < <(
  # Labels of the parameters and the attribute, the commands, the texts for the lowest, default
  # and highest values (All (N) follows the track count, so only its beginning), the caption.
  printf '%s\n' "$describe" | sed -n 's/^  \[[0-9]*\] [a-z]* "\([^"]*\)" \/ .*/\1/p'
  printf '%s\n' "$describe" | sed -n 's/^  \[[0-9]*\] "\([^"]*\)": .*/\1/p'
  printf '%s\n' "$describe" | sed -n '/^commands/,/^value texts/s/^  \[[0-9]*\] //p'
  printf '%s\n' "$describe" | sed -n '/^value texts/,$p' | grep -o '"[^"]*"' | tr -d '"' |
    sed 's/^All (.*/All (/' | sort -u
  echo Error
  printf '%s\n' "$messages" | sed 's/\\n/\n/g')
[ ${#phrases[@]} -gt 30 ] || fail "too little read from the DLL: ${phrases[*]}"

# The version as Windows shows it and as the About box does.
phrases+=("the whole version, $version" "Korvex Tessary $short")

# The guide's chapters and sections.
while IFS= read -r line; do phrases+=("$line"); done < <(sed -n 's/^#\{1,2\} //p' "$root/docs/user-guide.md")

[ -z "${KT_CHECK_VERBOSE:-}" ] || printf 'phrase: %s\n' "${phrases[@]}"

# Every run of white space as one blank, so that wrapped lines read as one.
flat() { tr -d '\r' | tr -s '[:space:]' ' '; }
flat <"$text" >"$work/text.flat"
sed -e 's/<[^>]*>//g' -e "s/&#39;/'/g; s/&quot;/\"/g; s/&lt;/</g; s/&gt;/>/g; s/&amp;/\\&/g" "$html" |
  flat >"$work/html.flat"
for form in text html; do
  for phrase in "${phrases[@]}"; do
    grep -qF -- "$phrase" "$work/$form.flat" || fail "the $form guide lacks: $phrase"
  done
done

if [ "$status" -eq 0 ]; then
  echo "$archive: ${#files[@]} files; sums, DLL, examples, guide (${#phrases[@]} texts in both forms) checked"
fi
exit "$status"
