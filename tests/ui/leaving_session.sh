#!/usr/bin/env bash
# The real program on a private session bus (run under dbus-run-session),
# closed while it plays: it gives its bus name up first, so a start during its
# close becomes the new player and plays its own file instead of handing it
# to the one on its way out; the old one ends with its settings written.
set -eu
corvane=$1
work=$(mktemp -d)
old="" new=""
trap 'kill $old $new 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$corvane" "$work/corvane"
. "$(dirname "$0")/../support/mpris.sh"
tone_songs 30 A:440 B:660
export SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=offscreen HOME=$work XDG_CONFIG_HOME=$work/config
owner() { dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetConnectionUnixProcessID "string:$dest" 2>/dev/null | sed -n 's/.*uint32 //p'; }
fail() { echo "$1"; cat "$work/old.log" "$work/new.log" 2>/dev/null; exit 1; }

cd "$work"
# Quit closes the window as the user would. Its player is then held on its
# way out (a close that takes its time) while B is started: B becomes the
# player. A player that ended before it could be held is tried again.
for try in 1 2 3 4 5 6; do
  ./corvane A.wav >"$work/old.log" 2>&1 & old=$!
  for i in $(seq 100); do call org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 && break; sleep 0.1; done
  call org.mpris.MediaPlayer2.Player.Play >/dev/null
  [ "$(status)" = Playing ] || fail "A does not play"
  sleep 1
  call org.mpris.MediaPlayer2.Quit >/dev/null
  kill -STOP $old 2>/dev/null && break
  wait $old || true
  old=""
done
[ -n "$old" ] || { echo "the closing player always ended before it could be held"; exit 77; }
./corvane B.wav >"$work/new.log" 2>&1 & new=$!
for i in $(seq 100); do [ "$(owner)" = "$new" ] && break; kill -0 $new 2>/dev/null || break; sleep 0.1; done
kill -0 $new 2>/dev/null || { kill -CONT $old; fail "the start during the close ended (handed its file to the closing player?)"; }
[ "$(owner)" = "$new" ] || { kill -CONT $old; fail "the start during the close does not hold the bus name"; }
start=$(date +%s%N)
kill -CONT $old
for i in $(seq 500); do kill -0 $old 2>/dev/null || break; sleep 0.01; done
echo "the closed player was gone $(( ($(date +%s%N) - start) / 1000000 )) ms after it went on"
kill -0 $old 2>/dev/null && fail "the closed player is still running after 5 s"
wait $old || fail "the closed player failed"
[ "$(tr -cd '\n' < "$work/TP.inf" | wc -c)" -eq 37 ] || fail "the closed player left no whole TP.inf"

call org.mpris.MediaPlayer2.Player.Play >/dev/null
[ "$(status)" = Playing ] && [ "$(title)" = B ] || fail "the new player does not play B: $(status) $(title)"
call org.mpris.MediaPlayer2.Quit >/dev/null
for i in $(seq 500); do kill -0 $new 2>/dev/null || break; sleep 0.01; done
wait $new
echo "leaving: ok"
