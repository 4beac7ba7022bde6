#!/bin/sh
# Fuzzes each tag container parser with libFuzzer (clang, ASan, UBSan),
# seeded with small tagged files made here. Not part of CI.
#   fuzz/tags/run.sh [seconds per parser, default 60] [parsers: id3 flac ogg mp4 wav]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
secs=${1:-60}
[ $# -gt 0 ] && shift
parsers=${*:-"id3 flac ogg mp4 wav"}
work=${QUOR_FUZZ_WORK:-$(mktemp -d)}
mkdir -p "$work/seeds"
seeds="$work/seeds"
if [ ! -f "$seeds/done" ]; then
  sox -R -n -r 44100 -c 2 -b 16 "$seeds/s.wav" synth 0.2 sine 440
  sox "$seeds/s.wav" --comment odd "$seeds/c.wav"
  convert -size 4x4 xc:red "$seeds/p.jpg"
  lame --quiet -b 64 --add-id3v2 --tt T --ta A --tn 3/9 --ti "$seeds/p.jpg" "$seeds/s.wav" "$seeds/s.mp3"
  lame --quiet -V 9 --id3v1-only --tt T "$seeds/s.wav" "$seeds/v.mp3"
  flac -s -f --tag=TITLE=T --picture="$seeds/p.jpg" -o "$seeds/s.flac" "$seeds/s.wav"
  oggenc -Q -q 0 -t T -o "$seeds/s.ogg" "$seeds/s.wav"
  opusenc --quiet --title T --picture "$seeds/p.jpg" "$seeds/s.wav" "$seeds/s.opus"
  ffmpeg -nostdin -v error -y -i "$seeds/s.wav" -i "$seeds/p.jpg" -map 0:a -map 1:v -c:a aac -c:v copy \
    -disposition:v attached_pic -metadata title=T -metadata track=2/5 "$seeds/s.m4a"
  touch "$seeds/done"
fi
status=0
for p in $parsers; do
  case $p in id3) ext=mp3;; flac) ext=flac;; ogg) ext="ogg opus";; mp4) ext=m4a;; *) ext=wav;; esac
  bin="$work/fuzz_tags_$p"
  "$root/fuzz/build_target.sh" "fuzz_tags_$p" "$bin"
  corpus="$work/corpus-$p"
  mkdir -p "$corpus" "$work/crash-$p"
  for e in $ext; do cp "$seeds"/*."$e" "$corpus"/; done
  echo "== $p: $secs s"
  if ! "$bin" -max_total_time="$secs" -max_len=262144 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$work/crash-$p/" "$corpus" >"$work/log-$p.txt" 2>&1; then
    echo "   FEHLER: siehe $work/log-$p.txt und $work/crash-$p/"
    status=1
  else
    grep -E 'stat::number_of_executed_units' "$work/log-$p.txt" | tr '\n' ' '; echo
  fi
done
exit $status
