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

dir=$(mktemp -d "${TMPDIR:-/tmp}/quor-underflow.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$dir/home"
export XDG_RUNTIME_DIR=$dir PULSE_SERVER=unix:$dir/native
HOME=$dir/home pulseaudio --daemonize=no --system=false --exit-idle-time=-1 --disallow-exit=yes \
  --realtime=no --high-priority=no --enable-memfd=no --log-target=stderr --log-level=error -n \
  -L "module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
  -L "module-null-sink sink_name=bench_sink rate=48000 channels=2" -L module-always-sink >"$dir/pulse.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
pactl set-default-sink bench_sink >/dev/null || { echo "PulseAudio startet nicht" >&2; exit 2; }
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
