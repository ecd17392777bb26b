#!/bin/sh
# The window closed by SIGTERM (which saves TP.inf) and then killed -9 at a
# random moment of its shutdown, over and over: TP.inf must be the old file or
# the new one, whole. Needs a display (desktop-session) for the window.
#   kill_during_shutdown.sh CORVANE [KILLS]
set -eu
bin=$1
kills=${2:-200}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$bin" "$dir/corvane"
# The old file: valid, but not as the player writes it (LF line ends), so every
# byte of a new one differs in place.
old=""
for v in 3 -2 1 0 0 0 0 0 0 0 0 0 0 0 4 20000 0 0 0 0 0 0 0 0 0 0 0 0 1 1 1 1 1 1 1000 0; do old="$old $v\n"; done
old="$old/music/old folder\n"
# The new file: what a clean shutdown writes after reading the old one.
printf "$old" >"$dir/TP.inf"
(cd "$dir" && ./corvane >/dev/null 2>&1 &
    echo $! >"$dir/pid")
sleep 1.5
kill -TERM "$(cat "$dir/pid")"
while kill -0 "$(cat "$dir/pid")" 2>/dev/null; do sleep 0.05; done
cp "$dir/TP.inf" "$dir/new.ref"
printf "$old" >"$dir/old.ref"
cmp -s "$dir/new.ref" "$dir/old.ref" && { echo "the new file is the old one: nothing to tell apart" >&2; exit 1; }
seen_old=0 seen_new=0 bad=0 i=0
while [ "$i" -lt "$kills" ]; do
    cp "$dir/old.ref" "$dir/TP.inf"
    (cd "$dir" && ./corvane >/dev/null 2>&1 &
        echo $! >"$dir/pid")
    pid=$(cat "$dir/pid")
    sleep 0.8
    kill -TERM "$pid" 2>/dev/null || true
    sleep "0.$(awk -v s="$i$$" 'BEGIN { srand(s); printf "%03d", int(rand() * 250) }')"
    kill -9 "$pid" 2>/dev/null || true
    while kill -0 "$pid" 2>/dev/null; do sleep 0.01; done
    i=$((i + 1))
    if cmp -s "$dir/TP.inf" "$dir/old.ref"; then
        seen_old=$((seen_old + 1))
    elif cmp -s "$dir/TP.inf" "$dir/new.ref"; then
        seen_new=$((seen_new + 1))
    else
        echo "kill $i: TP.inf is neither ($(wc -c <"$dir/TP.inf") bytes)" >&2
        bad=$((bad + 1))
    fi
done
echo "shutdown: $kills kills: TP.inf old $seen_old times, new $seen_new times, short or mixed $bad times"
[ "$bad" -eq 0 ]
