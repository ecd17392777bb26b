#!/usr/bin/env bash
# Play to sound, as a user hears it: the window's Space key (xdotool) to the
# first sound at the sound server's sink (parec on its monitor), after a rest
# (REST seconds stopped) and warm (1 s after Stop), TRIES times each, at Buf1
# and Buf2. Run it inside a desktop (DISPLAY and PULSE_SERVER set, a sink whose
# monitor can be recorded: /work/shared/tools/desktop-session, or any desktop).
#   bench/play_latency.sh BUILD_DIR [TRIES] [REST]
# The song is a tone that sounds from its first frame. The time is measured on
# the recording itself: the key is pressed at a known length of the recording,
# so the server's and parec's own start do not count; the monitor's latency
# (parec asks for 5 ms) makes the figures that much too small.
set -eu
build=${1:?usage: $0 BUILD_DIR [TRIES] [REST]}
tries=${2:-10}
rest=${3:-10}
sink=${SINK:-$(pactl get-default-sink)}
. "$(dirname "$0")/session.sh"
bench_work "$build" 600

# Bytes recorded so far.
size() { stat -c %s "$work/rec.raw"; }
# Seconds from byte offset $1 to the first sound after it.
onset() {
  python3 - "$work/rec.raw" "$1" <<'PY'
import array, sys
data = open(sys.argv[1], 'rb').read()
start = int(sys.argv[2]) // 4 * 4
a = array.array('h'); a.frombytes(data[start:len(data) // 4 * 4])
for i in range(0, len(a), 2):
    if abs(a[i]) > 1000:
        print("%.3f" % (i / 2 / 44100.0)); break
else:
    print("none")
PY
}

run() {
  local mode=$1
  # The designed TP.inf, with the buffer switch at Buf1 (0) or Buf2 (1) on its 37th line.
  if [ -f "$work/TP.inf" ]; then sed -i "37s/.*/$mode/" "$work/TP.inf"; fi
  "$work/corvane" "$work/tone.wav" >>"$work/corvane.log" 2>&1 &
  local pid=$!
  pids+=($pid)
  local win
  win=$(window_of --pid "$pid")
  sleep 2
  if [ ! -f "$work/TP.inf" ]; then
    # First start: let it write the designed TP.inf, then start again with the mode asked for.
    kill -TERM "$pid"; wait "$pid" || true
    [ -f "$work/TP.inf" ] || { echo "no TP.inf written" >&2; exit 1; }
    run "$mode"
    return
  fi
  parec -d "$sink.monitor" --format=s16le --rate=44100 --channels=2 --raw --latency-msec=5 >"$work/rec.raw" &
  local rec=$!
  pids+=($rec)
  sleep 3
  for kind in rest warm; do
    local wait=$rest
    [ "$kind" = warm ] && wait=1
    local all=""
    for _ in $(seq "$tries"); do
      sleep "$wait"
      local at
      xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
      at=$(size)
      xdotool key --window "$win" space
      sleep 1.5
      all="$all $(onset "$at")"
      playerctl -p corvane stop 2>/dev/null || xdotool key --window "$win" space
    done
    echo "Buf$((mode + 1)) $kind:$all" | tee -a "$work/results"
  done
  kill "$rec" 2>/dev/null || true
  kill -TERM "$pid"; wait "$pid" || true
}
run 0
run 1
grep -h "corvane:" "$work/corvane.log" | sort | uniq -c || true
