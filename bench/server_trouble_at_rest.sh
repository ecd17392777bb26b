#!/usr/bin/env bash
# The window at rest against a sound server that goes away or freezes, in a
# desktop of its own (/work/shared/tools/desktop-session start; run under
# dbus-run-session so MPRIS can be asked):
#   bench/server_trouble_at_rest.sh BUILD_DIR [CYCLES]
# Paused, then stopped, CYCLES times each: the server killed (SIGKILL) and
# started again 1 s later, then frozen (SIGSTOP) for 3 s and let go. After
# each, the sink is recorded for a second with the player still at rest (no
# sound may leak), then Play (or resume) is asked over MPRIS and the time to
# the first sound printed. The window is asked for its PlaybackStatus every
# 20 ms throughout, and each cycle's longest answer is printed (the window's
# thread answers it). Ends with the worst of each column.
set -eu
build=${1:?usage: $0 BUILD_DIR [CYCLES]}
cycles=${2:-5}
: "${CORVANE_DESKTOP:?run inside desktop-session}"
. "$(dirname "$0")/session.sh"
bench_work "$build" 900
ms_now() { echo $(($(date +%s%N) / 1000000)); }

start_window "$work/tone.wav"
sleep 2
# "when answered" "how long the window took" "how long the bus itself took",
# in ms, a line per answer: dbus-send's own start counts in both, and on a
# loaded machine the bus's figure says how much of the window's is that.
(
  while :; do
    t0=$(date +%s%N)
    mpris org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2.Player string:PlaybackStatus
    t1=$(date +%s%N)
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetId >/dev/null 2>&1 || true
    t2=$(date +%s%N)
    echo "$((t1 / 1000000)) $(((t1 - t0) / 1000000)) $(((t2 - t1) / 1000000))"
    sleep 0.02
  done >"$work/answers"
) &
pids+=("$!")
# The longest answers (window, bus) given since the ms time $1.
longest_since() { awk -v s="$1" '$1 >= s { if ($2 > m) m = $2; if ($3 > b) b = $3 } END { print m + 0 "/" b + 0 }' "$work/answers"; }

# Records the sink for REC seconds; Play is asked AT seconds in. Prints the
# seconds of sound before Play and the ms from Play to the first sound. The
# recording is placed in time by its end: a recorder on a server just started
# gets its first frames late.
play_and_listen() {
  local at=$1 rec=$2 t_end t_play
  record_sink "$rec" &
  local parec=$!
  sleep "$at"
  t_play=$(ms_now)
  mpris org.mpris.MediaPlayer2.Player.Play
  wait "$parec" || true
  t_end=$(ms_now)
  python3 - "$work/rec.raw" "$((t_end - t_play))" <<'PY'
import array, sys
a = array.array('h'); d = open(sys.argv[1], 'rb').read(); a.frombytes(d[:len(d) // 4 * 4])
left = a[0::2]
play = max(0, len(left) - int(sys.argv[2]) * 44100 // 1000)
leak = sum(1 for v in left[:play] if abs(v) > 1000) / 44100.0
first = next((i for i in range(play, len(left)) if abs(left[i]) > 1000), None)
print("%.2f %s" % (leak, "none" if first is None else str((first - play) * 1000 // 44100)))
PY
}

xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
mpris org.mpris.MediaPlayer2.Player.Play
sleep 2
worst_first=0 worst_answer=0 worst_bus=0 leaks=0 silent=0
for rest in pause stop; do
  for trouble in kill freeze; do
    for c in $(seq "$cycles"); do
      mpris "org.mpris.MediaPlayer2.Player.$([ "$rest" = pause ] && echo Pause || echo Stop)"
      sleep 1.5 # at rest: the stream is corked by now
      from=$(ms_now)
      if [ "$trouble" = kill ]; then
        kill -KILL "$(server_pid)"
        sleep 1
        start_server
      else
        sp=$(server_pid)
        kill -STOP "$sp"
        sleep 3
        kill -CONT "$sp"
      fi
      status=$(playerctl -p corvane status 2>/dev/null || echo "?")
      read -r leak first < <(play_and_listen 1 3.5)
      answer=$(longest_since "$from")
      after=$(playerctl -p corvane status 2>/dev/null || echo "?")
      printf '%-5s %-6s %d: at rest %-7s sound leaked %s s; Play -> first sound %s ms (%s); longest answer window/bus %s ms\n' \
        "$rest" "$trouble" "$c" "$status" "$leak" "$first" "$after" "$answer"
      [ "$leak" != 0.00 ] && leaks=$((leaks + 1))
      if [ "$first" = none ]; then silent=$((silent + 1)); elif [ "$first" -gt "$worst_first" ]; then worst_first=$first; fi
      [ "${answer%/*}" -gt "$worst_answer" ] && worst_answer=${answer%/*}
      [ "${answer#*/}" -gt "$worst_bus" ] && worst_bus=${answer#*/}
    done
  done
done
echo "worst: first sound ${worst_first} ms after Play, ${silent} Plays without sound, ${leaks} leaks, longest answer ${worst_answer} ms (the bus's own ${worst_bus} ms)"
kill -TERM "$pid"
wait "$pid" || true
grep "corvane:" "$work/corvane.log" | sort | uniq -c
