#!/usr/bin/env bash
# Command to sound, as a user hears it: a key in the window (xdotool) to the
# first sound, or the last, at the sound server's sink (parec on its monitor),
# TRIES times each at Buf1 and Buf2: Play from rest (REST seconds stopped),
# Pause, resume, Next, Stop and Play 1 s after Stop. Run it inside a desktop
# (DISPLAY and PULSE_SERVER set, a sink whose monitor can be recorded:
# /work/shared/tools/desktop-session, or any desktop).
#   bench/play_latency.sh BUILD_DIR [TRIES] [REST]
# MODES="0" or "1" measures Buf1 or Buf2 alone (two desktops can then take a
# long REST at the same time).
# The songs are tones that sound from their first frame, each on one channel,
# the next on the other, so Next is the first sound on the other channel. The
# time is measured on the recording itself: the key is pressed at a known
# length of the recording, so the server's and parec's own start do not count;
# the monitor's latency (parec asks for 5 ms) makes the figures that much too small.
set -eu
build=${1:?usage: $0 BUILD_DIR [TRIES] [REST]}
tries=${2:-10}
rest=${3:-10}
sink=${SINK:-$(pactl get-default-sink)}
. "$(dirname "$0")/session.sh"
bench_work "$build" 1
songs=()
for i in $(seq 0 $((tries + 1))); do
  if [ $((i % 2)) = 0 ]; then remix="1 0"; else remix="0 1"; fi
  sox -q -n -r 44100 -c 1 -b 16 "$work/mono.wav" synth 40 sine 440 vol 0.5
  sox -q "$work/mono.wav" "$work/song$i.wav" remix $remix
  songs+=("$work/song$i.wav")
done

# Bytes recorded so far.
size() { stat -c %s "$work/rec.raw"; }
# Seconds from byte offset $1 to the first sound after it ("on"), the first
# 10 ms of silence ("off"), or the first sound on a channel silent before
# it ("other").
measure() {
  python3 - "$work/rec.raw" "$1" "$2" <<'PY'
import array, sys
data = open(sys.argv[1], 'rb').read()
start = int(sys.argv[2]) // 4 * 4
kind = sys.argv[3]
a = array.array('h'); a.frombytes(data[start:len(data) // 4 * 4])
left, right = a[0::2], a[1::2]
loud = lambda ch, i: abs(ch[i]) > 1000
if kind == "on":
    hit = next((i for i in range(len(left)) if loud(left, i) or loud(right, i)), None)
elif kind == "off":
    hit, quiet = None, 0
    for i in range(len(left)):
        quiet = 0 if loud(left, i) or loud(right, i) else quiet + 1
        if quiet == 441:
            hit = i - 440; break
else:
    before = array.array('h'); before.frombytes(data[max(0, start - 17640):start])
    ch = right if max(map(abs, before[0::2]), default=0) > 1000 else left
    hit = next((i for i in range(len(ch)) if loud(ch, i)), None)
print("none" if hit is None else "%.3f" % (hit / 44100.0))
PY
}

# Presses $1 and prints the time to what $2 measures.
press() {
  local at
  at=$(size)
  xdotool key --window "$win" "$1"
  sleep 1.2
  measure "$at" "$2"
}

run() {
  local mode=$1
  # The designed TP.inf, with the buffer switch at Buf1 (0) or Buf2 (1) on its 36th line.
  if [ -f "$work/TP.inf" ]; then sed -i "36s/.*/$mode/" "$work/TP.inf"; fi
  "$work/corvane" "${songs[@]}" >>"$work/corvane.log" 2>&1 &
  local pid=$!
  pids+=($pid)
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
  local r="" p="" u="" n="" s="" w=""
  for _ in $(seq "$tries"); do
    sleep "$rest"
    xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
    r="$r $(press space on)"
    p="$p $(press XF86AudioPause off)"
    u="$u $(press XF86AudioPlay on)"
    n="$n $(press n other)"
    s="$s $(press XF86AudioStop off)"
    sleep 1
    w="$w $(press space on)"
    xdotool key --window "$win" XF86AudioStop
  done
  for k in "rest:$r" "pause:$p" "resume:$u" "next:$n" "stop:$s" "warm:$w"; do
    echo "Buf$((mode + 1)) ${k%%:*}:${k#*:}" | tee -a "$work/results"
  done
  kill "$rec" 2>/dev/null || true
  kill -TERM "$pid"; wait "$pid" || true
}
for mode in ${MODES:-0 1}; do run "$mode"; done
python3 - "$work/results" <<'PY'
import statistics, sys
for line in open(sys.argv[1]):
    name, values = line.split(":")
    v = [float(x) * 1000 for x in values.split() if x != "none"]
    missed = len(values.split()) - len(v)
    if v:
        print("%-13s %3.0f-%3.0f ms (median %3.0f)%s" % (name, min(v), max(v), statistics.median(v),
              " %d none" % missed if missed else ""))
PY
grep -h "corvane:" "$work/corvane.log" | sort | uniq -c || true
