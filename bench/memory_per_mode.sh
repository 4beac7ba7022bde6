#!/usr/bin/env bash
# Peak resident memory (VmHWM) of the visualizer in every mode beside
# projectM (Debian's projectm-sdl, program projectMSDL) in the same run: a
# private Xvfb of the window size, a private PulseAudio null sink with music
# looping into it (projectM captures its monitor; ours plays its demo music),
# the same llvmpipe thread count.
#
# Ours: `quorvant --fresh --demo --mode M --frames N --size WxH`, one start per
# mode, peak from /usr/bin/time. By default every start gets an empty HOME and
# so an empty shader cache, as a first start has; QUOR_MEM_CACHE=warm runs one
# start first and lets every mode find its programs in Mesa's cache, as every
# later start does. projectM: one light preset, locked, for as long as our
# slowest start took; its peak is read from /proc just before it is ended.
#
# Bench-only needs (not in scripts/packages.txt): projectm-sdl xvfb xdotool
# pulseaudio pulseaudio-utils sox flac time.
#
# Usage: bench/memory_per_mode.sh [frames=60] [build dir=build]
#   QUOR_MEM_MODES   modes (default every mode of scripts/modes.sh)
#   QUOR_MEM_SIZE    window size (default 1280x720)
#   QUOR_MEM_CACHE   cold (default) or warm
#   QUOR_MEM_PRESET  projectM preset file (default Geiss - Cosmic Dust 2, a light one)
#   LP_NUM_THREADS   llvmpipe threads for both (default 8)
set -uo pipefail
frames=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$root/build}
modes=${QUOR_MEM_MODES:-$("$root/scripts/modes.sh" | cut -d'|' -f1 | tr '\n' ' ')}
size=${QUOR_MEM_SIZE:-1280x720}
cache=${QUOR_MEM_CACHE:-cold}
preset=${QUOR_MEM_PRESET:-/usr/share/projectM/presets/presets_stock/Geiss - Cosmic Dust 2.milk}
export LP_NUM_THREADS=${LP_NUM_THREADS:-8} LIBGL_ALWAYS_SOFTWARE=1
ours=$build/quorvant
[ -x "$ours" ] || ours=$build/src/app/quorvant
[ -x "$ours" ] || { echo "quorvant fehlt: cmake --build $build --target quorvant" >&2; exit 2; }
for tool in projectMSDL Xvfb xdotool pulseaudio pactl paplay sox flac /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool fehlt (projectm-sdl xvfb xdotool pulseaudio pulseaudio-utils sox flac time)" >&2; exit 2; }
done
[ -f "$preset" ] || { echo "Preset fehlt: $preset" >&2; exit 2; }

. "$root/bench/bench_common.sh"
bench_workdir quor-memory

# [SECTION] Sound: a private PulseAudio with a null sink, music looping into it
bench_pulse
bench_music_loop

# [SECTION] Display
Xvfb -displayfd 5 -nolisten tcp -noreset -screen 0 "${size}x24" 5>"$dir/display" 2>"$dir/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
[ -s "$dir/display" ] || { echo "Xvfb startet nicht" >&2; exit 2; }
export DISPLAY=:$(head -n1 "$dir/display")

# [SECTION] Ours, one start per mode
# run_ours MODE: sets peak_mb and wall (seconds of the start).
qhome=$dir/quor-home
fresh_home() {
  rm -rf "$qhome" && mkdir -p "$qhome/.config" "$qhome/.local/share" "$qhome/.cache"
}
run_ours() {
  [ "$cache" = warm ] || fresh_home
  local t0 t1
  t0=$(date +%s.%N)
  HOME=$qhome XDG_CONFIG_HOME=$qhome/.config XDG_DATA_HOME=$qhome/.local/share XDG_CACHE_HOME=$qhome/.cache \
    /usr/bin/time -f '%M' -o "$dir/time" "$ours" --fresh --demo --mode "$1" --frames "$frames" --size "$size" \
    >"$dir/quorvant.log" 2>&1
  local rc=$?
  t1=$(date +%s.%N)
  wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.1f", b - a}')
  peak_mb=$(awk 'END {printf "%.0f", $1 / 1024}' "$dir/time" 2>/dev/null)
  [ "$rc" = 0 ] || peak_mb="Fehler($rc)"
}

echo "Fenster $size, $frames Bilder je Modus, Shader-Cache: $cache, llvmpipe-Threads: $LP_NUM_THREADS, Last: $(cut -d' ' -f1-3 /proc/loadavg)"
fresh_home
if [ "$cache" = warm ]; then run_ours 0; fi  # fills the cache
declare -A peaks
longest=0
for mode in $modes; do
  run_ours "$mode"
  peaks[$mode]=$peak_mb
  longest=$(awk -v a="$longest" -v b="$wall" 'BEGIN {print (b > a) ? b : a}')
done

# [SECTION] projectM: the preset, locked, at the window size, without a frame limit
pm_home=$(projectm_home "$size")
HOME=$pm_home projectMSDL >"$dir/projectm.log" 2>&1 &
pm=$!
pids+=($pm)
wid=
for _ in $(seq 50); do
  wid=$(xdotool search --onlyvisible --pid "$pm" 2>/dev/null | head -n1)
  [ -n "$wid" ] && break
  sleep 0.1
done
sleep 1
[ -n "$wid" ] && xdotool key --window "$wid" n  # from its idle picture to the preset
sleep "$(awk -v l="$longest" 'BEGIN {printf "%.1f", (l > 4) ? l : 4}')"
pm_mb=$(awk '/^VmHWM:/ {printf "%.0f", $2 / 1024}' "/proc/$pm/status" 2>/dev/null)
kill "$pm" 2>/dev/null
wait "$pm" 2>/dev/null
[ -n "$pm_mb" ] || { echo "projectMSDL endete vorzeitig:" >&2; tail -n 5 "$dir/projectm.log" >&2; pm_mb=0; }

# [SECTION] Table
printf "%-26s %10s %10s\n" "Programm" "Spitze MB" "Verhältnis"
printf "%-26s %10s %10s\n" "projectMSDL" "$pm_mb" "1.00"
for mode in $modes; do
  ratio=$(awk -v a="${peaks[$mode]}" -v b="$pm_mb" 'BEGIN {printf "%.2f", (b > 0 && a + 0 > 0) ? a / b : 0}')
  printf "%-26s %10s %10s\n" "quorvant --mode $mode" "${peaks[$mode]}" "${ratio}x"
done
echo "Last am Ende: $(cut -d' ' -f1-3 /proc/loadavg)"
