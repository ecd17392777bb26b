#!/usr/bin/env bash
# A burst at the real program on a desktop (run under dbus-run-session): CALLS
# random MPRIS transport calls sent without waiting for each reply, with KEYS
# key presses (Space, N, Left, Right) typed into the window at the same time.
# The window answers every call within 100 ms of its turn; afterwards the
# sound is what the last command asked for (Play: sound at the sink, the
# position moving; Stop: silence), the memory has not grown, and SIGTERM ends
# the player with TP.inf written.
#   mpris_flood.sh CORVANE MPRIS_FLOOD [CALLS] [KEYS] [SEED] [KIND]   (KIND: only that call)
# With CORVANE_DESKTOP set (desktop-session start), its X server and sound
# server are used; otherwise the script starts its own.
set -eu
corvane=$(realpath "$1") flood=$(realpath "$2") calls=${3:-100000} keys=${4:-10000} seed=${5:-18} kind=${6:-}
work=$(mktemp -d)
pids=""
cleanup() {
  # A player that stopped answering takes no SIGTERM either.
  for p in $pids; do kill -KILL "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -z "${pulse:-}" ] || stop_pulse "$work"
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" TERM INT
cp "$corvane" "$work/corvane"
. "$(dirname "$0")/../support/mpris.sh"
tone_songs 20 A:440 B:660 C:880

. "$(dirname "$0")/../support/session.sh"
if [ -z "${CORVANE_DESKTOP:-}" ]; then
  start_xvfb "$work"
  pids="$pids $xvfb"
  pulse=1
  start_pulse "$work" flood_sink
  sink=flood_sink
else
  sink=corvane_test
fi
export SDL_AUDIODRIVER=pulseaudio QT_QPA_PLATFORM=xcb HOME=$work XDG_CONFIG_HOME=$work/config

reply_timeout=5000
position() { get Position | sed -n 's/.*int64 \([0-9-]*\).*/\1/p'; }
rss() { awk '/VmRSS/{print $2}' "/proc/$app/status"; }
fail() {
  echo "$1"
  # What the sound server and the bus say, a second on: stuck, or only late.
  echo "the sound server's streams:"; pactl list sink-inputs 2>&1 | grep -E "Sink Input|Corked|application.name" || true
  sleep 1
  echo "a second later: $(status 2>&1), position $(position 2>&1)"
  tail -20 "$work/app.log"
  exit 1
}
# The loudest sample at the sink over SECS seconds.
peak() {
  timeout "$1" parec -d "$sink.monitor" --format=s16le --rate=44100 --channels=2 --raw >"$work/rec.raw" || true
  od -An -v -t d2 -w2 "$work/rec.raw" | awk 'BEGIN{m=0} {v=$1<0?-$1:$1; if(v>m)m=v} END{print m+0}'
}

cd "$work"
./corvane A.wav B.wav C.wav >"$work/app.log" 2>&1 & app=$!
pids="$pids $app"
for i in $(seq 100); do call org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 && break; sleep 0.1; done
id=$(window_of --name "Corvane Pro")
[ -n "$id" ] || fail "no window"
call org.mpris.MediaPlayer2.Player.Play >/dev/null
[ "$(status)" = Playing ] || fail "Play did not play"
sleep 1
before=$(rss)

# The key presses go to the focused window, through the X server as a keyboard's would.
xdotool windowfocus --sync "$id" 2>/dev/null || true
typer=""
if [ "$keys" -gt 0 ]; then
  keylist=$(awk -v n="$keys" -v s="$seed" 'BEGIN{srand(s); split("space n Left Right", k, " "); for(i=0;i<n;i++) printf "%s ", k[int(rand()*4)+1]}')
  # shellcheck disable=SC2086
  xdotool key --delay 1 $keylist & typer=$!
  pids="$pids $typer"
fi
start=$(date +%s%N)
# Answer times are held to 100 ms unless the machine has more runnable threads than cores to give
# (as the real-time tests' skip helper judges): then a call only has to be answered.
limit=${FLOOD_LIMIT_MS:-100}
if awk -v n="$(nproc)" '{exit !($1 > 1.5 * n)}' /proc/loadavg; then limit=0; echo "load $(cut -d' ' -f1 /proc/loadavg): answer times not held"; fi
# The load average lags: a machine that became busy during the burst (above a runnable thread a core at
# its end, as the skip helper's busy take) holds no call late that was answered, as a busy take is not judged.
if ! "$flood" "$calls" "$seed" 1000 $limit $kind >"$work/flood.log" 2>&1; then
  cat "$work/flood.log"
  if grep -q ', 0 failed;' "$work/flood.log" && awk -v n="$(nproc)" '{exit !($1 > n)}' /proc/loadavg; then
    echo "load $(cut -d' ' -f1 /proc/loadavg) after the burst: its answer times not held"
  else
    fail "the window did not answer every call in time"
  fi
fi
[ -z "$typer" ] || wait $typer || true
took=$(( ($(date +%s%N) - start) / 1000000 ))
kill -0 $app 2>/dev/null || fail "the player ended during the burst"
after=$(rss)
# What a burst leaves waiting is merged, never kept call by call.
# A sanitised build holds freed memory back (ASan's quarantine): FLOOD_RSS_KIB=0 there.
rss_limit=${FLOOD_RSS_KIB:-32768}
[ "$rss_limit" -eq 0 ] || [ $((after - before)) -lt "$rss_limit" ] || fail "RSS grew from $before to $after KiB"

# As the last command leaves it: Play sounds and moves on, Stop is silent. (Stopped first, Play starts
# the selected song from its start: the burst may have left the last one about to end.)
call org.mpris.MediaPlayer2.Player.Stop >/dev/null
call org.mpris.MediaPlayer2.Player.Play >/dev/null
[ "$(status)" = Playing ] || fail "after the burst, Play: $(status)"
sleep 0.5
p1=$(position); loud=$(peak 1); p2=$(position)
[ "$loud" -gt 3000 ] || fail "after the burst, Play: the sink's peak is $loud ($(stat -c %s "$work/rec.raw") bytes recorded; position $p1 -> $p2 us)"
[ "$p2" -gt "$p1" ] || fail "after the burst, Play: the position stays at $p1"
call org.mpris.MediaPlayer2.Player.Stop >/dev/null
[ "$(status)" = Stopped ] || fail "after the burst, Stop: $(status)"
sleep 0.5
quiet=$(peak 1)
[ "$quiet" -eq 0 ] || fail "after the burst, Stop: the sink's peak is $quiet"

# SIGTERM ends it, with the settings written.
rm -f "$work/TP.inf"
kill -TERM $app
for i in $(seq 100); do kill -0 $app 2>/dev/null || break; sleep 0.1; done
kill -0 $app 2>/dev/null && fail "SIGTERM did not end the player"
wait $app || fail "exit status $? after SIGTERM"
[ -f "$work/TP.inf" ] || fail "no TP.inf after SIGTERM"
lines=$(tr -cd '\n' <"$work/TP.inf" | wc -c)
[ "$lines" -eq 37 ] || fail "TP.inf has $lines lines"
echo "flood: $(cat "$work/flood.log"); $keys keys; burst $took ms; RSS $before -> $after KiB;" \
  "after it Play peak $loud, Stop peak $quiet; SIGTERM: TP.inf written"
