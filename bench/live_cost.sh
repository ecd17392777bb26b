#!/usr/bin/env bash
# CPU and wakeups of the running window with each display, playing, paused and
# stopped on one MP3, against Audacious playing the same MP3, in the same run.
# Run it inside a desktop (DISPLAY and a PulseAudio server set); needs xdotool
# and audacious (scripts/install-bench-deps).
#   bench/live_cost.sh BUILD_DIR SONG.mp3 [SECONDS] [OTHER_BUILD_DIR]
# Prints, per phase: % of one core (all threads) and wakeups per second
# (context switches of all threads), measured from /proc over SECONDS. The time
# is the scheduler's own run time (schedstat, in ns): utime/stime are samples at
# the kernel's tick, and a thread that wakes every 10 ms for a fraction of a
# tick is charged by where its runs fall against the tick (seen here: the same
# build read 0.7 % and 1.7 % in two runs).
# The designed TP.inf is used (a fresh copy of the player, no settings file).
# Paused and stopped phases begin once the displays have had time to come to
# rest (8 s of nothing heard); "stopped" follows the pause, "stopped playing"
# a Stop while the song plays. OTHER_BUILD_DIR (an older build, say) is
# measured playing as well. PERF_DIR=dir records the window's thread (perf) in
# each phase instead of reading /proc.
set -eu
build=${1:?usage: $0 BUILD_DIR SONG.mp3 [SECONDS]}
song=${2:?usage: $0 BUILD_DIR SONG.mp3 [SECONDS]}
secs=${3:-20}
other=${4:-}
player="$build/corvane"
[ -x "$player" ] || { echo "no $player" >&2; exit 2; }
[ -z "$other" ] || [ -x "$other/corvane" ] || { echo "no $other/corvane" >&2; exit 2; }
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT INT TERM

# One line per thread: id, name, run time (ns), context switches.
sample() {
  local t ns
  for t in /proc/"$1"/task/*; do
    read -r ns _ <"$t/schedstat" 2>/dev/null || continue
    echo "${t##*/} $(tr ' ' _ <"$t/comm") $ns \
$(awk '/^(non)?voluntary_ctxt_switches/ { s += $2 } END { print s + 0 }' "$t/status")"
  done | sort
}

# The whole process, then each thread that woke up.
measure() {
  local name=$1 pid=$2
  sample "$pid" >"$work/before"
  sleep "$secs"
  sample "$pid" >"$work/after"
  join "$work/before" "$work/after" | awk -v n="$name" -v s="$secs" '
    { t = $6 - $3; w = $7 - $4; tt += t; ww += w; if (w > 0) line[++k] = sprintf("    %-18s %6.2f %% %8.1f/s", $2, 100 * t / 1e9 / s, w / s) }
    END { printf "%-28s %6.2f %% of a core %8.1f wakeups/s\n", n, 100 * tt / 1e9 / s, ww / s; for (i = 1; i <= k; i++) print line[i] }'
}

# The player from a copy of the build's folder, so its TP.inf is the designed one.
mkdir -p "$work/bin" "$work/other"
cp "$player" "$work/bin/corvane"
[ -z "$other" ] || cp "$other/corvane" "$work/other/corvane"
exe="$work/bin/corvane"
start() {
  "$exe" "$@" >>"$work/corvane.log" 2>&1 &
  pids+=($!)
  cpid=$!
  for _ in $(seq 100); do xdotool search --pid "$cpid" >/dev/null 2>&1 && break; sleep 0.1; done
  sleep 3
}
play() {
  start "$song"
  win=$(xdotool search --pid "$cpid" | head -1)
  xdotool windowactivate --sync "$win" key space 2>/dev/null || xdotool key --window "$win" space
  sleep 3
}
# The display switch's notches (window coordinates): analyser, VU, scope.
# The switch is in the settings section: "Controls" shows it and hides it again.
display() {
  local y
  case $1 in spectrum) return ;; vu) y=318 ;; scope) y=331 ;; esac
  xdotool mousemove --window "$win" 147 202 click 1
  sleep 1
  xdotool mousemove --window "$win" 535 "$y" click 1
  sleep 1
  xdotool mousemove --window "$win" 147 202 click 1
  sleep 1
}
# Playing, paused, then stopped, with one display.
phases() {
  local kind=$1
  play
  display "$kind"
  sleep 2
  observe "corvane $kind playing" "$cpid"
  xdotool key --window "$win" space
  sleep 8
  observe "corvane $kind paused" "$cpid"
  xdotool key --window "$win" XF86AudioStop
  sleep 8
  observe "corvane $kind stopped" "$cpid"
  # Stopped while playing: the song's tail and the ring go out before the rest.
  xdotool key --window "$win" space
  sleep 3
  xdotool key --window "$win" XF86AudioStop
  sleep 8
  observe "corvane $kind stopped playing" "$cpid"
  kill "$cpid"; wait "$cpid" 2>/dev/null || true
}
observe() {
  if [ -n "${PERF_DIR:-}" ]; then
    mkdir -p "$PERF_DIR"
    local out="$PERF_DIR/$(echo "$1" | tr ' ,' '__').data"
    perf record -q -F 999 -g -t "$2" -o "$out" -- sleep "$secs" >/dev/null 2>&1 || true
    echo "$1: $out"
  else
    measure "$@"
  fi
}

start
sleep 8
observe "corvane stopped, no song" "$cpid"
kill "$cpid"; wait "$cpid" 2>/dev/null || true
for kind in spectrum vu scope; do phases "$kind"; done
if [ -n "$other" ]; then
  exe="$work/other/corvane"
  play
  observe "other corvane playing" "$cpid"
  kill "$cpid"; wait "$cpid" 2>/dev/null || true
fi

if command -v audacious >/dev/null && [ -z "${PERF_DIR:-}" ]; then
  for headless in "" -H; do
    HOME="$work" audacious $headless "$song" >"$work/aud.log" 2>&1 &
    pids+=($!)
    apid=$!
    sleep 5
    measure "audacious ${headless:-window} playing" "$apid"
    kill "$apid" 2>/dev/null || true
    wait "$apid" 2>/dev/null || true
  done
fi
