#!/usr/bin/env bash
# The auto-mix's overlap as heard at the sound server's sink against
# corvane-mix's render of the same two songs, at each mix time and both
# buffer settings, TRIES times each. Run it inside a desktop (DISPLAY and
# PULSE_SERVER set, a sink whose monitor can be recorded:
# /work/shared/tools/desktop-session, or any desktop).
#   bench/overlap_live.sh BUILD_DIR [TRIES]
# The first song is a tone on the left channel, the second one on the right:
# the overlap is from the second's first sound to the first's last, measured
# the same way on the recording and on the render.
set -eu
build=${1:?usage: $0 BUILD_DIR [TRIES]}
tries=${2:-3}
sink=${SINK:-$(pactl get-default-sink)}
. "$(dirname "$0")/session.sh"
bench_work "$build" 1
sox -q -n -r 44100 -c 1 -b 16 "$work/mono.wav" synth 6.3 sine 440 vol 0.5
sox -q "$work/mono.wav" "$work/a.wav" remix 1 0
sox -q "$work/mono.wav" "$work/b.wav" remix 0 1

# Milliseconds from the right channel's first sound to the left's last.
overlap() {
  python3 - "$1" <<'PY'
import array, sys
data = open(sys.argv[1], 'rb').read()
if data[:4] == b'RIFF':
    data = data[data.index(b'data') + 8:]
a = array.array('h'); a.frombytes(data[:len(data) // 4 * 4])
left, right = a[0::2], a[1::2]
first = next((i for i, v in enumerate(right) if abs(v) > 1000), None)
last = max((i for i, v in enumerate(left) if abs(v) > 1000), default=None)
print("none" if first is None or last is None else "%.1f" % ((last - first) / 44.1))
PY
}

"$work/corvane" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 50); do [ -f "$work/TP.inf" ] && break; sleep 0.1; done
sleep 1
kill -TERM "$pid"; wait "$pid" || true
[ -f "$work/TP.inf" ] || { echo "no TP.inf written" >&2; exit 1; }

for mode in 0 1; do
  for mix in 280 1000 2500 3500; do
    sed -i -e "35s/.*/$mix/" -e "36s/.*/$mode/" "$work/TP.inf"
    "$build/corvane-mix" --settings "$work/TP.inf" -o "$work/mix.wav" "$work/a.wav" "$work/b.wav" >/dev/null
    rendered=$(overlap "$work/mix.wav")
    live=""
    for _ in $(seq "$tries"); do
      "$work/corvane" "$work/a.wav" "$work/b.wav" >>"$work/corvane.log" 2>&1 &
      pid=$!
      pids+=($pid)
      win=$(window_of --pid "$pid")
      sleep 1.5
      parec -d "$sink.monitor" --format=s16le --rate=44100 --channels=2 --raw --latency-msec=5 >"$work/rec.raw" &
      rec=$!
      pids+=($rec)
      sleep 0.5
      xdotool key --window "$win" space
      sleep 8
      kill "$rec" 2>/dev/null || true
      wait "$rec" 2>/dev/null || true
      kill -TERM "$pid"; wait "$pid" || true
      live="$live $(overlap "$work/rec.raw")"
    done
    echo "Buf$((mode + 1)) $mix ms: render $rendered, live$live" | tee -a "$work/results"
  done
done
python3 - "$work/results" <<'PY'
import sys
for line in open(sys.argv[1]):
    head, live = line.split(", live")
    rendered = float(head.split("render ")[1])
    d = [float(x) - rendered for x in live.split() if x != "none"]
    if d:
        print("%s: live - render %+.1f .. %+.1f ms" % (head.split(":")[0], min(d), max(d)))
PY
grep -h "corvane:" "$work/corvane.log" | sort | uniq -c || true
