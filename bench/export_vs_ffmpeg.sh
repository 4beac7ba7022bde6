#!/bin/sh
# Video export speed (video seconds per wall second) for each format and
# frame rate, beside the same rendered frames piped as raw BGRA into the
# ffmpeg command with the same encoder settings (libx264 veryfast, High
# profile, the same bit rate, AAC 192k), and beside rendering alone. All
# three in one run on the same clip; start-up and finishing included.
# Each figure is the best of RUNS runs (default 2), the three ways taking
# turns, so that other load on the machine hits them alike. Beside the
# speeds: processor milliseconds per video frame (all threads and the piped
# ffmpeg included), which other load changes far less than the wall time.
#   bench/export_vs_ffmpeg.sh [build dir, default build]   (CLIP_SECONDS=6 RUNS=2)
# Needs a display with OpenGL; without DISPLAY it runs itself under xvfb-run.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x720x24" "$0" "$build"
fi
bin="$build/bench/bench_export"
[ -x "$bin" ] || cmake --build "$build" --target bench_export
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

clip="$work/clip.wav"
sox -R -n -r 48000 -c 2 -b 16 "$clip" synth "${CLIP_SECONDS:-6}" sine 60-900 pinknoise tremolo 2 60 vol 0.5

# "speed cpu_ms_per_frame" of one run.
run() {
  "$bin" "$clip" "$1" "$2" "$3" "$work/$3.mp4" 2>>"$work/log" |
    sed -n 's/^frames=\([0-9]*\) .*speed=\([0-9.]*\) cpu_s=\([0-9.]*\).*/\2 \3 \1/p' |
    awk '{printf "%s %.1f\n", $1, 1000 * $2 / $3}'
}
# Of two "speed cpu_ms" pairs the larger speed and the smaller processor
# time; an empty one (a failed run) stops the script.
best() {
  if [ -z "$2" ]; then cat "$work/log" >&2; exit 1; fi
  echo "$1 $2" | awk '{ s = ($3 > $1) ? $3 : $1; c = ($1 == 0 || $4 < $2) ? $4 : $2; print s, c }'
}
frames() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }

printf '%-10s %4s %6s %8s %8s %6s %8s %8s %8s %6s\n' format fps frames ours_x pipe_x ratio render_x \
  ours_ms pipe_ms ratio
for fmt in 0 1 2; do
  case $fmt in 0) name=square ;; 1) name=portrait ;; 2) name=landscape ;; esac
  for fps in 30 60; do
    ours="0 0" pipe="0 0" render="0 0"
    for _ in $(seq "${RUNS:-2}"); do
      ours=$(best "$ours" "$(run $fmt $fps ours)")
      pipe=$(best "$pipe" "$(run $fmt $fps pipe)")
      render=$(best "$render" "$(run $fmt $fps render)")
    done
    n_ours=$(frames "$work/ours.mp4")
    n_pipe=$(frames "$work/pipe.mp4")
    [ "$n_ours" = "$n_pipe" ] || echo "frame counts differ: ours $n_ours, pipe $n_pipe" >&2
    set -- $ours $pipe $render
    printf '%-10s %4s %6s %7.3fx %7.3fx %5.2fx %7.3fx %8s %8s %5.2fx\n' $name $fps "$n_ours" "$1" "$3" \
      "$(echo "$1 / $3" | bc -l)" "$5" "$2" "$4" "$(echo "$4 / $2" | bc -l)"
  done
done
echo "x = video seconds per wall second; ms = processor time per video frame, all threads;"
echo "ratios above 1: ours is faster or cheaper than the frames piped into ffmpeg;"
echo "render = the same frames rendered and read back with no encoder (the ceiling)"
