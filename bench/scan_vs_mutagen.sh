#!/bin/sh
# The library's folder scan on a 10 000-file tree beside os.walk + mutagen.File
# (one Python process) and beside find, in one run. The tree is made here from
# copied templates whose tags one mutagen process makes distinct.
#   bench/scan_vs_mutagen.sh [build dir, default build] [files, default 10000]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
count=${2:-10000}
bin="$build/bench/bench_scan"
[ -x "$bin" ] || cmake --build "$build" --target bench_scan
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sox -R -n -r 44100 -c 2 -b 16 "$work/t.wav" synth 1 sine 440
lame --quiet -b 128 --add-id3v2 --tt T --ta A "$work/t.wav" "$work/t.mp3"
flac -s -f --tag=TITLE=T -o "$work/t.flac" "$work/t.wav"
oggenc -Q -t T -o "$work/t.ogg" "$work/t.wav"
opusenc --quiet --title T "$work/t.wav" "$work/t.opus"
ffmpeg -nostdin -v error -y -i "$work/t.wav" -c:a aac -metadata title=T "$work/t.m4a"
/usr/bin/python3 - "$work" "$count" <<'PY'
import os, shutil, sys
import mutagen
work, count = sys.argv[1], int(sys.argv[2])
exts = ['mp3', 'flac', 'ogg', 'opus', 'm4a']
for i in range(count):
    ext = exts[i % len(exts)]
    d = os.path.join(work, 'tree', 'Artist %d' % (i // 200), 'Album %d' % (i // 20))
    os.makedirs(d, exist_ok=True)
    p = os.path.join(d, '%05d Title.%s' % (i, ext))
    shutil.copyfile(os.path.join(work, 't.' + ext), p)
    f = mutagen.File(p, easy=True)
    f['title'] = 'Title %d' % i
    f['artist'] = 'Artist %d' % (i // 200)
    f.save()
PY
sync
tree="$work/tree"
find "$tree" -type f >/dev/null  # warm the cache for everyone

mutagen_s=$(/usr/bin/python3 - "$tree" <<'PY'
import os, sys, time, mutagen
t = time.perf_counter()
n = 0
for d, _, files in os.walk(sys.argv[1]):
    for f in files:
        mutagen.File(os.path.join(d, f))
        n += 1
print('%.4f' % (time.perf_counter() - t))
PY
)
find_s=$( { /usr/bin/time -f '%e' find "$tree" -type f >/dev/null; } 2>&1 )
set -- $("$bin" "$tree")
first=$1 rescan=$2 tracks=$3
printf 'tracks %s\nfirst scan: ours %s s, os.walk + mutagen %s s, ratio %.1fx (aim >= 10x)\n' \
  "$tracks" "$first" "$mutagen_s" "$(echo "$mutagen_s / $first" | bc -l)"
printf 'unchanged rescan: ours %s s, find %s s, ours/find %.2f (aim <= 2)\n' \
  "$rescan" "$find_s" "$(echo "$rescan / $find_s" | bc -l)"
