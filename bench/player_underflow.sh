#!/usr/bin/env bash
# Plays a file through the player into a private null sink for some minutes
# while every core is kept busy, and reports the device's underflows
# (target: none). The load average at the end shows how busy it really was.
# Usage: bench/player_underflow.sh [minutes=10, fractions allowed] [build dir=build]
set -uo pipefail
minutes=${1:-10}
build=${2:-build}
bin=$build/bench/bench_mixer
[ -x "$bin" ] || { echo "bench_mixer fehlt: cmake --build $build --target bench_mixer" >&2; exit 2; }

. "$(dirname "$0")/bench_common.sh"
bench_workdir quor-underflow
bench_pulse
# Something must read the sink for it to run in real time.
parec -d bench_sink.monitor --latency-msec=20 --raw >/dev/null &
pids+=($!)

# 20 s of 44.1 kHz music-like sound: the resampler and the decode worker run too.
sox -R -n -r 44100 -c 2 -b 16 "$dir/music.wav" synth 20 pinknoise sine 440 gain -8 2>/dev/null &&
  flac -s -f -o "$dir/music.flac" "$dir/music.wav" || { echo "sox/flac fehlen" >&2; exit 2; }

cores=$(nproc)
for _ in $(seq "$cores"); do
  ( while :; do :; done ) &
  pids+=($!)
done
echo "$cores Kerne ausgelastet, $minutes min Wiedergabe ..."
"$bin" --device "$(awk "BEGIN{print $minutes * 60}")" "$dir/music.flac"
rc=$?
load=$(cat /proc/loadavg)
echo "Last am Ende: $load"
case $rc in
  0) echo "Ergebnis: keine Unterlaeufe" ;;
  3) echo "Ergebnis: Unterlaeufe (siehe oben)" ;;
  *) echo "Ergebnis: Lauf fehlgeschlagen ($rc)" ;;
esac
exit $rc
