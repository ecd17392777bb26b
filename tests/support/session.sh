# shellcheck shell=bash
# A private desktop for the scripts that run the real program: an X server and
# a PulseAudio null sink of their own, so runs side by side never meet.
# Sourced (". tests/support/session.sh"); each function says what it sets.

# start_xvfb DIR [SIZE]: an Xvfb of our own; sets xvfb (its pid) and exports DISPLAY.
# The server picks a free display itself and says which once it takes
# connections: two runs side by side never race for one number.
start_xvfb() {
  local dir=$1 size=${2:-1280x800}
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 300); do [ -s "$dir/display" ] && break; sleep 0.1; done
  [ -s "$dir/display" ] || { echo "Xvfb did not start"; cat "$dir/xvfb.log"; exit 1; }
  DISPLAY=:$(head -1 "$dir/display")
  export DISPLAY
}

# start_pulse DIR SINK: a PulseAudio of our own (its files in DIR/pulse) whose null
# sink SINK is the default and can be recorded from SINK.monitor; exports
# PULSE_RUNTIME_PATH and PULSE_SERVER. Also starts one again after a kill: the
# stale pid file goes, and a server that did not come up is tried twice more.
start_pulse() {
  local dir=$1 sink=$2
  export PULSE_RUNTIME_PATH=$dir/pulse PULSE_SERVER=unix:$dir/pulse/native
  mkdir -p "$PULSE_RUNTIME_PATH"
  for _ in 1 2 3; do
    rm -f "$PULSE_RUNTIME_PATH/pid"
    pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit -n --load="module-null-sink sink_name=$sink" \
      --load="module-native-protocol-unix socket=$dir/pulse/native" --log-target=file:"$dir/pulse.log" \
      >/dev/null 2>&1 || true
    for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break 2; sleep 0.1; done
  done
  pactl info >/dev/null 2>&1 || { echo "PulseAudio did not start"; cat "$dir/pulse.log"; exit 1; }
  pactl set-default-sink "$sink"
}

# stop_pulse DIR: ends the server start_pulse DIR started, if any.
stop_pulse() { PULSE_RUNTIME_PATH=$1/pulse pulseaudio --kill >/dev/null 2>&1 || true; }

# window_of SEARCH...: prints the first window xdotool finds by SEARCH (--pid PID,
# --name NAME), once there is one; nothing after 10 s.
window_of() {
  local win=""
  for _ in $(seq 100); do
    win=$(xdotool search "$@" 2>/dev/null | head -1 || true)
    [ -n "$win" ] && break
    sleep 0.1
  done
  echo "$win"
}
