#!/usr/bin/env bash
# The window as a screen reader sees it, on a private session bus: the real
# program on an X server of its own with accessibility on, the AT-SPI registry
# on the private session bus, a PulseAudio null sink. The tree holds every
# control of tests/ui/atspi_controls.tsv by role and name and nothing focusable
# is unnamed; PLAY pressed through its AT-SPI action plays the song on the sink,
# and the read-outs show it. Exit 77 (skipped) only when the registry cannot start.
set -eu
corvane=$1
here=$(cd "$(dirname "$0")" && pwd)
# The accessibility bus's socket goes under XDG_RUNTIME_DIR (else ~/.cache):
# a folder of this run's own, set before the session bus starts the bus
# launcher, so runs side by side never share or remove each other's.
if [ -z "${ATSPI_SESSION_INSIDE:-}" ]; then
  command -v dbus-run-session >/dev/null || { echo "SKIPPED: no dbus-run-session"; exit 77; }
  outer=$(mktemp -d)
  trap 'rm -rf "$outer" 2>/dev/null || { sleep 1; rm -rf "$outer"; }' EXIT
  mkdir -m 700 "$outer/runtime" "$outer/home"
  status=0
  XDG_RUNTIME_DIR=$outer/runtime HOME=$outer/home ATSPI_SESSION_INSIDE=1 dbus-run-session -- "$0" "$@" || status=$?
  exit $status
fi
# A client that could not register with the accessibility bus (libatspi aborts;
# seen under a heavily loaded machine) tries again: it did nothing yet.
tree() {
  local rc
  for n in 1 2 3; do
    rc=0
    /usr/bin/python3 "$here/atspi_tree.py" "$@" || rc=$?
    [ "$rc" -lt 128 ] && return "$rc"
    echo "the AT-SPI client ended with status $rc; again" >&2
    sleep 1
  done
  return "$rc"
}
work=$(mktemp -d)
xvfb="" pulse="" app="" rec=""
cleanup() {
  for p in $rec $app $xvfb; do kill "$p" 2>/dev/null || true; done
  # The player writes TP.inf into the folder as it leaves.
  [ -z "$app" ] || wait "$app" 2>/dev/null || true
  [ -z "$pulse" ] || stop_pulse "$work"
  # The sound server may still be writing its files as it goes.
  rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work"; }
}
trap cleanup EXIT
skip() { echo "SKIPPED: $*"; exit 77; }
[ -x /usr/libexec/at-spi-bus-launcher ] || skip "no AT-SPI bus launcher (at-spi2-core)"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "no pyatspi (python3-pyatspi)"

. "$here/../support/session.sh"
start_xvfb "$work"

# A sound server of our own whose null sink's monitor we record.
pulse=1
start_pulse "$work" heard

sox -n -r 44100 -c 2 "$work/tone.wav" synth 30 sine 440 vol 0.5  # long enough for a slow, loaded machine
export XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=pulseaudio
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
cp "$corvane" "$work/corvane"
"$work/corvane" "$work/tone.wav" >"$work/app.log" 2>&1 & app=$!

status=0
tree count >"$work/count.txt" || status=$?
[ "$status" = 77 ] && skip "the AT-SPI registry did not start"
[ "$status" = 0 ] || { echo "the player is not on the accessibility bus"; cat "$work/app.log"; exit 1; }
cat "$work/count.txt"
tree check "$here/atspi_controls.tsv" || { tree dump; exit 1; }

# What the sink plays from now on; PLAY through its action, as a screen reader presses it.
parec -d heard.monitor --format=s16le --rate=44100 --channels=2 --raw >"$work/heard.raw" & rec=$!
sleep 0.5
tree press Play
tree has label TONE.WAV || { tree dump; exit 1; }
tree has "list item" "01 - $work/tone.wav" || { tree dump; exit 1; }
sleep 2.5
kill $rec; wait $rec 2>/dev/null || true; rec=""
sox -q -t raw -r 44100 -e signed -b 16 -c 2 "$work/heard.raw" "$work/heard.wav"
# The last two seconds are the song: as loud as the file, and at its pitch (sox's
# rough frequency of the file itself, measured the same way).
sox "$work/heard.wav" -n trim -2 stat 2>"$work/stat.txt" || true
sox "$work/tone.wav" -n trim 0 2 stat 2>"$work/tone.txt" || true
rms=$(awk '/RMS +amplitude/{print $3}' "$work/stat.txt")
freq=$(awk '/Rough +frequency/{print $3}' "$work/stat.txt")
want=$(awk '/Rough +frequency/{print $3}' "$work/tone.txt")
echo "heard after PLAY's action: RMS $rms (the file 0.354), rough frequency $freq (the file $want)"
awk -v r="$rms" -v f="$freq" -v w="$want" 'BEGIN{exit !(r > 0.3 && f > 0.97 * w && f < 1.03 * w)}' ||
  { echo "the song was not heard"; cat "$work/stat.txt" "$work/app.log"; exit 1; }

# The volume wheel set through its AT-SPI value: the song goes on, quieter.
[ "$(tree set Volume 8192)" = "Volume: 8192" ] || { echo "the wheel did not take the value"; exit 1; }
parec -d heard.monitor --format=s16le --rate=44100 --channels=2 --raw >"$work/quiet.raw" & rec=$!
sleep 1.5
kill $rec; wait $rec 2>/dev/null || true; rec=""
sox -q -t raw -r 44100 -e signed -b 16 -c 2 "$work/quiet.raw" "$work/quiet.wav"
sox "$work/quiet.wav" -n trim -1 stat 2>"$work/quiet.txt" || true
quiet=$(awk '/RMS +amplitude/{print $3}' "$work/quiet.txt")
echo "with the wheel at a quarter: RMS $quiet"
awk -v q="$quiet" -v r="$rms" 'BEGIN{exit !(q > 0.001 && q < 0.7 * r)}' ||
  { echo "the wheel's value did not reach the sound"; cat "$work/quiet.txt"; exit 1; }
echo "AT-SPI: ok"
