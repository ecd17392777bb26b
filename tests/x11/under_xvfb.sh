#!/usr/bin/env bash
# Runs a command on an X server of its own (Xvfb, 24-bit, no window manager).
set -eu
work=$(mktemp -d)
xvfb=""
trap '[ -z "$xvfb" ] || kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
. "$(dirname "$0")/../support/session.sh"
start_xvfb "$work" 1024x768
QT_QPA_PLATFORM=xcb "$@"
