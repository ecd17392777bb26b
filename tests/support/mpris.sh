# shellcheck shell=bash
# What the scripts that drive the real program over its bus share. Sourced
# (". tests/support/mpris.sh") once $work exists.

# tone_songs SECS NAME:HZ...: $work/NAME.wav, a sine of HZ lasting SECS, for each.
tone_songs() {
  local secs=$1 t
  shift
  for t in "$@"; do sox -n -r 44100 -c 2 "$work/${t%%:*}.wav" synth "$secs" sine "${t##*:}" vol 0.3; done
}

# The player on the session bus: call METHOD ARGS... in dbus-send's form (its
# reply awaited up to $reply_timeout ms when set), get PROPERTY of the Player,
# its status and the title of the song it has now.
dest=org.mpris.MediaPlayer2.corvane
call() {
  dbus-send --session --print-reply ${reply_timeout:+--reply-timeout=$reply_timeout} --dest=$dest \
    /org/mpris/MediaPlayer2 "$@"
}
get() { call org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2.Player "string:$1"; }
status() { get PlaybackStatus | sed -n 's/.*string "\(.*\)"/\1/p'; }
title() { get Metadata | grep -A1 '"xesam:title"' | tail -1 | sed -n 's/.*variant *string "\(.*\)"/\1/p'; }
