#!/bin/sh
# Plays through the real device path into a private PulseAudio null sink and
# counts dropouts twice: the engine's own underrun count, and silences of 2 ms
# or more found in a recording of the sink (between the first and last sound).
#   bench/device_underruns.sh BUILD_DIR [--load]
# Runs BM_DevicePlayback at Buf1 and Buf2 (60 s each, decoders stalling 200 ms
# every 2 s; the buffer switch and Play at once first), then the older
# BM_DeviceUnderruns60s. --load keeps every core busy meanwhile (one busy loop
# per core, normal priority): about two minutes of a fully loaded machine.
# BUFS="10240" runs only the sizes named (and not the older benchmark).
set -eu
build=${1:?usage: $0 BUILD_DIR [--load]}
load=${2:-}
bench="$build/bench/corvane_bench"
[ -x "$bench" ] || { echo "no $bench (configure with -DCORVANE_BENCH=ON)" >&2; exit 2; }
dir=$(mktemp -d)
mkdir -p "$dir/home"
busy=""
cleanup() {
  for p in $busy ${rec:-} ${pa:-}; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT INT TERM

# As root the daemon needs --system=false; it must not exit when idle.
HOME="$dir/home" PULSE_RUNTIME_PATH="$dir" XDG_RUNTIME_DIR="$dir" \
  pulseaudio --daemonize=no -n --system=false --disallow-exit --exit-idle-time=-1 --use-pid-file=no \
  --load="module-null-sink sink_name=ctest" \
  --load="module-native-protocol-unix auth-anonymous=1 socket=$dir/native" >"$dir/pa.log" 2>&1 &
pa=$!
for _ in $(seq 50); do [ -S "$dir/native" ] && break; sleep 0.1; done
export PULSE_SERVER="unix:$dir/native" HOME="$dir/home"

if [ "$load" = "--load" ]; then
  for _ in $(seq "$(nproc)"); do sh -c 'while :; do :; done' & busy="$busy $!"; done
  echo "loading $(nproc) cores"
fi

# Silences of 2 ms or more inside the recorded sound.
gaps() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
n = len(data) // 4
s = struct.unpack('<%dh' % (2 * n), data[:4 * n])
loud = [i for i in range(0, n, 64) if abs(s[2 * i]) > 500 or abs(s[2 * i + 1]) > 500]
if not loud:
    print("  recording: no sound"); sys.exit()
first, last = loud[0], loud[-1]
gaps, run, longest, at = 0, 0, 0, []
for i in range(first, last):
    if abs(s[2 * i]) < 32 and abs(s[2 * i + 1]) < 32:
        run += 1
    else:
        if run >= 88:
            gaps += 1
            longest = max(longest, run)
            at.append("%.2f s (%.0f ms)" % ((i - run - first) / 44100, run / 44.1))
        run = 0
print("  recording: %.1f s of sound, %d silences >= 2 ms, longest %.1f ms" % ((last - first) / 44100, gaps, longest / 44.1))
if at: print("  at " + ", ".join(at[:12]))
PY
}

for bytes in ${BUFS:-5120 10240}; do
  filter="BM_DevicePlayback/bytes:$bytes/stall:1"
  parec -d ctest.monitor --format=s16le --rate=44100 --channels=2 --raw --latency-msec=20 >"$dir/rec.raw" &
  rec=$!
  sleep 0.3
  CORVANE_DEVICE_RUN=1 SDL_AUDIODRIVER=pulseaudio "$bench" --benchmark_filter="$filter" 2>/dev/null |
    grep -E 'BM_|underruns' || true
  sleep 0.5
  kill "$rec"; wait "$rec" 2>/dev/null || true; rec=""
  gaps "$dir/rec.raw"
done
[ -n "${BUFS:-}" ] && exit 0
CORVANE_DEVICE_RUN=1 SDL_AUDIODRIVER=pulseaudio "$bench" --benchmark_filter=BM_DeviceUnderruns60s 2>/dev/null |
  grep -E 'BM_|underruns' || true
