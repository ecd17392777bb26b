#!/usr/bin/env bash
# Names from tags as a real client sees them (run under dbus-run-session):
# playerctl reads title, artist and album from the songs' tags, the file name
# where a song has none, and an artUrl that opens as the song's cover, written
# to the cache folder; a song whose tags are broken still plays.
set -eu
corvane=$(realpath "$1")
work=$(mktemp -d)
trap 'kill $app 2>/dev/null || true; rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=offscreen HOME=$work XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
cd "$work"
sox -n -r 44100 -c 2 -b 16 tone.wav synth 4 sine 440 vol 0.3
# An 8 x 8 PNG.
printf '\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x08\x00\x00\x00\x08\x08\x02\x00\x00\x00\x4b\x6d\x29\xdc\x00\x00\x00\x12\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x80\x17\x32\x0c\x79\x02\x00\xc3\x5d\x3f\xc1\x6a\x23\xc8\xa0\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82' >cover.png
lame --quiet --tt 'Sky Song' --ta 'Ana Lua' --tl 'First Light' --ti cover.png tone.wav tagged.mp3
flac -s -f -T 'TITLE=Río Lento' -T ARTIST=Bruma -T 'ALBUM=Mar Alto' tone.wav -o comments.flac
lame --quiet tone.wav plain.mp3
# A tag whose first frame claims more bytes than the tag holds, before whole sound.
{ printf 'ID3\003\000\000\000\000\000\050TIT2\177\377\377\377\000\000\003Lie'; head -c 27 /dev/zero; cat plain.mp3; } >broken.mp3
cp tone.wav "no tags.wav"

ctl() { playerctl -p corvane "$@" 2>/dev/null || true; }
expect() { [ "$2" = "$3" ] || { echo "$1: got '$2', expected '$3'"; ctl metadata; cat app.log; exit 1; }; }
# The tags are read in the background: wait until they are in.
until_named() { for i in $(seq 100); do [ "$(ctl metadata xesam:title)" = "$1" ] && return; sleep 0.1; done; }

"$corvane" tagged.mp3 comments.flac broken.mp3 "no tags.wav" >app.log 2>&1 & app=$!
until_named 'Sky Song'
expect title "$(ctl metadata xesam:title)" 'Sky Song'
expect artist "$(ctl metadata xesam:artist)" 'Ana Lua'
expect album "$(ctl metadata xesam:album)" 'First Light'
art=$(ctl metadata mpris:artUrl)
case "$art" in file://$work/cache/corvane/cover-*.png) ;; *) echo "artUrl $art is not in the cache"; exit 1 ;; esac
cmp -s "${art#file://}" cover.png || { echo "the artUrl does not open as the cover"; exit 1; }
expect "the cover's type" "$(file -b --mime-type "${art#file://}")" image/png
[ -z "$(find cache -name '*.??????' -o -name '*.tmp')" ] || { echo "a temporary file is left in the cache"; exit 1; }

ctl play
ctl next
until_named 'Río Lento'
expect "FLAC title" "$(ctl metadata xesam:title)" 'Río Lento'
expect "FLAC artist" "$(ctl metadata xesam:artist)" Bruma
expect "FLAC album" "$(ctl metadata xesam:album)" 'Mar Alto'
expect "no cover, no artUrl" "$(ctl metadata mpris:artUrl)" ''

sleep 4.5  # past the change-over
ctl next
until_named broken
expect "broken tags: the file name" "$(ctl metadata xesam:title)" broken
expect "broken tags: it plays" "$(ctl status)" Playing
sleep 4.5
ctl next
until_named 'no tags'
expect "no tags: the file name" "$(ctl metadata xesam:title)" 'no tags'
expect "no tags: no artist" "$(ctl metadata xesam:artist)" ''
kill -0 $app
