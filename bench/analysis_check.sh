#!/usr/bin/env bash
# The song analysis on real music against ffmpeg's EBU R128 meter: integrated
# loudness (goal: within 0.1 LU) and true peak, and the analysis' cost per
# minute of music. The music is Debian's game-music packages: asc-music's
# MP3s as shipped, fb-music-high's tracker module rendered to WAV by ffmpeg,
# and each again through lame. ffmpeg's loudness is read from its per-frame
# metadata (three decimals; its summary rounds to 0.1 LU).
#   bench/analysis_check.sh [BUILD_DIR]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
tool=$build/bench/analyse_files
[ -x "$tool" ] || { echo "build $tool first (CORVANE_BENCH=ON)" >&2; exit 2; }
command -v ffmpeg >/dev/null || { echo "ffmpeg not installed" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
files=()
while IFS= read -r f; do files+=("$f"); done < <(dpkg -L asc-music 2>/dev/null | grep -E '\.(ogg|mp3|wav|flac)$' || true)
while IFS= read -r f; do
  out=$tmp/$(basename "${f%.*}").wav
  ffmpeg -nostdin -loglevel error -i "$f" "$out" && files+=("$out")
done < <(dpkg -L fb-music-high 2>/dev/null | grep -E '\.(xm|mod|it|s3m)$' || true)
[ ${#files[@]} -gt 0 ] || { echo "no music: apt-get install fb-music-high asc-music" >&2; exit 2; }
# Each also through lame, as a user's rips are.
for f in "${files[@]}"; do
  out=$tmp/$(basename "${f%.*}").lame.mp3
  ffmpeg -nostdin -loglevel error -i "$f" -f wav - | lame --quiet -V2 - "$out" && files+=("$out")
done
worst=0
total_s=0
total_ms=0
printf '%-44s %9s %9s %6s %9s %9s\n' file LUFS ffmpeg dLU dBTP ffmpeg
for f in "${files[@]}"; do
  IFS=$'\t' read -r _ lufs peak _ _ len secs < <("$tool" "$f")
  meta=$(ffmpeg -nostdin -hide_banner -nostats -i "$f" \
    -af "ebur128=peak=true:metadata=1,ametadata=mode=print:file=$tmp/meta" -f null - 2>/dev/null; cat "$tmp/meta")
  ref=$(awk -F= '/^lavfi.r128.I=/ {v = $2} END {print v}' <<<"$meta")
  # The true peak per channel, each frame's; the song's is the largest.
  refpeak=$(awk -F= '/^lavfi.r128.true_peaks_ch[0-9]+=/ {if ($2 > m) m = $2} END {printf "%.2f", (m > 0) ? 20 * log(m) / log(10) : -999}' <<<"$meta")
  d=$(awk -v a="$lufs" -v b="$ref" 'BEGIN {d = a - b; if (d < 0) d = -d; printf "%.2f", d}')
  worst=$(awk -v a="$d" -v b="$worst" 'BEGIN {print (a > b) ? a : b}')
  total_s=$(awk -v a="$total_s" -v b="$secs" 'BEGIN {print a + b}')
  total_ms=$(awk -v a="$total_ms" -v b="$len" 'BEGIN {print a + b}')
  printf '%-44s %9s %9s %6s %9s %9s\n' "$(basename "$f")" "$lufs" "$ref" "$d" "$peak" "$refpeak"
done
awk -v w="$worst" -v s="$total_s" -v ms="$total_ms" 'BEGIN {
  printf "largest difference in integrated loudness: %.2f LU (goal: 0.1)\n", w
  printf "analysis cost: %.3f s per minute of music, one core\n", s / (ms / 60000.0) }'
awk -v w="$worst" 'BEGIN {exit !(w <= 0.1)}'
