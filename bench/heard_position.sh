#!/usr/bin/env bash
# MPRIS Position against the sound at the sink: a song of clicks, one a second,
# is played while the sink is recorded and Position is asked for about every
# 50 ms; each answer is compared with the song time being heard when it was
# given (read off the clicks in the recording). Both buffer settings. Run it
# inside a desktop whose sink can be recorded (DISPLAY, PULSE_SERVER; the
# session bus: dbus-run-session bench/heard_position.sh BUILD).
#   bench/heard_position.sh BUILD_DIR [SECS]
set -eu
build=${1:?usage: $0 BUILD_DIR [SECS]}
secs=${2:-10}
sink=${SINK:-$(pactl get-default-sink)}
. "$(dirname "$0")/session.sh"
bench_work "$build" 1
# A 2 kHz click of 5 ms at every whole second but the first.
sox -q -n -r 44100 -c 2 -b 16 "$work/click.wav" synth 0.005 sine 2000 vol 0.7 pad 0 0.995
sox -q -n -r 44100 -c 2 -b 16 "$work/gap.wav" trim 0 1
sox -q "$work/gap.wav" $(for _ in $(seq $((secs + 5))); do echo "$work/click.wav"; done) "$work/clicks.wav"

"$work/corvane" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 50); do [ -f "$work/TP.inf" ] && break; sleep 0.1; done
sleep 1
kill -TERM "$pid"; wait "$pid" || true
[ -f "$work/TP.inf" ] || { echo "no TP.inf written" >&2; exit 1; }

for mode in 0 1; do
  sed -i -e "36s/.*/$mode/" "$work/TP.inf"
  start_window "$work/clicks.wav"
  sleep 1.5
  python3 - "$sink.monitor" "$win" "$secs" <<'PY' | sed "s/^/Buf$((mode + 1)): /"
import subprocess, sys, threading, time, array
source, win, secs = sys.argv[1], sys.argv[2], float(sys.argv[3])
rec = subprocess.Popen(["parec", "-d", source, "--format=s16le", "--rate=44100", "--channels=2", "--raw",
                        "--latency-msec=5"], stdout=subprocess.PIPE)
data, stamps, done = bytearray(), [], False
def reader():
    while not done:
        b = rec.stdout.read1(4096)
        if not b:
            break
        data.extend(b)
        stamps.append((time.monotonic(), len(data) // 4))
threading.Thread(target=reader, daemon=True).start()
time.sleep(0.5)
subprocess.run(["xdotool", "key", "--window", win, "space"])
asked = []
until = time.monotonic() + secs
while time.monotonic() < until:
    t0 = time.monotonic()
    out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.corvane",
                          "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Get",
                          "string:org.mpris.MediaPlayer2.Player", "string:Position"],
                         capture_output=True, text=True).stdout
    t1 = time.monotonic()
    if "int64" in out:
        asked.append(((t0 + t1) / 2, int(out.split("int64")[1].split()[0]) / 1000.0, (t1 - t0) * 1000))
    time.sleep(0.05)
done = True
rec.kill()
# Wall time of recorded frame n, from the reads (each read's last frame arrived by then; the earliest fits best).
def wall(n):
    best = None
    for t, count in stamps:
        guess = t - (count - n) / 44100.0
        best = guess if best is None else min(best, guess)
    return best
a = array.array('h'); a.frombytes(bytes(data[:len(data) // 4 * 4]))
left = a[0::2]
clicks, n = [], 0
while n < len(left):
    if abs(left[n]) > 3000:
        clicks.append(n)
        n += 22050
    else:
        n += 1
if len(clicks) < 3:
    print("too few clicks heard:", len(clicks))
    sys.exit(0)
# Click k (k = 1, 2, ...) starts at song time k s; the first one heard is the
# first whole second after the start.
walls = [wall(c) for c in clicks]
errs = []
for t, pos, took in asked:
    if took > 30 or t < walls[0] or t > walls[-1]:
        continue  # a slow answer is not timed to the ms; outside the clicks no song time is known
    k = max(i for i, w in enumerate(walls) if w <= t)
    heard = (k + 1) * 1000.0 + (t - walls[k]) * 1000.0
    errs.append(pos - heard)
errs.sort()
if errs:
    print("Position - heard: median %+.1f ms, min %+.1f, max %+.1f, %d answers" %
          (errs[len(errs) // 2], errs[0], errs[-1], len(errs)))
else:
    print("no timed answers")
PY
  kill -TERM "$pid"; wait "$pid" || true
done
