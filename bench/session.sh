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
