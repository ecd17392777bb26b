#!/bin/sh
# Plays 60 s through the real device path at Buf1 (two decks, pitch +5, EQ set)
# into a private PulseAudio null sink and prints the underrun count.
#   bench/device_underruns.sh BUILD_DIR
set -eu
build=${1:?usage: $0 BUILD_DIR}
bench="$build/bench/corvane_bench"
[ -x "$bench" ] || { echo "no $bench" >&2; exit 2; }
dir=$(mktemp -d)
mkdir -p "$dir/home"
cleanup() { [ -n "${pa:-}" ] && kill "$pa" 2>/dev/null; wait 2>/dev/null; rm -rf "$dir"; }
trap cleanup EXIT INT TERM

# As root the daemon needs --system=false; it must not exit when idle.
HOME="$dir/home" PULSE_RUNTIME_PATH="$dir" XDG_RUNTIME_DIR="$dir" \
  pulseaudio --daemonize=no -n --system=false --disallow-exit --exit-idle-time=-1 --use-pid-file=no \
  --load="module-null-sink sink_name=ctest" \
  --load="module-native-protocol-unix auth-anonymous=1 socket=$dir/native" >"$dir/pa.log" 2>&1 &
pa=$!
for _ in $(seq 50); do [ -S "$dir/native" ] && break; sleep 0.1; done

CORVANE_DEVICE_RUN=1 SDL_AUDIODRIVER=pulseaudio PULSE_SERVER="unix:$dir/native" HOME="$dir/home" \
  "$bench" --benchmark_filter=BM_DeviceUnderruns60s
