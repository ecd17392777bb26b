#!/usr/bin/env bash
# Runs a command on an X server of its own (Xvfb, 24-bit, no window manager);
# with --composite first, under a compositing manager (xcompmgr -c), which
# redirects every window to a pixmap of its own and draws the screen from them;
# with --xwayland first, on XWayland under a headless Wayland compositor (weston).
set -eu
mode=${1:-}
case $mode in --composite | --xwayland) shift ;; *) mode="" ;; esac
work=$(mktemp -d)
xvfb=""
helper=""
trap '[ -z "$helper" ] || kill $helper 2>/dev/null || true; [ -z "$xvfb" ] || kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
. "$(dirname "$0")/../support/session.sh"
if [ "$mode" = --xwayland ]; then
  export XDG_RUNTIME_DIR=$work/run
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  weston --backend=headless-backend.so --xwayland --socket=wayland-test --idle-time=0 >"$work/weston.log" 2>&1 &
  helper=$!
  for _ in $(seq 100); do grep -q "xserver listening on display" "$work/weston.log" && break; sleep 0.1; done
  DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log" | head -1)
  [ -n "$DISPLAY" ] || { echo "weston gave no X display"; cat "$work/weston.log"; exit 1; }
  export DISPLAY
  unset WAYLAND_DISPLAY
else
  start_xvfb "$work" 1024x768
fi
if [ "$mode" = --composite ]; then
  xcompmgr -c >"$work/xcompmgr.log" 2>&1 &
  helper=$!
  sleep 1  # it redirects the windows as it starts
  kill -0 $helper || { cat "$work/xcompmgr.log"; exit 1; }
fi
QT_QPA_PLATFORM=xcb "$@"
