#!/bin/sh
# Video export speed (video seconds per wall second) for each format and
# frame rate, beside the same rendered frames piped as raw BGRA into the
# ffmpeg command with the same encoder settings (libx264 veryfast, High
# profile, the same bit rate, AAC 192k), and beside rendering alone. All
# three in one run on the same clip; start-up and finishing included.
# Each figure is the best of RUNS runs (default 2), the three ways taking
# turns, so that other load on the machine hits them alike.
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

speed() { sed -n 's/.*speed=\([0-9.]*\).*/\1/p'; }
# The larger of two speeds; an empty one (a failed run) stops the script.
best() {
  if [ -z "$2" ]; then cat "$work/log" >&2; exit 1; fi
  if [ "$(echo "$2 > $1" | bc -l)" = 1 ]; then echo "$2"; else echo "$1"; fi
}
frames() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }

printf '%-10s %4s %7s %8s %9s %7s %10s\n' format fps frames ours_x pipe_x ratio render_x
for fmt in 0 1 2; do
  case $fmt in 0) name=square ;; 1) name=portrait ;; 2) name=landscape ;; esac
  for fps in 30 60; do
    ours=0 pipe=0 render=0
    for _ in $(seq "${RUNS:-2}"); do
      ours=$(best "$ours" "$("$bin" "$clip" $fmt $fps ours "$work/ours.mp4" 2>>"$work/log" | speed)")
      pipe=$(best "$pipe" "$("$bin" "$clip" $fmt $fps pipe "$work/pipe.mp4" 2>>"$work/log" | speed)")
      render=$(best "$render" "$("$bin" "$clip" $fmt $fps render "$work/none.mp4" 2>>"$work/log" | speed)")
    done
    n_ours=$(frames "$work/ours.mp4")
    n_pipe=$(frames "$work/pipe.mp4")
    [ "$n_ours" = "$n_pipe" ] || echo "frame counts differ: ours $n_ours, pipe $n_pipe" >&2
    printf '%-10s %4s %7s %7.3fx %8.3fx %6.2fx %9.3fx\n' $name $fps "$n_ours" "$ours" "$pipe" \
      "$(echo "$ours / $pipe" | bc -l)" "$render"
  done
done
echo "x = video seconds per wall second; ratio = ours / pipe (above 1: ours is faster);"
echo "render = the same frames rendered and read back with no encoder (the ceiling)"
