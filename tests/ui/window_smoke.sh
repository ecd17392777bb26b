#!/usr/bin/env bash
# The real program under Xvfb: its window's client area and caption, and a
# close (SIGTERM, as the session manager sends) that writes a 37-line TP.inf
# with the umask's mode; a second run keeps that file's own mode, and a third,
# with TP.inf a link to a FIFO, leaves the FIFO and says on standard error why
# the settings were not saved.
set -eu
corvane=$1
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null || true; kill $app 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$corvane" "$work/corvane"
. "$(dirname "$0")/../support/session.sh"
start_xvfb "$work"
# No session bus: a player running on the desktop must not take this one's place.
export SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb HOME=$work XDG_CONFIG_HOME=$work/config
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus
umask 077
"$work/corvane" >"$work/app.log" 2>&1 & app=$!
id=$(window_of --name "Corvane Pro")
[ -n "$id" ] || { echo "no window"; cat "$work/app.log"; exit 1; }
sleep 0.5
geometry=$(xwininfo -id "$id" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
caption=$(xprop -id "$id" WM_NAME | sed 's/^WM_NAME(STRING) = //; s/^WM_NAME(UTF8_STRING) = //')
echo "client $geometry caption $caption"
[ "$geometry" = "601x233" ] || { echo "wrong client size $geometry"; exit 1; }
[ "$caption" = '" Halvorin   Corvane Pro"' ] || { echo "wrong caption $caption"; exit 1; }
kill -TERM $app
for i in $(seq 100); do kill -0 $app 2>/dev/null || break; sleep 0.1; done
if kill -0 $app 2>/dev/null; then echo "did not close"; exit 1; fi
wait $app || { echo "exit status $?"; cat "$work/app.log"; exit 1; }
[ -f "$work/TP.inf" ] || { echo "no TP.inf"; exit 1; }
lines=$(tr -cd '\n' < "$work/TP.inf" | wc -c)
[ "$lines" -eq 37 ] || { echo "TP.inf has $lines lines"; exit 1; }
echo "TP.inf: 37 lines"
mode=$(stat -c %a "$work/TP.inf")
[ "$mode" = 600 ] || { echo "a new TP.inf under umask 077 is $mode"; exit 1; }

# Starts the player, waits for its window, and closes it as the session would.
run_and_close() {
  "$work/corvane" >"$work/app.log" 2>&1 & app=$!
  window_of --name "Corvane Pro" >/dev/null
  sleep 0.3
  kill -TERM $app
  for i in $(seq 100); do kill -0 $app 2>/dev/null || break; sleep 0.1; done
  if kill -0 $app 2>/dev/null; then echo "did not close"; exit 1; fi
  wait $app || { echo "exit status $?"; cat "$work/app.log"; exit 1; }
}
umask 022
chmod 640 "$work/TP.inf"
run_and_close
mode=$(stat -c %a "$work/TP.inf")
[ "$mode" = 640 ] || { echo "a 0640 TP.inf came out $mode"; exit 1; }
echo "TP.inf: new 600 under umask 077, 640 kept"

rm "$work/TP.inf"
mkfifo "$work/fifo"
ln -s "$work/fifo" "$work/TP.inf"
run_and_close
[ -p "$work/fifo" ] && [ -L "$work/TP.inf" ] || { echo "the link or the FIFO was replaced"; exit 1; }
said="corvane: The settings could not be saved to $work/TP.inf: a link to a FIFO."
grep -qxF "$said" "$work/app.log" || { echo "no word of the failed save:"; cat "$work/app.log"; exit 1; }
echo "TP.inf a link to a FIFO: refused, and said"
