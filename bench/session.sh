# shellcheck shell=bash
# What the benchmarks that drive the real window share, sourced after BUILD is
# known: the desktop helpers of the tests (window_of, start_pulse), and
# bench_work.
. "$(dirname "${BASH_SOURCE[0]}")/../tests/support/session.sh"

# bench_work BUILD TONE_SECS: a folder of this run's own ($work) with a copy of the
# player (its TP.inf then the designed one, written beside it) and tone.wav, a
# 440 Hz tone of TONE_SECS; what the script starts goes in pids and ends with it.
bench_work() {
  work=$(mktemp -d)
  pids=()
  trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"' EXIT
  trap 'exit 1' INT TERM
  cp "$1/corvane" "$work/corvane"
  sox -q -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth "$2" sine 440 vol 0.5
}

# The desktop's own sound server (desktop-session's, in $CORVANE_DESKTOP):
# server_pid prints its pid; start_server starts it again after a kill.
server_pid() { pgrep -f "pulseaudio.*${CORVANE_DESKTOP:?}/pulse/native" | head -1; }
start_server() { start_pulse "${CORVANE_DESKTOP:?}" corvane_test >/dev/null; }

# start_window ARGS...: the work folder's player on ARGS (output in
# $work/corvane.log); sets pid and win, and ends the run when no window comes.
start_window() {
  "$work/corvane" "$@" >"$work/corvane.log" 2>&1 &
  pid=$!
  pids+=("$pid")
  win=$(window_of --pid "$pid")
  [ -n "$win" ] || { echo "no window"; exit 1; }
}

# mpris METHOD|INTERFACE.METHOD ARGS...: one call to the window over the bus
# (dbus-send's form); a call that fails is not an error here.
mpris() {
  dbus-send --session --print-reply --reply-timeout=30000 --dest=org.mpris.MediaPlayer2.corvane \
    /org/mpris/MediaPlayer2 "$@" >/dev/null 2>&1 || true
}

# record_sink SECS: the desktop's sink for SECS seconds into $work/rec.raw
# (16-bit stereo at 44.1 kHz); a sound is a left sample above 1000.
record_sink() {
  timeout "$1" parec -d corvane_test.monitor --format=s16le --rate=44100 --channels=2 --raw --latency-msec=20 \
    >"$work/rec.raw" 2>/dev/null || true
}
