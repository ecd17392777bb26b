#!/usr/bin/env bash
# The live runs through a private PipeWire with pipewire-pulse, as most
# Debian 12 and Ubuntu desktops play: an X server and a PipeWire of this
# run's own (its null sink recorded), on a session bus of its own. Runs the
# overlap against corvane-mix's render (TRIES each), Play and the other
# commands to sound (TRIES each, REST s from rest), the server trouble run
# (pipewire-pulse killed and started again, CYCLES times), then the whole
# PipeWire (all three parts) killed and started again mid-song CYCLES times.
#   bench/pipewire_runs.sh BUILD_DIR [TRIES] [REST] [CYCLES]
# PARTS="overlap latency trouble restart" (the default) chooses the runs.
set -eu
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then exec dbus-run-session -- "$0" "$@"; fi
build=$(realpath "${1:?usage: $0 BUILD_DIR [TRIES] [REST] [CYCLES]}")
tries=${2:-3}
rest=${3:-10}
cycles=${4:-5}
here=$(dirname "$0")
. "$here/session.sh"
desk=$(mktemp -d)
xvfb=""
trap 'stop_pipewire "$desk"; [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; wait 2>/dev/null; rm -rf "$desk"' EXIT
start_xvfb "$desk"
start_pipewire "$desk" corvane_test
export CORVANE_DESKTOP=$desk CORVANE_SERVER=pipewire SINK=corvane_test
echo "server: $(pactl info | grep 'Server Name')"

parts=${PARTS:-overlap latency trouble restart}
part() { case " $parts " in *" $1 "*) return 0 ;; *) return 1 ;; esac; }
if part overlap; then
  echo "== overlap"
  "$here/overlap_live.sh" "$build" "$tries"
fi
if part latency; then
  echo "== command to sound"
  "$here/play_latency.sh" "$build" "$tries" "$rest"
fi
if part trouble; then
  echo "== pipewire-pulse killed and started again"
  "$here/server_trouble.sh" "$build" "$cycles"
fi
part restart || exit 0

echo "== the whole PipeWire killed and started again mid-song"
bench_work "$build" 900
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; stop_pipewire "$desk"
  kill "$xvfb" 2>/dev/null; wait 2>/dev/null; rm -rf "$desk"' EXIT
start_window "$work/tone.wav"
sleep 2
xdotool key --window "$win" space
sleep 2
for c in $(seq "$cycles"); do
  for part in pipewire-pulse wireplumber pipewire; do kill -KILL "$(cat "$desk/$part.pid")" 2>/dev/null || true; done
  sleep 1
  start_pipewire "$desk" corvane_test
  t0=$(date +%s.%N)
  # The first sound at the new sink, from its start.
  timeout 4 parec -d corvane_test.monitor --format=s16le --rate=44100 --channels=2 --raw --latency-msec=20 \
    >"$work/rec.raw" 2>/dev/null || true
  python3 - "$work/rec.raw" "$c" "$t0" <<'PY'
import array, sys
a = array.array('h'); d = open(sys.argv[1], 'rb').read(); a.frombytes(d[:len(d) // 4 * 4])
first = next((i / 2 / 44100.0 for i in range(0, len(a), 2) if abs(a[i]) > 1000), None)
heard = sum(1 for i in range(0, len(a), 2) if abs(a[i]) > 1000) / 44100.0
print("restart %s: first sound %s s after the server was back; %.2f s of sound in %.2f s" %
      (sys.argv[2], "none" if first is None else "%.2f" % first, heard, len(a) / 2 / 44100.0))
PY
done
kill -TERM "$pid"
wait "$pid" || true
grep "corvane:" "$work/corvane.log" | sort | uniq -c
