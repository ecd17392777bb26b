#!/bin/sh
# kill -9 at random moments while TP.inf and an M3L are saved, over and over:
# after every kill the file must be one of the two contents, whole.
#   kill_during_save.sh SAVE_LOOP [KILLS]     (SAVE_LOOP: build/tests/save_loop)
set -eu
loop=$1
kills=${2:-200}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$loop" reference "$dir"
fail=0
for mode in settings playlist; do
    case $mode in
    settings) file=TP.inf ref=settings ;;
    playlist) file=list.m3l ref=list ;;
    esac
    work="$dir/$mode"
    mkdir "$work"
    old=0 new=0 bad=0 stale=0
    i=0
    while [ "$i" -lt "$kills" ]; do
        "$loop" "$mode" "$work" &
        pid=$!
        # 0 to 40 ms: start-up, the first save, or any later one.
        sleep "0.0$(awk -v s="$i$$" 'BEGIN { srand(s); printf "%02d", int(rand() * 40) }')"
        kill -9 "$pid"
        wait "$pid" 2>/dev/null || true
        i=$((i + 1))
        [ -e "$work/$file" ] || continue
        if cmp -s "$work/$file" "$dir/${ref}0.ref"; then
            old=$((old + 1))
        elif cmp -s "$work/$file" "$dir/${ref}1.ref"; then
            new=$((new + 1))
        else
            echo "kill $i: $file is neither content ($(wc -c <"$work/$file") bytes)" >&2
            bad=$((bad + 1))
            fail=1
        fi
        left=$(find "$work" -name "$file.tmp-*" | wc -l)
        [ "$left" -le 1 ] || { echo "kill $i: $left temporary files: the earlier ones were not cleared" >&2; fail=1; }
        stale=$((stale + left))
    done
    # The next start (TP.inf) or save (M3L) clears what the killed saves left.
    "$loop" "$mode" "$work" 1
    left=$(find "$work" -name "$file.tmp-*" | wc -l)
    [ "$left" -eq 0 ] || { echo "$mode: $left temporary files left after a clean start" >&2; fail=1; }
    echo "$mode: $kills kills: $file $old times the one content, $new times the other, $bad times short or mixed; a temporary file left after $stale kills, cleared by the next start"
done
exit $fail
