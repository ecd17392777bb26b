#!/usr/bin/env bash
# One 200 s song at 8, 22.05, 44.1, 48 (MP3) and 96 kHz (WAV; MP3 has no 96 kHz)
# to 44.1 kHz: corvane-mix against ffmpeg's aresample and sox's rate on the same
# files, in turn, in the same run. Prints the median user+sys CPU seconds of
# each over RUNS runs (default 5) and each tool's time over corvane-mix's.
#   bench/rate_tools.sh BUILD_DIR [RUNS]
# Needs lame, sox and ffmpeg (scripts/install-bench-deps).
set -eu
build=${1:?usage: $0 BUILD_DIR [RUNS]}
runs=${2:-5}
mix="$build/corvane-mix"
[ -x "$mix" ] || { echo "no $mix" >&2; exit 2; }
for t in lame sox ffmpeg; do command -v $t >/dev/null || { echo "$t not installed" >&2; exit 2; }; done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT INT TERM

# Pink noise under a chord, gently moving: a full spectrum, as music has.
sox -q -n -r 44100 -c 2 -b 16 "$dir/song.wav" synth 200 pinknoise synth 200 sine mix 220-880 \
  synth 200 sine mix 330 tremolo 0.5 40 vol 0.3
lame --quiet --resample 8 -b 32 "$dir/song.wav" "$dir/8000.mp3"
lame --quiet --resample 22.05 -b 64 "$dir/song.wav" "$dir/22050.mp3"
lame --quiet -V2 "$dir/song.wav" "$dir/44100.mp3"
lame --quiet --resample 48 -V2 "$dir/song.wav" "$dir/48000.mp3"
sox -q "$dir/song.wav" -r 96000 "$dir/96000.wav" rate -v

# user+sys seconds of one run of "$@"
cpu() {
  local t
  t=$( { TIMEFORMAT='%U %S'; time "$@" >/dev/null 2>&1; } 2>&1 )
  awk -v a="${t% *}" -v b="${t#* }" 'BEGIN { printf "%.3f\n", a + b }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-12s %10s %10s %10s %12s %10s\n' input corvane ffmpeg sox ffmpeg/corv sox/corv
for f in 8000.mp3 22050.mp3 44100.mp3 48000.mp3 96000.wav; do
  in="$dir/$f"
  : >"$dir/a"; : >"$dir/b"; : >"$dir/c"
  for _ in $(seq "$runs"); do
    cpu "$mix" -o "$dir/out.wav" "$in" >>"$dir/a"
    cpu ffmpeg -v error -y -i "$in" -af aresample=44100 "$dir/ff.wav" >>"$dir/b"
    cpu sox -q "$in" -r 44100 "$dir/sox.wav" rate >>"$dir/c"
  done
  a=$(median <"$dir/a"); b=$(median <"$dir/b"); c=$(median <"$dir/c")
  awk -v f="$f" -v a="$a" -v b="$b" -v c="$c" \
    'BEGIN { printf "%-12s %10.3f %10.3f %10.3f %12.2f %10.2f\n", f, a, b, c, b / a, c / a }'
done
