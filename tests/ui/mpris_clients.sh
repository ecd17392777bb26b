#!/usr/bin/env bash
# The real program on a private session bus (run under dbus-run-session), seen
# by clients nobody here wrote: playerctl for Previous, Open and the
# transport, gdbus for the track list and the interfaces' annotations,
# dbus-monitor for the signals an edit and a seek send.
set -eu
corvane=$1
work=$(mktemp -d)
trap 'kill $app $mon 2>/dev/null || true; rm -rf "$work"' EXIT
app="" mon=""
. "$(dirname "$0")/../support/mpris.sh"
# Long enough that A cannot end and mix into B while a loaded machine waits out its first 3 s.
tone_songs 30 A:440 B:660 C:880
export SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=offscreen HOME=$work XDG_CONFIG_HOME=$work/config
obj=/org/mpris/MediaPlayer2
pc() { playerctl -p corvane "$@"; }
gcall() { gdbus call --session --dest $dest --object-path $obj --method "$@"; }
prop() { gcall org.freedesktop.DBus.Properties.Get "$1" "$2"; }
title() { pc metadata xesam:title; }
fail() { echo "$1"; cat "$work/app.log"; exit 1; }
expect() { [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"; }

"$corvane" "$work/A.wav" "$work/B.wav" >"$work/app.log" 2>&1 & app=$!
for i in $(seq 100); do pc status >/dev/null 2>&1 && break; sleep 0.1; done
dbus-monitor --session "type='signal',path='$obj'" >"$work/signals.log" 2>&1 & mon=$!
sleep 0.3

# What the interfaces say of themselves.
xml=$(gdbus introspect --session --xml --dest $dest --object-path $obj)
echo "$xml" | tr -d '\n' | grep -q '<property name="Position" type="x" access="read">  *<annotation name="org.freedesktop.DBus.Property.EmitsChangedSignal" value="false"/>' ||
  fail "Position is not marked as sending no change signals"
echo "$xml" | grep -q '<property name="Rate" type="d" access="readwrite"/>' || fail "Rate is not writable"
if echo "$xml" | grep -Eq 'LoopStatus|Shuffle'; then fail "LoopStatus or Shuffle still there"; fi
echo "$xml" | grep -q 'interface name="org.mpris.MediaPlayer2.TrackList"' || fail "no TrackList"
prop org.mpris.MediaPlayer2 HasTrackList | grep -q true || fail "HasTrackList is not true"
prop org.mpris.MediaPlayer2.TrackList CanEditTracks | grep -q false || fail "CanEditTracks is not false"

# Stopped, or early in the first song: nowhere to go back to.
if pc previous 2>/dev/null; then fail "Previous was taken while stopped"; fi
pc play
expect "Play" "$(title)" A
pc next
expect "Next" "$(title)" B
sleep 0.8
# In the first 3 s of B: the row before starts at once.
pc previous
expect "Previous early in a song" "$(title)" A
# Past 3 s, and once B has faded out (the output here is not bound to real time): A starts again
# from 0, and the desktop is told by Seeked.
for i in $(seq 200); do
  [ "$(prop org.mpris.MediaPlayer2.Player CanGoNext)" = "(<true>,)" ] &&
    [ "$(pc position | cut -d. -f1)" -ge 3 ] && break
  sleep 0.1
done
pc previous
at=$(pc position | cut -d. -f1)
[ "$at" -le 1 ] || fail "Previous late in a song left it at $at s"
expect "Previous late in a song" "$(title)" A

# Rate is the pitch slider: 1 + V/100 within -20..20.
gcall org.freedesktop.DBus.Properties.Set org.mpris.MediaPlayer2.Player Rate "<1.1>" >/dev/null
prop org.mpris.MediaPlayer2.Player Rate | grep -q '1.1' || fail "Rate not set: $(prop org.mpris.MediaPlayer2.Player Rate)"
gcall org.freedesktop.DBus.Properties.Set org.mpris.MediaPlayer2.Player Rate "<3.0>" >/dev/null
prop org.mpris.MediaPlayer2.Player Rate | grep -q '1.2' || fail "Rate beyond the range not held to it"
pc position 1
sleep 0.5

# The track list, in playlist order; an Open appends an entry and says so.
tracks=$(prop org.mpris.MediaPlayer2.TrackList Tracks)
echo "Tracks: $tracks"
[ "$(echo "$tracks" | grep -o "'/org/corvane/track/[0-9]*'" | wc -l)" = 2 ] || fail "not two tracks: $tracks"
second=$(echo "$tracks" | grep -o "'/org/corvane/track/[0-9]*'" | sed -n 2p | tr -d "'")
gcall org.mpris.MediaPlayer2.TrackList.GetTracksMetadata "[objectpath '$second']" | grep -q "'xesam:title': <'B'>" ||
  fail "GetTracksMetadata did not give B"
pc open "file://$work/C.wav"
sleep 0.3
tracks=$(prop org.mpris.MediaPlayer2.TrackList Tracks)
third=$(echo "$tracks" | grep -o "'/org/corvane/track/[0-9]*'" | sed -n 3p | tr -d "'")
[ -n "$third" ] || fail "Open added no track: $tracks"
# GoTo starts that entry as Next would.
gcall org.mpris.MediaPlayer2.TrackList.GoTo "$third" >/dev/null
expect "GoTo" "$(title)" C

pc stop
sleep 0.3
kill $mon; wait $mon 2>/dev/null || true; mon=""

signals=$(tr -d '\n' <"$work/signals.log")
echo "$signals" | grep -q 'member=TrackAdded *array \[.*"xesam:title" *variant *string "C".*object path "/org/corvane/track/[0-9]*"' ||
  fail "no TrackAdded for C: $(cat "$work/signals.log")"
echo "$signals" | grep -q 'string "org.mpris.MediaPlayer2.TrackList" *array \[ *\] *array \[ *string "Tracks" *\]' ||
  fail "Tracks not announced as invalidated"
[ "$(grep -c 'member=Seeked' "$work/signals.log")" -ge 2 ] || fail "no Seeked for Previous's restart and the seek"
if grep -A30 'member=PropertiesChanged' "$work/signals.log" | grep -q '"Position"'; then fail "Position announced"; fi

pc stop
kill $app; wait $app 2>/dev/null || true; app=""
echo "MPRIS clients: ok"
