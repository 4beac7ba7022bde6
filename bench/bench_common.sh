# Shared start of the shell benchmarks: a work folder whose processes end with
# the script, a private PulseAudio with the null sink "bench_sink", and the
# music that the projectM comparisons play into it. Source it, then call
# bench_workdir first.

# bench_workdir NAME: makes $dir and the $pids list; at exit every process in
# $pids (and $xpid, when a script keeps one X server apart) is ended and the
# folder removed.
bench_workdir() {
  dir=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  pids=()
  xpid=
  trap bench_cleanup EXIT
  trap 'exit 130' INT TERM
}
bench_cleanup() {
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}" $xpid; do wait "$p" 2>/dev/null; done
  rm -rf "$dir"
}

# bench_pulse: a PulseAudio of its own in $dir (threads at normal priority, the
# harder case) whose default sink is the null sink "bench_sink" at 48 kHz.
bench_pulse() {
  mkdir -p "$dir/pulse-home"
  export XDG_RUNTIME_DIR=$dir PULSE_SERVER=unix:$dir/native
  HOME=$dir/pulse-home pulseaudio --daemonize=no --system=false --exit-idle-time=-1 --disallow-exit=yes \
    --realtime=no --high-priority=no --enable-memfd=no --log-target=stderr --log-level=error -n \
    -L "module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
    -L "module-null-sink sink_name=bench_sink rate=48000 channels=2" -L module-always-sink >"$dir/pulse.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
  pactl set-default-sink bench_sink >/dev/null || { echo "PulseAudio startet nicht" >&2; exit 2; }
}

# bench_music_loop: 30 s of music-like sound (a bass beat twice a second over
# a moving tone and noise) played into the sink for ever; its monitor is the
# default source. SDL lists no monitor sources, so projectM captures the
# monitor through a remapped source; ours takes the default source as well.
bench_music_loop() {
  pactl load-module module-remap-source master=bench_sink.monitor source_name=bench_music >/dev/null
  pactl set-default-source bench_music >/dev/null
  sox -R -n -r 44100 -c 2 -b 16 "$dir/a.wav" synth 30 sine 55 tremolo 2 90 gain -4 2>/dev/null &&
    sox -R -n -r 44100 -c 2 -b 16 "$dir/b.wav" synth 30 pinknoise sine 220-1760 gain -12 2>/dev/null &&
    sox -R -m "$dir/a.wav" "$dir/b.wav" "$dir/music.wav" 2>/dev/null &&
    flac -s -f -o "$dir/music.flac" "$dir/music.wav" || { echo "sox/flac fehlen" >&2; exit 2; }
  ( while :; do paplay -d bench_sink "$dir/music.flac" 2>/dev/null || sleep 1; done ) &
  pids+=($!)
}

# projectm_home WxH: a HOME for projectMSDL that shows only $preset, locked,
# at the window size, without its own frame limit; prints its path.
projectm_home() {
  local w=${1%x*} h=${1#*x}
  local home=$dir/projectm-home
  rm -rf "$home" && mkdir -p "$home/.projectM" "$home/presets"
  ln -s "$preset" "$home/presets/"
  cat >"$home/.projectM/config.inp" <<EOF
Window Width = $w
Window Height = $h
Fullscreen = false
FPS = 1000
Mesh X = 220
Mesh Y = 125
Preset Path = $home/presets
Preset Duration = 100000
Smooth Preset Duration = 5
Smooth Transition Duration = 5
Hard Cuts Enabled = 0
Hard Cut Sensitivity = 1000
Shuffle Enabled = 0
Soft Cut Ratings Enabled = 0
Aspect Correction = 1
Easter Egg Parameter = 1
Title Font = Vera.ttf
Menu Font = VeraMono.ttf
EOF
  echo "$home"
}
