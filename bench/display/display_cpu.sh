#!/usr/bin/env bash
# The running window's CPU while it plays an MP3, with each display shown, in one run.
#   bench/display/display_cpu.sh path/to/corvane song.mp3 [seconds]
# Needs an X display (DISPLAY) and xdotool; the sound goes wherever SDL sends it.
# Each case starts a copy of corvane in a folder of its own, with a TP.inf that
# selects the display, loads the song through the open dialog and presses PLAY.
set -eu
corvane=$(readlink -f "$1")
song=$(readlink -f "$2")
seconds=${3:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# settings DISPLAY FFTLENGTH KIND: the factory panel with these changes.
settings() {
  { for _ in $(seq 15); do printf ' 0 \r\n'; done; printf ' 32768 \r\n'
    for v in 8 "$2" 40 18 1 1 1000 20; do printf ' %s \r\n' "$v"; done
    for v in "$3" 1 1 1; do printf ' %s \r\n' "$v"; done
    printf ' %s \r\n' "$1"
    for v in 0 1 1 1 0; do printf ' %s \r\n' "$v"; done
    printf ' 2500 \r\n 0 \r\n%s\r\n' "$(dirname "$song")"; }
}

cpu() {  # run time of all a process's threads, in ns (schedstat: exact, where utime is tick samples)
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d\n", s }'
}

run() {  # label display fftlength kind
  local dir="$work/$1"
  mkdir -p "$dir"
  cp "$corvane" "$dir/corvane"
  settings "$2" "$3" "$4" > "$dir/TP.inf"
  (cd "$dir" && exec ./corvane >/dev/null 2>&1) &
  local pid=$!
  local win=""
  for _ in $(seq 50); do
    win=$(xdotool search --pid "$pid" --name Halvorin 2>/dev/null | head -1 || true)
    [ -n "$win" ] && break
    sleep 0.1
  done
  [ -n "$win" ] || { echo "$1: no window"; kill "$pid"; return; }
  sleep 0.5
  xdotool mousemove --window "$win" 148 158 click 1   # SONG
  sleep 1
  xdotool type --delay 2 "$song"
  xdotool key Return
  sleep 1
  xdotool mousemove --window "$win" 48 96 click 1     # PLAY
  sleep 2
  local a b
  a=$(cpu "$pid")
  sleep "$seconds"
  b=$(cpu "$pid")
  awk -v l="$1" -v d=$((b - a)) -v s="$seconds" \
    'BEGIN { printf "%-28s %6.2f %% of one core\n", l, 100 * d / 1e9 / s }'
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

run "no display (selection 3)" 3 64 3
run "spectrum 64 points, bars" 0 64 3
run "spectrum 2048 points, bars" 0 2048 3
run "spectrum 2048 points, roll" 0 2048 5
run "VU meters and level bar" 1 64 3
run "oscilloscope" 2 64 3
