#!/usr/bin/env bash
# The real program on a private session bus (run under dbus-run-session): files
# on its command line, MPRIS driving the transport and the volume, and a second
# start that hands its file over and ends at once.
set -eu
corvane=$1
work=$(mktemp -d)
trap 'kill $app 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$corvane" "$work/corvane"
. "$(dirname "$0")/../support/mpris.sh"
tone_songs 3 A:440 B:660 C:880
# Names in Latin-1 (café, été), not UTF-8: they are the files' own bytes.
cafe=$(printf 'caf\351.wav') ete=$(printf '\351t\351.wav')
cp "$work/A.wav" "$work/$cafe"
cp "$work/B.wav" "$work/$ete"
export SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=offscreen HOME=$work XDG_CONFIG_HOME=$work/config
expect() { [ "$2" = "$3" ] || { echo "$1: got '$2', expected '$3'"; cat "$work/app.log"; exit 1; }; }

printf 'not a song' > "$work/bad.mp3"
mkdir "$work/sub"
cd "$work"
# The usage needs no display.
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb ./corvane --help | grep -q '^Usage: corvane \[FILE...\]' ||
  { echo "--help without a display failed"; exit 1; }
# Relative names, and a file the probe refuses between them; a Latin-1 name is taken by its bytes.
./corvane A.wav bad.mp3 B.wav "$cafe" >"$work/app.log" 2>&1 & app=$!
for i in $(seq 100); do call org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 && break; sleep 0.1; done
expect "first start" "$(status)" Stopped
expect "the first file named" "$(title)" A
get CanGoPrevious | grep -q 'boolean false'

call org.mpris.MediaPlayer2.Player.Play >/dev/null
expect "Play" "$(status)" Playing
call org.mpris.MediaPlayer2.Player.Pause >/dev/null
expect "Pause" "$(status)" Paused
call org.mpris.MediaPlayer2.Player.PlayPause >/dev/null
expect "PlayPause" "$(status)" Playing
call org.mpris.MediaPlayer2.Player.Next >/dev/null
expect "Next" "$(title)" B
call org.mpris.MediaPlayer2.Player.Stop >/dev/null
expect "Stop" "$(status)" Stopped
call org.freedesktop.DBus.Properties.Set string:org.mpris.MediaPlayer2.Player string:Volume variant:double:0.25 >/dev/null
get Volume | grep -q 'double 0.25' || { echo "volume not set"; get Volume; exit 1; }

# A second start, from another folder, hands C over and ends at once; the running player lists it.
start=$(date +%s%N)
(cd sub && ../corvane ../C.wav) >"$work/second.log" 2>&1 || { echo "second start failed"; cat "$work/second.log"; exit 1; }
took=$(( ($(date +%s%N) - start) / 1000000 ))
echo "second start handed over in $took ms"
kill -0 $app
call org.mpris.MediaPlayer2.Player.Play >/dev/null
expect "the handed-over file plays" "$(title)" C

grep -q refused "$work/app.log" && [ "$(grep -c refused "$work/app.log")" = 1 ] && grep -q 'refused .*/bad.mp3' "$work/app.log" ||
  { echo "the command line refused more than bad.mp3"; cat "$work/app.log"; exit 1; }

# Handed over by a second start, a Latin-1 name arrives whole and plays.
call org.mpris.MediaPlayer2.Player.Stop >/dev/null
(cd sub && ../corvane "../$ete") >"$work/second.log" 2>&1 || { echo "handing over $ete failed"; cat "$work/second.log"; exit 1; }
call org.mpris.MediaPlayer2.Player.Play >/dev/null
expect "the handed-over Latin-1 file plays" "$(status)" Playing
get Metadata | grep -q "string \"file://$work/%E9t%E9.wav\"" || { echo "not the Latin-1 file"; get Metadata; exit 1; }

# Relative paths over the bus are refused whole: the player's folder is not the caller's.
for m in "org.corvane.Corvane.Open array:string:$work/C.wav,C.wav" "org.mpris.MediaPlayer2.Player.OpenUri string:C.wav"; do
  # shellcheck disable=SC2086
  if out=$(call $m 2>&1); then echo "$m was taken: $out"; exit 1; fi
  echo "$out" | grep -q 'InvalidArgs.*relative paths are refused.*C.wav' || { echo "$m: $out"; exit 1; }
done
expect "nothing opened by a refused call" "$(status)" Playing

call org.mpris.MediaPlayer2.Quit >/dev/null
for i in $(seq 100); do kill -0 $app 2>/dev/null || break; sleep 0.1; done
if kill -0 $app 2>/dev/null; then echo "Quit did not close the window"; exit 1; fi
wait $app
lines=$(tr -cd '\n' < "$work/TP.inf" | wc -c)
[ "$lines" -eq 37 ] || { echo "TP.inf has $lines lines"; exit 1; }
sed -n 16p "$work/TP.inf" | grep -q "^ 8192 " || { echo "the volume set over the bus was not saved"; exit 1; }
echo "MPRIS: ok"
