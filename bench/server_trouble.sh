#!/usr/bin/env bash
# The window against a sound server that goes away or freezes, in a desktop
# of its own (/work/shared/tools/desktop-session start; run under
# dbus-run-session so MPRIS can be asked):
#   bench/server_trouble.sh BUILD_DIR [CYCLES]
# 1. CYCLES times, mid-song: the server killed (SIGKILL), started again 1 s
#    later; prints when the player said it lost it and had it back, and
#    whether the sink then plays the song again.
# 2. The server frozen (SIGSTOP) for 3 s while playing, then while stopped
#    (after a rest) with Space pressed meanwhile; the window is asked for its
#    PlaybackStatus over MPRIS every 20 ms throughout, and the longest answer
#    is printed (the window's thread answers it).
set -eu
build=${1:?usage: $0 BUILD_DIR [CYCLES]}
cycles=${2:-5}
: "${CORVANE_DESKTOP:?run inside desktop-session}"
. "$(dirname "$0")/session.sh"
bench_work "$build" 900
now() { date +%s.%N; }
# Seconds of sound in a short recording of the sink.
sounding() {
  record_sink "$1"
  python3 - "$work/rec.raw" <<'PY'
import array, sys
a = array.array('h'); d = open(sys.argv[1], 'rb').read(); a.frombytes(d[:len(d) // 4 * 4])
print("%.2f" % (sum(1 for i in range(0, len(a), 2) if abs(a[i]) > 1000) / 44100.0))
PY
}
# Seconds from the start of a recording of the sink to its first sound.
first_sound() {
  record_sink "$1"
  python3 - "$work/rec.raw" <<'PY'
import array, sys
a = array.array('h'); d = open(sys.argv[1], 'rb').read(); a.frombytes(d[:len(d) // 4 * 4])
print(next(("%.2f" % (i / 2 / 44100.0) for i in range(0, len(a), 2) if abs(a[i]) > 1000), "none"))
PY
}
# The longest MPRIS answer, in ms, while the given seconds pass.
probe() {
  local until worst=0 t0 t1 ms
  until=$(echo "$(now) + $1" | bc)
  while [ "$(echo "$(now) < $until" | bc)" = 1 ]; do
    t0=$(date +%s%N)
    mpris org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2.Player string:PlaybackStatus
    t1=$(date +%s%N)
    ms=$(((t1 - t0) / 1000000))
    [ "$ms" -gt "$worst" ] && worst=$ms
    sleep 0.02
  done
  echo "$worst"
}

start_window "$work/tone.wav"
sleep 2
xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
xdotool key --window "$win" space
sleep 2
echo "playing: $(sounding 2) s of sound in 2 s"
for c in $(seq "$cycles"); do
  lines=$(wc -l <"$work/corvane.log")
  kill -KILL "$(server_pid)"
  t0=$(now)
  sleep 1
  start_server
  t1=$(now)
  first=$(first_sound 4)
  snd=$(sounding 2)
  lost=$(tail -n +"$((lines + 1))" "$work/corvane.log" | grep -c "went away" || true)
  back=$(tail -n +"$((lines + 1))" "$work/corvane.log" | grep -c "is back" || true)
  printf 'kill %d: server back %.2f s after the kill; first sound %s s after it was back; told lost %d, back %d; then %s s of sound in 2 s\n' \
    "$c" "$(echo "$t1 - $t0" | bc)" "$first" "$lost" "$back" "$snd"
done
echo "status: $(playerctl -p corvane status 2>/dev/null)"
sp=$(server_pid)
kill -STOP "$sp"
echo "frozen 3 s while playing: longest MPRIS answer $(probe 3) ms"
kill -CONT "$sp"
sleep 1
echo "after: $(sounding 2) s of sound in 2 s"
playerctl -p corvane stop
sleep 3
kill -STOP "$sp"
( sleep 0.5; xdotool key --window "$win" space ) &
echo "frozen 3 s while stopped, Space pressed: longest MPRIS answer $(probe 3) ms"
kill -CONT "$sp"
sleep 1.5
echo "after: $(sounding 2) s of sound in 2 s; status $(playerctl -p corvane status 2>/dev/null)"
kill -STOP "$sp"
( sleep 0.5; playerctl -p corvane stop; sleep 0.3; playerctl -p corvane play ) &
echo "frozen 3 s, Stop and Play: longest MPRIS answer $(probe 3) ms"
kill -CONT "$sp"
sleep 1.5
echo "after: $(sounding 2) s of sound in 2 s"
kill -TERM "$pid"
wait "$pid" || true
grep "corvane:" "$work/corvane.log" | sort | uniq -c
