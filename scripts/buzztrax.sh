#!/usr/bin/env bash
# The release DLL in an independent host: Debian's Buzztrax (buzztrax:i386), whose machine loader
# runs Buzz's Windows machines in a Linux process without Wine. Headless, with its command-line
# player buzztrax-cmd, the host's debug output and a debugger counting the calls into our machine:
# 1. the plug-in scan loads the DLL and registers every parameter and the attribute with its
#    label, range, default and no-value code;
# 2. a song with the machine beside one of the host's own synths (simsyn) plays and encodes to a
#    file, and the machine is ticked and worked while it does;
# 3. the song saved by the host and loaded again still holds the machine, and plays again;
# 4. its loader provides the calls with which the machine's value texts watch a thread, and never
#    reports a live thread as ended (tests/buzztrax/ThreadWatch.cpp).
# Installs what it needs on a fresh Debian 12 (as root or through sudo) and builds the DLL;
# scripts/test.sh runs it. What that host lacks is in the README's compatibility table.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"

# The host and a debugger; i386 packages beside the amd64 ones (about 240).
packages=(buzztrax:i386 gdb)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "buzztrax: installing ${missing[*]}" >&2
  $sudo dpkg --add-architecture i386
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

KT_BUILD_TARGETS="kt_machine kt_buzztrax_dsplib kt_buzztrax_thread_watch" "$root/scripts/build.sh" win32
build="$root/build/win32"
dll="$build/bin/Korvex Tessary.dll"
map="$build/lib/Korvex Tessary.map"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
fail() {
  echo "buzztrax: $*" >&2
  status=1
}

# The machine folder (BML_PATH) holds our DLL alone. The loader finds dsplib.dll in the current
# folder. The host's fluidsynth plug-in crashes GStreamer's registry scan, so the scan sees a
# folder of every other plug-in. A registry and settings of this run alone.
mkdir -p "$work/gear" "$work/run" "$work/plugins" "$work/home" "$work/songs"
cp "$dll" "$work/gear/"
cp "$build/bin/buzztrax/dsplib.dll" "$work/run/"
for plugin in /usr/lib/i386-linux-gnu/gstreamer-1.0/*.so; do
  case "$(basename "$plugin")" in
    libgstfluidsynth.so) ;;
    *) ln -s "$plugin" "$work/plugins/" ;;
  esac
done
export BML_PATH="$work/gear" GST_PLUGIN_SYSTEM_PATH_1_0="$work/plugins" GST_PLUGIN_PATH_1_0=""
export HOME="$work/home" XDG_CACHE_HOME="$work/home/cache" XDG_CONFIG_HOME="$work/home/config"
export XDG_DATA_HOME="$work/home/data" GST_DEBUG_NO_COLOR=1 GST_DEBUG_FILE=""
unset DISPLAY
cd "$work/run"
# (ALSA's complaints about the missing sound card are noise here.)
host() { timeout 120 buzztrax-cmd "$@" 2>&1 | grep -av -e '^ALSA lib' -e 'ALCplaybackAlsa' || true; }

# The song: simsyn plays two notes; Seq, four tracks, is triggered at tick 0 with four notes.
cat >"$work/songs/seq.xml" <<'SONG'
<?xml version="1.0" encoding="UTF-8"?>
<buzztrax xmlns="http://www.buzztrax.org/" xmlns:xsd="http://www.w3.org/2001/XMLSchema-instance"
  xsd:noNamespaceSchemaLocation="buzztrax.xsd">
  <meta><info>Korvex Tessary beside simsyn</info><name>tessary</name><bpm>125</bpm><tpb>4</tpb>
    <bars>4</bars></meta>
  <setup>
    <machines>
      <machine type="sink" id="audio_sink"/>
      <machine type="source" id="beep" plugin-name="simsyn" voices="0">
        <globaldata name="volume" value="1.0"/>
        <patterns><pattern name="tones" length="16">
          <tick time="0"><globaldata name="note" value="c-3"/></tick>
          <tick time="8"><globaldata name="note" value="g-3"/></tick>
        </pattern></patterns>
      </machine>
      <machine type="source" id="seq" plugin-name="bml-Korvex-Tessary" voices="4">
        <patterns><pattern name="steps" length="16">
          <tick time="0">
            <globaldata name="Step-Length" value="2"/><globaldata name="Trigger" value="0"/>
            <voicedata name="Note" voice="0" value="c-4"/><voicedata name="Velocity" voice="0" value="100"/>
            <voicedata name="Note" voice="1" value="e-4"/><voicedata name="Note" voice="2" value="g-4"/>
            <voicedata name="Note" voice="3" value="c-5"/>
          </tick>
        </pattern></patterns>
      </machine>
    </machines>
    <wires>
      <wire src="beep" dst="audio_sink" gain="1.0"/>
      <wire src="seq" dst="audio_sink" gain="1.0"/>
    </wires>
  </setup>
  <sequence loop="off" length="16" tracks="2"><tracks>
    <track index="0" machine="beep"><position time="0" pattern="tones"/></track>
    <track index="1" machine="seq"><position time="0" pattern="steps"/></track>
  </tracks></sequence>
</buzztrax>
SONG

echo "== buzztrax: the plug-in scan loads the DLL and registers its parameters"
GST_DEBUG=bml:5 host -c info -i "$work/songs/seq.xml" >"$work/scan.log"
if grep -aq 'segmentation fault' "$work/scan.log"; then
  fail "the plug-in scan crashed: $(grep -a -A1 'segmentation fault' "$work/scan.log" | head -4)"
fi
grep -aq "registering source-plugin: \"bml-Korvex-Tessary\"" "$work/scan.log" ||
  fail "the scan did not register bml-Korvex-Tessary"
grep -aq 'number_of_missing_machines: 0' "$work/scan.log" ||
  fail "the song misses a machine: $(grep -a -A2 'missing_machines' "$work/scan.log")"
# What the host registered: label, range, default and no-value code, and the flags (2 = state).
registered="$(sed -n "s/.*register_param: *name='[^']*', \(nick=.*\), type=[0-9]*, \(flags=.*\)/\1, \2/p" \
  "$work/scan.log" | sort -u)"
while IFS='|' read -r label flags lowest default none highest; do
  line="nick='$label', flags=$flags : val [$lowest ... d=$default/n=$none ... $highest]"
  printf '%s\n' "$registered" | grep -qxF -- "$line" ||
    fail "not registered as $line; the host registered:
$registered"
done <<'PARAMETERS'
Step Length|0x2|1|1|0|255
Step Len Div|0x2|1|1|0|255
Num Steps|0x2|1|128|0|128
Loop|0x2|-1|1|255|-1
'off' Mode|0x2|0|0|255|2
'...' = 'off'|0x2|-1|0|255|-1
Target Track|0x2|0|0|255|254
Vel Mult|0x2|0|128|255|254
Trigger|0x0|0|128|255|128
Note|0x0|1|255|0|156
Velocity|0x0|0|128|255|254
MIDI channel (0=off)|0x0|0|0|0|16
PARAMETERS

# Where the machine's operations lie in the DLL, from the link's map (the loader maps the DLL at
# its fixed image base): the tick, the kit's two work positions (21 mono, 22 stereo), saving.
address() { sed -n "s/^ *\(0x[0-9a-f]*\) *$1\$/\1/p" "$map" | head -1; }
tick="$(address 'mi::ProcessTick()')"
mono="$(address 'mi::OnSamples(float\*, int, int)')"
stereo="$(address 'CMDKMachineInterface::OnSamplesStereo(int, int, int)')"
[ -n "$tick" ] && [ -n "$mono" ] && [ -n "$stereo" ] || fail "no addresses in $map"

# Plays SONG into OUTPUT (the host appends the format's name and extension) under the debugger,
# which counts the calls into the machine once the pipeline runs; prints "ticks N work N stereo N".
play() {
  local song="$1" output="$2"
  cat >"$work/count.gdb" <<GDB
set pagination off
set breakpoint pending on
set \$ticks = 0
set \$mono = 0
set \$stereo = 0
break gst_pad_push
commands
silent
delete 1
break *$tick
commands
silent
set \$ticks = \$ticks + 1
continue
end
break *$mono
commands
silent
set \$mono = \$mono + 1
continue
end
break *$stereo
commands
silent
set \$stereo = \$stereo + 1
continue
end
continue
end
run
printf "calls into the machine: ticks %d work %d stereo %d\n", \$ticks, \$mono, \$stereo
GDB
  GST_DEBUG=bml:5 timeout 240 gdb -q -batch -x "$work/count.gdb" --args buzztrax-cmd \
    --gst-disable-registry-fork -c encode -i "$song" -o "$output" 2>&1 |
    grep -av -e '^ALSA lib' -e 'ALCplaybackAlsa' -e '^\[' || true
}

# Checks a run's log: the file written, the machine's element worked by the host and ticked.
check_play() {
  local what="$1" log="$2" output="$3"
  local file
  file="$(ls "$output".* 2>/dev/null | head -1 || true)"
  [ -n "$file" ] && [ "$(stat -c %s "$file")" -gt 4096 ] ||
    fail "$what: no encoded file $output.* ($(ls "$work"))"
  grep -aq 'segmentation fault\|SIGSEGV' "$log" && fail "$what: the host crashed"
  local works
  works="$(grep -ac '<seq:seq> *calling work_m2s' "$log" || true)"
  [ "$works" -gt 0 ] || fail "$what: the host never worked the machine"
  local counts
  counts="$(sed -n 's/^calls into the machine: //p' "$log")"
  [ -n "$counts" ] || fail "$what: the debugger counted nothing: $(tail -5 "$log")"
  local ticks works21 works22
  read -r _ ticks _ works21 _ works22 <<<"$counts"
  [ "${ticks:-0}" -gt 0 ] || fail "$what: the machine was never ticked"
  [ "$((${works21:-0} + ${works22:-0}))" -gt 0 ] || fail "$what: the machine was never worked"
  echo "$what: $(basename "$file"), $(stat -c %s "$file") bytes; the host worked Seq $works" \
    "times; calls into the machine: $ticks ticks, $works21 work (21), $works22 stereo work (22)"
}

echo "== buzztrax: the song with the machine beside simsyn plays and encodes"
play "$work/songs/seq.xml" "$work/played" >"$work/play.log"
check_play "played" "$work/play.log" "$work/played"

echo "== buzztrax: the song saved by the host and loaded again still holds the machine"
host -c convert -i "$work/songs/seq.xml" -o "$work/songs/saved.xml" >"$work/save.log"
grep -q 'plugin-name="bml-Korvex-Tessary" voices="4"' "$work/songs/saved.xml" ||
  fail "the saved song lost the machine: $(cat "$work/save.log")"
grep -q '<globaldata name="Trigger" value="0"/><voicedata voice="0" name="Note" value="c-4"/>' \
  "$work/songs/saved.xml" || fail "the saved song lost the machine's pattern"
host -c info -i "$work/songs/saved.xml" >"$work/load.log"
grep -aq 'number_of_missing_machines: 0' "$work/load.log" ||
  fail "the saved song misses a machine when loaded: $(cat "$work/load.log")"
play "$work/songs/saved.xml" "$work/replayed" >"$work/replay.log"
check_play "saved and played again" "$work/replay.log" "$work/replayed"

echo "== buzztrax: the loader watches a thread as the machine's value texts do"
mkdir -p "$work/watch"
cp "$build/bin/buzztrax/Thread Watch.dll" "$work/watch/"
BML_PATH="$work/watch" XDG_CACHE_HOME="$work/home/watch-cache" host -c info -i "$work/songs/seq.xml" \
  >"$work/watch.log"
watched="$(sed -n 's/^DEBUG: thread watch: //p' "$work/watch.log" | tr '\n' ',')"
case "$watched" in
  "taken,a live thread reads as live,given up," | "none,a live thread reads as live,given up,")
    echo "thread watch: ${watched%,}" ;;
  *) fail "the thread watch in the loader: '${watched%,}' ($(tail -3 "$work/watch.log"))" ;;
esac

if [ "$status" -ne 0 ]; then
  for log in scan play save load replay watch; do
    echo "---- $log.log (the end)" >&2
    tail -20 "$work/$log.log" >&2 || true
  done
fi
exit "$status"
