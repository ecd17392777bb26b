#!/usr/bin/env bash
# Runs a command on an X server of its own (Xvfb, 24-bit, no window manager).
set -eu
work=$(mktemp -d)
xvfb=""
trap '[ -z "$xvfb" ] || kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
# The server picks a free display itself and says which once it takes
# connections: two runs side by side never race for one number.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 & xvfb=$!
for i in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
disp=:$(head -1 "$work/display")
DISPLAY=$disp QT_QPA_PLATFORM=xcb "$@"
