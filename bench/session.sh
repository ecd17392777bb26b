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

# The desktop's own sound server (desktop-session's, in $CORVANE_DESKTOP; or
# start_pipewire's, where CORVANE_SERVER=pipewire): server_pid prints its pid
# (the server the player talks to: pipewire-pulse); start_server starts it again after a kill.
server_pid() {
  if [ "${CORVANE_SERVER:-}" = pipewire ]; then
    cat "${CORVANE_DESKTOP:?}/pipewire-pulse.pid"
  else
    pgrep -f "pulseaudio.*${CORVANE_DESKTOP:?}/pulse/native" | head -1
  fi
}
start_server() {
  if [ "${CORVANE_SERVER:-}" = pipewire ]; then
    start_pipewire_part "${CORVANE_DESKTOP:?}" pipewire-pulse
  else
    start_pulse "${CORVANE_DESKTOP:?}" corvane_test >/dev/null
  fi
}

# start_pipewire DIR SINK: a PipeWire of our own (pipewire, wireplumber and
# pipewire-pulse, their runtime files in DIR/run) with a null sink SINK as the
# default, recorded from SINK.monitor; exports XDG_RUNTIME_DIR and PULSE_SERVER.
# Each part's pid is in DIR/PART.pid; stop_pipewire DIR ends them.
start_pipewire_part() {
  # Not a job of the calling shell, whose wait at exit would wait for it.
  (XDG_CONFIG_HOME=$1/config "$2" >>"$1/$2.log" 2>&1 & echo $! >"$1/$2.pid")
}
start_pipewire() {
  local dir=$1 sink=$2
  export XDG_RUNTIME_DIR=$dir/run PULSE_SERVER=unix:$dir/run/pulse/native
  mkdir -p "$XDG_RUNTIME_DIR" "$dir/config/pipewire/pipewire.conf.d"
  chmod 700 "$XDG_RUNTIME_DIR"
  # The sink is there as the server is, as a desktop's device is: a player
  # that finds the server again at once plays to it, not to a stand-in.
  cat >"$dir/config/pipewire/pipewire.conf.d/corvane-sink.conf" <<CONF
context.objects = [
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = "$sink" media.class = "Audio/Sink"
             audio.position = [ FL FR ] monitor.channel-volumes = true } }
]
CONF
  start_pipewire_part "$dir" pipewire
  sleep 0.5
  start_pipewire_part "$dir" wireplumber
  start_pipewire_part "$dir" pipewire-pulse
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl info >/dev/null 2>&1 || { echo "pipewire-pulse did not start"; cat "$dir"/*.log; exit 1; }
  for _ in $(seq 50); do pactl list short sinks | grep -q "$sink" && break; sleep 0.1; done
  pactl set-default-sink "$sink"
}
stop_pipewire() {
  local part
  for part in pipewire-pulse wireplumber pipewire; do
    [ -f "$1/$part.pid" ] && kill "$(cat "$1/$part.pid")" 2>/dev/null || true
  done
}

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
