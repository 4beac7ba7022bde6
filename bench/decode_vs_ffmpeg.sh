#!/bin/sh
# Decode speed of each format beside FFmpeg's on the same file, in one run.
# A three-minute stereo file per format is made here; ours is the best of
# three in-process decodes, FFmpeg's the best of three "ffmpeg -f null"
# runs by its own -benchmark real time (which leaves out its start-up).
#   bench/decode_vs_ffmpeg.sh [build dir, default build]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
bin="$build/bench/bench_decode"
[ -x "$bin" ] || cmake --build "$build" --target bench_decode
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

wav="$work/long.wav"
sox -R -n -r 44100 -c 2 -b 16 "$wav" synth 180 sine 220-880 pinknoise tremolo 3 40 vol 0.5
lame --quiet -b 192 "$wav" "$work/long.mp3"
flac -s -f -o "$work/long.flac" "$wav"
oggenc -Q -q 5 -o "$work/long.ogg" "$wav"
opusenc --quiet --bitrate 128 "$wav" "$work/long.opus"
ffmpeg -nostdin -v error -y -i "$wav" -c:a aac -b:a 192k "$work/long-aac.m4a"
ffmpeg -nostdin -v error -y -i "$wav" -c:a alac "$work/long-alac.m4a"

ffmpeg_time() {
  best=""
  for _ in 1 2 3; do
    # shellcheck disable=SC2086
    t=$(ffmpeg -nostdin -hide_banner -benchmark $2 -i "$1" -f null - 2>&1 | sed -n 's/.*rtime=\([0-9.]*\)s.*/\1/p' | tail -1)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}

printf '%-12s %8s %9s %7s %12s %7s\n' format ours_s ffmpeg_s ratio ffmpeg_1t_s ratio
for f in long.wav long.flac long.mp3 long.ogg long.opus long-aac.m4a long-alac.m4a; do
  ours=$("$bin" "$work/$f" | awk '{print $1}')
  theirs=$(ffmpeg_time "$work/$f" "")
  single=$(ffmpeg_time "$work/$f" "-threads 1")
  printf '%-12s %8s %9s %6.2fx %12s %6.2fx\n' "${f#long}" "$ours" "$theirs" "$(echo "$theirs / $ours" | bc -l)" \
    "$single" "$(echo "$single / $ours" | bc -l)"
done
echo "ratio = FFmpeg's time / ours (above 1: ours is faster); 1t = FFmpeg with one decoder thread"
