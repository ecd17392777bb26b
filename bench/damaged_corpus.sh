#!/usr/bin/env bash
# How much of a damaged song plays, against ffmpeg. Cuts 3 s excerpts from real
# music (Debian's asc-music and fb-music-high, or the files in $SOURCES), encodes
# each as FLAC, Ogg Vorbis, Opus, MP3 and WAV, and damages every file in a few
# ways (one byte flipped, a few bytes scattered, a burst of bytes) at a random
# place. Each damaged file is rendered alone through corvane-mix and decoded by
# ffmpeg; each is compared with what the same program makes of the undamaged
# file, in 50 ms windows. Prints, per format, how many files corvane-mix
# accepted and how much of each plays: the share of windows that match the
# undamaged song in place ("in place"), and the length of what was rendered.
#   bench/damaged_corpus.sh BUILD_DIR [MUTANTS_PER_FILE] [WORK_DIR]
# Defaults: 8 damaged copies of every file; a temporary folder, removed after. A
# WORK_DIR that already holds a corpus is rendered again as it is, so two builds
# can be compared on the same files.
# Needs ffmpeg, flac, oggenc (vorbis-tools), opusenc (opus-tools), lame, python3
# (scripts/install-bench-deps).
set -eu
build=${1:?usage: $0 BUILD_DIR [MUTANTS_PER_FILE] [WORK_DIR]}
per=${2:-8}
mix=$(realpath "$build/corvane-mix")
[ -x "$mix" ] || { echo "no $mix" >&2; exit 2; }
for t in ffmpeg flac oggenc opusenc lame python3; do command -v $t >/dev/null || { echo "$t not installed" >&2; exit 2; }; done
if [ -n "${3:-}" ]; then
  dir=$3
  mkdir -p "$dir"
else
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' EXIT INT TERM
fi
rm -rf "$dir/out"
mkdir -p "$dir/out"
if [ ! -d "$dir/bad" ]; then
mkdir -p "$dir/clean" "$dir/bad"

if [ -z "${SOURCES:-}" ]; then
  SOURCES=$( (dpkg -L asc-music fb-music-high 2>/dev/null || true) | grep -E '\.(mp3|ogg|xm|mod|it|s3m|flac|wav)$' || true)
fi
[ -n "$SOURCES" ] || { echo "no music: install asc-music or fb-music-high, or set SOURCES" >&2; exit 2; }

# Three excerpts of each piece, encoded five ways.
n=0
for src in $SOURCES; do
  for at in 15 50 90; do
    n=$((n + 1))
    base="$dir/clean/s$n"
    ffmpeg -v error -y -ss "$at" -t 3 -i "$src" -ar 44100 -ac 2 -c:a pcm_s16le -map_metadata -1 -fflags +bitexact \
      "$base.wav" || continue
    [ "$(stat -c %s "$base.wav")" -gt 100000 ] || { rm -f "$base.wav"; continue; }
    flac -s -f -o "$base.flac" "$base.wav"
    oggenc -Q -q 4 -o "$base.ogg" "$base.wav"
    opusenc --quiet --bitrate 96 "$base.wav" "$base.opus"
    lame --quiet -b 192 "$base.wav" "$base.mp3"
  done
done

# The damage: a seeded random place in each copy.
python3 - "$dir" "$per" <<'EOF'
import os, random, sys
root, per = sys.argv[1], int(sys.argv[2])
rng = random.Random(18)
for name in sorted(os.listdir(f"{root}/clean")):
    data = open(f"{root}/clean/{name}", "rb").read()
    stem, ext = os.path.splitext(name)
    for i in range(per):
        b = bytearray(data)
        kind = ("byte", "byte", "byte", "bytes", "burst")[i % 5]
        if kind == "byte":
            at = rng.randrange(len(b)); b[at] ^= 1 << rng.randrange(8)
        elif kind == "bytes":
            for _ in range(rng.randint(2, 8)):
                at = rng.randrange(len(b)); b[at] = rng.randrange(256)
        else:
            at = rng.randrange(len(b)); size = rng.randint(16, 512)
            b[at:at + size] = bytes(rng.randrange(256) for _ in range(min(size, len(b) - at)))
        open(f"{root}/bad/{stem}-{kind}-{i}{ext}", "wb").write(b)
EOF
fi

# Renders: corvane-mix on the file alone, ffmpeg filling gaps by the timestamps
# (so what it plays after a loss stays in place, as ours does).
render() {
  local f=$1 dir=$2 mix=$3 name
  name=$(basename "$f")
  if "$mix" -o "$dir/out/$name.mix.wav" "$f" >/dev/null 2>&1; then :; else rm -f "$dir/out/$name.mix.wav"; fi
  ffmpeg -v quiet -y -i "$f" -af aresample=async=1:first_pts=0 -ar 44100 -ac 2 -c:a pcm_s16le \
    "$dir/out/$name.ff.wav" 2>/dev/null || rm -f "$dir/out/$name.ff.wav"
}
export -f render
ls "$dir"/clean/* "$dir"/bad/* | grep -v '\.wav\.' | xargs -P "${JOBS:-6}" -I{} bash -c 'render "$@"' _ {} "$dir" "$mix"

python3 - "$dir" <<'EOF'
import array, collections, os, struct, sys
root = sys.argv[1]
W = 2205  # 50 ms

def left(path):
    """The left channel of a 16-bit stereo WAV (plain or extensible), None if there is none."""
    try:
        data = open(path, "rb").read()
    except OSError:
        return None
    at = 12
    while at + 8 <= len(data):
        size = struct.unpack_from("<I", data, at + 4)[0]
        if data[at:at + 4] == b"data":
            body = data[at + 8:at + 8 + size]
            a = array.array("h", body[:len(body) // 4 * 4])
            return a[0::2]
        at += 8 + size + (size & 1)
    return None

def plays(got, want):
    """Share of the undamaged song's windows that the damaged render holds in place."""
    if got is None or len(want) < W:
        return 0.0, 0.0
    good = total = 0
    for at in range(0, len(want) - W + 1, W):
        w = want[at:at + W]; g = got[at:at + W]
        total += 1
        s = sum(x * x for x in w)
        if len(g) < W:
            continue
        e = sum((x - y) * (x - y) for x, y in zip(g, w))
        if e <= 0.1 * s or (s < W * 100 and e < W * 100):
            good += 1
    return good / total, min(len(got) / len(want), 1.0)

rows = collections.defaultdict(list)
for name in sorted(os.listdir(f"{root}/bad")):
    stem, ext = os.path.splitext(name)
    src = stem.split("-")[0]
    clean_mix = left(f"{root}/out/{src}{ext}.mix.wav")
    clean_ff = left(f"{root}/out/{src}{ext}.ff.wav")
    if clean_mix is None or clean_ff is None:
        continue
    mix = left(f"{root}/out/{name}.mix.wav")
    ff = left(f"{root}/out/{name}.ff.wav")
    rows[ext[1:]].append((name, mix is not None, plays(mix, clean_mix), plays(ff, clean_ff)))

def bucket(v):
    return "<50%" if v < 0.5 else "50-90%" if v < 0.9 else "90-99%" if v < 0.99 else ">=99%"

names = ["<50%", "50-90%", "90-99%", ">=99%"]
print(f"{'format':7} {'files':>5} {'taken':>5} | {'corvane-mix in place':^27} | {'ffmpeg in place':^27} | {'mix length <50%':>15} {'ffmpeg >=90% of those':>22}")
print(f"{'':7} {'':>5} {'':>5} | " + " ".join(f"{b:>6}" for b in names) + " | " + " ".join(f"{b:>6}" for b in names) + " |")
tot = collections.Counter()
for fmt in sorted(rows):
    r = rows[fmt]
    taken = [x for x in r if x[1]]
    mixb = collections.Counter(bucket(x[2][0]) for x in taken)
    ffb = collections.Counter(bucket(x[3][0]) for x in taken)
    short = [x for x in taken if x[2][1] < 0.5]
    short_ff = sum(1 for x in short if x[3][1] >= 0.9)
    print(f"{fmt:7} {len(r):5} {len(taken):5} | " + " ".join(f"{mixb[b]:6}" for b in names) + " | " +
          " ".join(f"{ffb[b]:6}" for b in names) + f" | {len(short):15} {short_ff:22}")
    tot["files"] += len(r); tot["taken"] += len(taken); tot["short"] += len(short); tot["short_ff"] += short_ff
    for b in names:
        tot["m" + b] += mixb[b]; tot["f" + b] += ffb[b]
print(f"{'all':7} {tot['files']:5} {tot['taken']:5} | " + " ".join(f"{tot['m' + b]:6}" for b in names) + " | " +
      " ".join(f"{tot['f' + b]:6}" for b in names) + f" | {tot['short']:15} {tot['short_ff']:22}")
# The files where corvane-mix plays clearly less than ffmpeg, to look at.
worse = [(fmt, x) for fmt in rows for x in rows[fmt] if x[1] and x[2][0] + 0.1 < x[3][0]]
if worse:
    print(f"\ncorvane-mix plays 10 points or more less than ffmpeg in {len(worse)}:")
    for fmt, (name, _, m, f) in sorted(worse, key=lambda t: t[1][2][0] - t[1][3][0])[:15]:
        print(f"  {name:28} in place {m[0]:6.1%} (ffmpeg {f[0]:6.1%}), length {m[1]:6.1%} (ffmpeg {f[1]:6.1%})")
EOF
