#!/usr/bin/env bash
# Frame rate and processor time of the visualizer beside projectM (Debian's
# projectm-sdl, program projectMSDL) run the same way: each program alone on a
# private Xvfb whose screen is the window size, the same music played into a
# private PulseAudio null sink that both capture from its monitor, the same
# llvmpipe thread count, frames counted by Mesa's HUD (GALLIUM_HUD=fps dumped
# to a file, not drawn). projectM shows one light preset, locked; ours runs
# with default settings (--fresh) in each mode asked for.
#
# Per run: a few seconds of warm-up (shader compilation, start screen), then
# the measured window: mean frames per second, processor time of the whole
# process (all threads, from /proc) as a share of one core and per frame, and
# the ratio of our frame rate to projectM's measured in the same run.
#
# On a shared machine the load of others moves a program's frame rate by a
# quarter within minutes, so the programs take turns: projectM, each of our
# modes, projectM again, and so on for a few rounds. A mode's ratio in a
# round is against the mean of the projectM runs just before and after it;
# the table shows each program's median over the rounds and the median
# ratio, and the rounds' own ratios beside it.
#
# Bench-only needs (not in scripts/packages.txt): projectm-sdl xvfb xdotool
# pulseaudio pulseaudio-utils sox flac.
#
# Usage: bench/visualizer_vs_projectm.sh [seconds per run=10] [build dir=build]
#   QUOR_BENCH_ROUNDS  rounds of turns (default 3)
#   QUOR_BENCH_SIZES   window sizes (default "1280x720 320x180")
#   QUOR_BENCH_MODES   our modes (default "0 1 2 3")
#   QUOR_BENCH_PRESET  projectM preset file (default Geiss - Cosmic Dust 2, a light one)
#   QUOR_BENCH_ARGS    more options for ours, e.g. "--budget 1000": a frame
#                      budget no frame exceeds keeps the full internal size
#   QUOR_BENCH_WARMUP  seconds before measuring (default 4)
#   LP_NUM_THREADS     llvmpipe threads for both (default 8)
set -uo pipefail
seconds=${1:-10}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$root/build}
sizes=${QUOR_BENCH_SIZES:-1280x720 320x180}
modes=${QUOR_BENCH_MODES:-0 1 2 3}
preset=${QUOR_BENCH_PRESET:-/usr/share/projectM/presets/presets_stock/Geiss - Cosmic Dust 2.milk}
warmup=${QUOR_BENCH_WARMUP:-4}
rounds=${QUOR_BENCH_ROUNDS:-3}
export LP_NUM_THREADS=${LP_NUM_THREADS:-8}
ours=$build/quorvant
[ -x "$ours" ] || ours=$build/src/app/quorvant
[ -x "$ours" ] || { echo "quorvant fehlt: cmake --build $build --target quorvant" >&2; exit 2; }
for tool in projectMSDL Xvfb xdotool pulseaudio pactl paplay sox flac; do
  command -v "$tool" >/dev/null || { echo "$tool fehlt (projectm-sdl xvfb xdotool pulseaudio pulseaudio-utils sox flac)" >&2; exit 2; }
done
[ -f "$preset" ] || { echo "Preset fehlt: $preset" >&2; exit 2; }

. "$root/bench/bench_common.sh"
bench_workdir quor-vs-projectm

# [SECTION] Sound: a private PulseAudio with a null sink, music looping into it
bench_pulse
bench_music_loop

# [SECTION] Display: one private Xvfb per window size
start_x() {
  [ -n "$xpid" ] && { kill "$xpid" 2>/dev/null; wait "$xpid" 2>/dev/null; }
  rm -f "$dir/display"
  Xvfb -displayfd 5 -nolisten tcp -noreset -screen 0 "${1}x24" 5>"$dir/display" 2>"$dir/xvfb.log" &
  xpid=$!
  for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
  [ -s "$dir/display" ] || { echo "Xvfb startet nicht" >&2; exit 2; }
  export DISPLAY=:$(head -n1 "$dir/display")
}

# [SECTION] One measured run
# run_one NAME CMD...: sets fps, cpu (share of one core), cpu_ms (per frame).
# With RUN_KEY set, that key is sent to the program's window after a second.
ticks=$(getconf CLK_TCK)
proc_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
run_one() {
  local name=$1
  shift
  local hud=$dir/hud-$name
  rm -rf "$hud" && mkdir -p "$hud"
  GALLIUM_HUD=fps GALLIUM_HUD_DUMP_DIR=$hud GALLIUM_HUD_VISIBLE=false GALLIUM_HUD_PERIOD=0.5 \
    "$@" >"$dir/$name.log" 2>&1 &
  local pid=$!
  if [ -n "${RUN_KEY:-}" ]; then
    local wid=
    for _ in $(seq 50); do
      wid=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1)
      [ -n "$wid" ] && break
      sleep 0.1
    done
    sleep 1
    [ -n "$wid" ] && xdotool key --window "$wid" "$RUN_KEY"
  fi
  sleep "$warmup"
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "$name endete vorzeitig:" >&2
    tail -n 5 "$dir/$name.log" >&2
    fps=0 cpu=0 cpu_ms=0
    return
  fi
  local lines0 t0 c0 lines1 t1 c1
  lines0=$(wc -l <"$hud/fps" 2>/dev/null || echo 0)
  t0=$(date +%s.%N)
  c0=$(proc_ticks "$pid")
  sleep "$seconds"
  c1=$(proc_ticks "$pid")
  t1=$(date +%s.%N)
  lines1=$(wc -l <"$hud/fps" 2>/dev/null || echo 0)
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  fps=$(awk -v a="$lines0" -v b="$lines1" 'NR > a && NR <= b {s += $1; n++} END {printf "%.1f", n ? s / n : 0}' "$hud/fps" 2>/dev/null || echo 0)
  cpu=$(awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v k="$ticks" 'BEGIN {printf "%.2f", (c1 - c0) / k / (t1 - t0)}')
  cpu_ms=$(awk -v c="$cpu" -v f="$fps" 'BEGIN {printf "%.1f", (f > 0) ? c * 1000 / f : 0}')
}

# [SECTION] The runs
# The median of the numbers on standard input, with as many decimals as they have.
median() {
  tr ' ' '\n' | grep . | sort -g | awk '{v[NR] = $1; d = index($1, ".") ? length($1) - index($1, ".") : 0}
    END {if (NR == 0) print 0; else if (NR % 2) print v[(NR + 1) / 2]; else printf("%." d "f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2)}'
}
run_projectm() {
  # It starts on its built-in idle picture; "n" moves on to the preset.
  HOME=$home RUN_KEY=n run_one projectm stdbuf -oL projectMSDL
  shown+=$'\n'$(grep -o 'Displaying preset: .*' "$dir/projectm.log" | sed 's/Displaying preset: //')
  pm_fps+=("$fps") pm_cpu+=("$cpu") pm_ms+=("$cpu_ms")
}
echo "llvmpipe-Threads: $LP_NUM_THREADS, je Lauf ${warmup} s Anlauf + ${seconds} s Messung, $rounds Runden, Last: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "projectM-Preset: $(basename "$preset" .milk)"
for size in $sizes; do
  start_x "$size"
  home=$(projectm_home "$size")
  pm_fps=() pm_cpu=() pm_ms=() shown=
  declare -A q_fps=() q_cpu=() q_ms=() q_ratio=()
  run_projectm
  for round in $(seq "$rounds"); do
    declare -A round_fps=()
    for mode in $modes; do
      qhome=$dir/quor-home
      rm -rf "$qhome" && mkdir -p "$qhome"
      HOME=$qhome XDG_CONFIG_HOME=$qhome/.config XDG_DATA_HOME=$qhome/.local/share XDG_CACHE_HOME=$qhome/.cache \
        run_one "quorvant$mode" "$ours" --fresh --mode "$mode" --size "$size" ${QUOR_BENCH_ARGS:-}
      round_fps[$mode]=$fps
      q_fps[$mode]+=" $fps" q_cpu[$mode]+=" $cpu" q_ms[$mode]+=" $cpu_ms"
    done
    run_projectm
    before=${pm_fps[$((round - 1))]} after=${pm_fps[$round]}
    for mode in $modes; do
      q_ratio[$mode]+=" $(awk -v a="${round_fps[$mode]}" -v b="$before" -v c="$after" 'BEGIN {printf "%.2f", (b + c > 0) ? 2 * a / (b + c) : 0}')"
    done
  done
  shown=$(grep . <<<"$shown" | sort -u | paste -sd, -)
  echo
  echo "$size (projectM zeigte: ${shown:-?})"
  printf "  %-22s %8s %10s %12s %10s   %s\n" "Programm" "Bilder/s" "Kerne" "ms CPU/Bild" "Verhältnis" "Runden"
  printf "  %-22s %8s %10s %12s %10s   %s\n" "projectMSDL" "$(median <<<"${pm_fps[*]}")" "$(median <<<"${pm_cpu[*]}")" \
    "$(median <<<"${pm_ms[*]}")" "1.00" "${pm_fps[*]} Bilder/s"
  for mode in $modes; do
    printf "  %-22s %8s %10s %12s %10s   %s\n" "quorvant --mode $mode" "$(median <<<"${q_fps[$mode]}")" \
      "$(median <<<"${q_cpu[$mode]}")" "$(median <<<"${q_ms[$mode]}")" "$(median <<<"${q_ratio[$mode]}")x" "${q_ratio[$mode]# }"
  done
done
echo
echo "Last am Ende: $(cut -d' ' -f1-3 /proc/loadavg)"
