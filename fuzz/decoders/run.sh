#!/bin/sh
# Fuzzes the open-and-read path of each decoder with libFuzzer (clang, ASan,
# UBSan), seeded with tiny valid files made here. Not part of CI.
#   fuzz/decoders/run.sh [seconds per format, default 60] [extensions...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
secs=${1:-60}
[ $# -gt 0 ] && shift
exts=${*:-".mp3 .flac .wav .ogg .opus .m4a .aac"}
work=${QUOR_FUZZ_WORK:-$(mktemp -d)}
mkdir -p "$work"
bin="$work/fuzz_decoder"

echo "Baue $bin"
"$root/fuzz/build_target.sh" fuzz_decoder "$bin"

# Seeds: 0.2 s files of each format, plus a mono and a 24-bit variant.
seeds="$work/seeds"
mkdir -p "$seeds"
if [ ! -f "$seeds/done" ]; then
  sox -R -n -r 44100 -c 2 -b 16 "$seeds/s.wav" synth 0.2 sine 440 pinknoise vol 0.5
  sox -R -n -r 22050 -c 1 -b 24 "$seeds/m.wav" synth 0.2 sine 1000
  lame --quiet -b 64 "$seeds/s.wav" "$seeds/s.mp3"
  lame --quiet -V 9 "$seeds/m.wav" "$seeds/m.mp3"
  flac -s -f -o "$seeds/s.flac" "$seeds/s.wav"
  flac -s -f -o "$seeds/m.flac" "$seeds/m.wav"
  oggenc -Q -q 0 -o "$seeds/s.ogg" "$seeds/s.wav"
  opusenc --quiet --bitrate 32 "$seeds/s.wav" "$seeds/s.opus"
  opusenc --quiet --bitrate 16 "$seeds/m.wav" "$seeds/m.opus"
  ffmpeg -nostdin -v error -y -i "$seeds/s.wav" -c:a aac -b:a 64k "$seeds/s.m4a"
  ffmpeg -nostdin -v error -y -i "$seeds/m.wav" -c:a alac "$seeds/m.m4a"
  ffmpeg -nostdin -v error -y -i "$seeds/s.wav" -c:a aac -b:a 64k -f adts "$seeds/s.aac"
  touch "$seeds/done"
fi

status=0
for ext in $exts; do
  corpus="$work/corpus${ext}"
  mkdir -p "$corpus" "$work/crash${ext}"
  cp "$seeds"/*"$ext" "$corpus"/ 2>/dev/null || true
  echo "== $ext: $secs s"
  if ! QUOR_FUZZ_EXT="$ext" QUOR_FUZZ_DIR="$work" "$bin" -max_total_time="$secs" -max_len=65536 \
      -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/crash${ext}/" "$corpus" \
      >"$work/log${ext}.txt" 2>&1; then
    echo "   FEHLER: siehe $work/log${ext}.txt und $work/crash${ext}/"
    status=1
  else
    grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$work/log${ext}.txt" | tr '\n' ' '; echo
  fi
done
exit $status
