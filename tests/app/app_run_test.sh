#!/usr/bin/env bash
# Runs the built program the way users and scripts do and checks exit codes,
# standard output, settings.ini and written pictures. Needs a display
# (scripts/test-env.sh provides Xvfb). Usage: app_run_test.sh QUORVANT CASE
set -uo pipefail
exe=$1
case_name=$2
# Every case gets its own home, data folder and runtime folder.
. "$(dirname "$0")/../run_common.sh"
quor_private_home app-run

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_rc() {  # expected, then the command
  local want=$1; shift
  "$@" >"$root/out" 2>"$root/err"
  local rc=$?
  [ "$rc" -eq "$want" ] || { cat "$root/err" >&2; fail "$* exited $rc, expected $want"; }
}
# True when the text is JSON for which the jq filter holds (jq alone accepts
# an empty input).
json_holds() { [ -n "$1" ] && printf '%s' "$1" | jq -e "$2" >/dev/null 2>&1; }
# The catalogue's modes: the usage text names their range.
mode_count=$("$(dirname "$0")/../../scripts/modes.sh" | wc -l)
last_mode=$((mode_count - 1))
# Width and height of a PNG from its header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'; }

case $case_name in
usage)
  for args in "-h" "--help" "--demo -h" "--lang fr" "--view 1,2" "--size 640" "--bogus" "--settings" \
              "--mode abc" "--mode nan" "--frames -5" "--frames abc"; do
    # shellcheck disable=SC2086
    expect_rc 2 timeout -k 5 30 "$exe" $args
    [ "$(head -n1 "$root/out")" = "Quorvant ${QUOR_VERSION:?}" ] || fail "usage heading for $args"
    [ "$(wc -l <"$root/out")" -eq 38 ] || fail "usage has $(wc -l <"$root/out") lines for $args"
    [ ! -e "$data/quorvant.log" ] || fail "a bad command line opened the log"
  done
  # In the interface language: the option, else settings.ini, else the locale.
  [ ! -e "$data" ] || fail "a bad command line made the data folder"
  german="  --mode N             Modus 0-$last_mode: $mode_count Visualisierungen in acht Kategorien;"
  english="  --mode N             Mode 0-$last_mode: $mode_count visualizations in eight categories;"
  usage_says() {  # expected line, then the environment and arguments
    local want=$1; shift
    expect_rc 2 env "$@"
    grep -qxF -- "$want" "$root/out" || fail "usage for $* lacks: $want"
  }
  usage_says "$english" LC_ALL= LC_MESSAGES= LANG=C.UTF-8 "$exe" --help
  usage_says "$english" LC_ALL= LC_MESSAGES= LANG=C.UTF-8 "$exe" --lang en --help
  usage_says "$english" LC_ALL= LC_MESSAGES= LANG=de_DE.UTF-8 "$exe" --help --lang en
  usage_says "$german" LC_ALL= LC_MESSAGES= LANG=de_DE.UTF-8 "$exe" --help
  usage_says "$german" LC_ALL= LC_MESSAGES= LANG=C.UTF-8 "$exe" --lang de --bogus
  mkdir -p "$data" && printf 'language=2\n' >"$data/settings.ini"
  usage_says "$english" LC_ALL= LC_MESSAGES= LANG=de_DE.UTF-8 "$exe" -h
  usage_says "$german" LC_ALL= LC_MESSAGES= LANG=de_DE.UTF-8 "$exe" --fresh -h
  [ "$(cat "$data/settings.ini")" = "language=2" ] || fail "the usage text changed settings.ini"
  grep -q "Quorvant" "$root/out" || fail "no heading"
  # What was wrong is the first line, in the interface language; the usage
  # text follows on standard output, exit code 2.
  refusal_says() {  # expected first line of standard error, then the environment and arguments
    local want=$1; shift
    expect_rc 2 env "$@"
    [ "$(head -n1 "$root/err")" = "$want" ] || fail "$* said first: $(head -n1 "$root/err")"
    [ "$(head -n1 "$root/out")" = "Quorvant ${QUOR_VERSION:?}" ] || fail "no usage after the refusal of $*"
  }
  rm -f "$data/settings.ini"
  refusal_says "Unknown option: --nonsense" LC_ALL= LC_MESSAGES= LANG=C.UTF-8 "$exe" --nonsense
  refusal_says "Unbekannte Option: --nonsense" LC_ALL= LC_MESSAGES= LANG=de_DE.UTF-8 "$exe" --nonsense
  refusal_says "Invalid value for --mode: “99” (allowed: 0–$last_mode)" LC_ALL= LC_MESSAGES= LANG=C.UTF-8 "$exe" --mode 99
  refusal_says "Ungültiger Wert für --mode: „99“ (erlaubt: 0–$last_mode)" LC_ALL= LC_MESSAGES= LANG=C.UTF-8 "$exe" \
    --lang de --mode 99
  expect_rc 2 "$exe" --help
  [ -s "$root/err" ] && fail "--help said: $(cat "$root/err")"
  ;;
screenshot)
  expect_rc 0 "$exe" --demo --frames 3 --size 320x180 --screenshot "$root/a.png"
  [ "$(png_size "$root/a.png")" = "320x180" ] || fail "picture size $(png_size "$root/a.png")"
  expect_rc 0 "$exe" --demo --frames 1 --size 240x120 --clean --screenshot "$root/b.png"
  [ "$(png_size "$root/b.png")" = "240x120" ] || fail "clean picture size $(png_size "$root/b.png")"
  # A picture that cannot be written fails the run.
  expect_rc 1 "$exe" --frames 1 --size 160x90 --screenshot "$root/missing/c.png"
  grep -q "Screenshot failed" "$root/err" || fail "no failure line"
  ;;
settings)
  expect_rc 0 "$exe" --fresh --frames 2 --size 160x90 --mode 5 --hud
  [ ! -e "$data/settings.ini" ] || fail "--fresh wrote settings.ini"
  fresh_dir=$TMPDIR/Quorvant-fresh-$(id -u)
  [ -d "$fresh_dir" ] || fail "no private folder for --fresh"
  [ "$(stat -c %a "$fresh_dir")" = 700 ] || fail "--fresh folder mode $(stat -c %a "$fresh_dir")"
  expect_rc 0 "$exe" --frames 2 --size 160x90 --mode "$last_mode" --hud --clock-pos 9
  grep -qx "mode=$last_mode" "$data/settings.ini" || fail "mode not saved"
  grep -qx "show_hud=1" "$data/settings.ini" || grep -qx "show_hud=true" "$data/settings.ini" || fail "hud not saved"
  grep -qx "clock_position=5" "$data/settings.ini" || fail "clock position not saved"
  # The next plain run starts from what was saved.
  expect_rc 0 "$exe" --frames 1 --size 160x90
  grep -qx "mode=$last_mode" "$data/settings.ini" || fail "saved mode lost"
  ;;
fatal)
  # No display: a clear message and 1, never a dialog or a crash.
  env -u DISPLAY -u WAYLAND_DISPLAY "$exe" --frames 1 >"$root/out" 2>"$root/err"
  rc=$?
  [ $rc -eq 1 ] || fail "no display exited $rc"
  grep -q "GLFW could not be initialised." "$root/err" || fail "no message"
  grep -q "DISPLAY" "$root/err" || fail "no hint at the display"
  ;;
gl41)
  expect_rc 0 "$exe" --gl41 --frames 2 --size 160x90
  grep -q "OpenGL 4.1 (--gl41, driver: " "$root/err" || fail "--gl41 version text"
  grep -q "without compute shaders" "$root/err" || fail "--gl41 kept compute shaders"
  MESA_GL_VERSION_OVERRIDE=4.1 expect_rc 0 "$exe" --frames 2 --size 160x90
  grep -q "OpenGL 4.1" "$root/err" || fail "4.1 driver not taken"
  grep -q "without compute shaders" "$root/err" || fail "4.1 driver kept compute shaders"
  ;;
instance)
  "$exe" --demo --size 160x90 >"$root/first.out" 2>"$root/first.err" &
  first=$!
  for _ in $(seq 1200); do grep -q "OpenGL" "$root/first.err" && break; sleep 0.05; done
  grep -q "OpenGL" "$root/first.err" || { kill $first; fail "first instance did not start"; }
  expect_rc 0 "$exe"
  grep -q "OpenGL" "$root/err" && { kill $first; fail "second instance opened a window"; }
  grep -q "Second start: Quorvant is running already, its window comes to the front" "$root/err" ||
    { kill $first; fail "the second start said: $(cat "$root/err")"; }
  for _ in $(seq 600); do grep -q "window brought to the front" "$root/first.err" && break; sleep 0.05; done
  grep -q "window brought to the front" "$root/first.err" || { kill $first; fail "first instance was not raised"; }
  # A second start with --play hands its file over (named relative to its
  # own working folder): the running instance queues and plays it.
  mkdir -p "$root/music"
  sox -q -n -r 44100 -c 2 "$root/music/tone.wav" synth 2 sine 440
  (cd "$root/music" && expect_rc 0 "$exe" --play tone.wav)
  grep -q "OpenGL" "$root/err" && { kill $first; fail "second --play start opened a window"; }
  for _ in $(seq 100); do grep -q "Second start: 1 track taken" "$root/first.err" && break; sleep 0.05; done
  grep -q "Second start: 1 track taken, playing $root/music/tone.wav" "$root/first.err" ||
    { kill $first; fail "the file of the second start did not reach the queue"; }
  # What the running instance does not take is named, with how to give it;
  # a music folder (named relative to the second start's folder) is handed
  # over and joins the running library.
  mkdir -p "$root/more"
  sox -q -n -r 44100 -c 2 "$root/more/other.wav" synth 1 sine 330
  (cd "$root" && expect_rc 0 "$exe" --music-folder more --library full --mode 3)
  grep -q "OpenGL" "$root/err" && { kill $first; fail "second start with options opened a window"; }
  grep -qxF "[info] Second start: handed to the running Quorvant: --music-folder more" "$root/err" ||
    { kill $first; fail "no word of the handed folder: $(cat "$root/err")"; }
  grep -qF "[warn] Second start: not taken: --library full, --mode 3 – these options work only at a start: quit" \
    "$root/err" || { kill $first; fail "the options not taken were not named: $(cat "$root/err")"; }
  for _ in $(seq 200); do grep -q "Second start: music folder added: $root/more" "$root/first.err" && break; sleep 0.05; done
  grep -qxF "[info] Second start: music folder added: $root/more" "$root/first.err" ||
    { kill $first; fail "the music folder did not reach the running instance"; }
  # A timed run ignores the running instance.
  expect_rc 0 "$exe" --frames 1 --size 160x90
  grep -q "OpenGL" "$root/err" || { kill $first; fail "timed run did not run"; }
  kill -TERM $first
  wait $first
  rc=$?
  [ $rc -eq 0 ] || fail "first instance ended with $rc on SIGTERM"
  grep -q "Quorvant ended" "$root/first.err" || fail "first instance did not shut down"
  ;;
benchmark-busy)
  # A running benchmark holds the instance: a normal start says so, hands it
  # nothing and opens no window, and the benchmark goes on.
  sox -q -n -r 44100 -c 2 "$root/tone.wav" synth 1 sine 440
  "$exe" --benchmark --size 160x90 >"$root/bench.out" 2>"$root/bench.err" &
  pid=$!
  quor_await 120 grep -q "Benchmark: mode 1 of $mode_count" "$root/bench.err" || fail "no benchmark: $(cat "$root/bench.err")"
  expect_rc 0 "$exe" --play "$root/tone.wav"
  grep -q "OpenGL" "$root/err" && fail "a start beside the benchmark opened a window"
  grep -qxF "[warn] Second start: Quorvant is measuring the GPU time of every mode (--benchmark) and takes nothing \
until the measurement ends – please start again afterwards" "$root/err" || fail "the start said: $(cat "$root/err")"
  quor_stop_program
  grep -q "Second start" "$root/bench.err" && fail "the benchmark was handed the start: $(cat "$root/bench.err")"
  ;;
english)
  # In English the terminal, the log and the benchmark speak English from the
  # first line on, whether --lang en or the environment chose it; German
  # stays German.
  mkdir -p "$root/music"
  sox -q -n -r 44100 -c 2 "$root/music/tone.wav" synth 2 sine 440
  printf 'no picture' >"$root/bad.jpg"
  german() {  # the lines of the files that read as German
    grep -nE '[äöüÄÖÜß]|\<(der|die|das|und|nicht|mit|für|von|bei|ist|wird|kein|keine|Titel|Bibliothek|Zweiter|Fenster|startet|beendet|fehler|Fehler|verwende|Modus|Ordner|Datei|gespeichert|geöffnet|bereit|Wiedergabe|Sender|Verbindung|sich|Lautstärke|gemessen|übernommen|verbinde|Leistung|Zeit|je)\>' "$@"
  }
  # A benchmark cut short after three modes, with a library folder, one away,
  # a track, a station nobody answers and a test picture that is none.
  expect_rc 0 timeout -k 5 180 env LC_ALL= LC_MESSAGES= LANG=de_DE.UTF-8 "$exe" --lang en --benchmark --frames 400 \
    --size 160x90 --music-folder "$root/music" --music-folder "$root/away" --play "$root/music/tone.wav" \
    --radio "http://127.0.0.1:9/x" --cover "$root/bad.jpg"
  [ "$(head -n1 "$data/quorvant.log")" = "[info] Quorvant ${QUOR_VERSION:?} starting" ] ||
    fail "log begins: $(head -n1 "$data/quorvant.log")"
  for n in 1 2 3; do
    grep -q "^\[info\] Benchmark: mode $n of $mode_count (" "$root/err" || fail "no progress for mode $n: $(cat "$root/err")"
  done
  grep -q "Test picture not readable" "$root/err" || fail "the test picture was not refused"
  lines=$(german "$data/quorvant.log" "$root/err" "$root/out")
  [ -z "$lines" ] || fail "German in an English run: $lines"
  # The environment alone (no language set), with a fresh start.
  expect_rc 0 timeout -k 5 120 env LC_ALL= LC_MESSAGES= LANG=en_US.UTF-8 "$exe" --fresh --frames 2 --size 160x90 \
    --cover "$root/bad.jpg"
  [ "$(head -n1 "$root/err")" = "[info] Quorvant ${QUOR_VERSION:?} starting" ] || fail "stderr begins: $(head -n1 "$root/err")"
  lines=$(german "$data/quorvant.log" "$root/err" "$root/out")
  [ -z "$lines" ] || fail "German with LANG=en_US.UTF-8: $lines"
  # German stays German.
  expect_rc 0 timeout -k 5 120 env LC_ALL= LC_MESSAGES= LANG=de_DE.UTF-8 "$exe" --fresh --benchmark --frames 2 \
    --size 160x90
  grep -q "^\[info\] Quorvant ${QUOR_VERSION:?} startet" "$root/err" || fail "German start line: $(cat "$root/err")"
  grep -q "^\[info\] Benchmark: Modus 1 von $mode_count (" "$root/err" || fail "German progress: $(cat "$root/err")"
  ;;
after-update)
  # The restarted program waits for the old instance instead of raising it.
  "$exe" --demo --size 160x90 >"$root/old.out" 2>"$root/old.err" &
  old=$!
  for _ in $(seq 1200); do grep -q "OpenGL" "$root/old.err" && break; sleep 0.05; done
  "$exe" --after-update --demo --size 160x90 >"$root/new.out" 2>"$root/new.err" &
  new=$!
  sleep 0.5
  grep -q "OpenGL" "$root/new.err" && { kill $old $new; fail "started beside the old instance"; }
  kill -TERM $old
  wait $old
  for _ in $(seq 1200); do grep -q "OpenGL" "$root/new.err" && break; sleep 0.05; done
  grep -q "OpenGL" "$root/new.err" || { kill $new; fail "did not start after the old instance ended"; }
  grep -q "window brought to the front" "$root/old.err" && { kill $new; fail "the old instance was raised"; }
  kill -TERM $new
  wait $new || fail "restarted instance ended with $?"
  ;;
demo)
  # The demo signal drives the visualization: the picture is not black.
  expect_rc 0 "$exe" --demo --frames 30 --size 160x90 --clean --screenshot "$root/demo.png"
  [ "$(png_size "$root/demo.png")" = "160x90" ] || fail "demo picture size $(png_size "$root/demo.png")"
  lit=$(python3 - "$root/demo.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
w, h = struct.unpack('>II', data[16:24])
pos, idat = 8, b''
while pos < len(data):
    n, kind = struct.unpack('>I4s', data[pos:pos + 8])
    if kind == b'IDAT':
        idat += data[pos + 8:pos + 8 + n]
    pos += 12 + n
raw = zlib.decompress(idat)
stride = 1 + w * 4
bpp, prev, lit = 4, bytearray(w * 4), 0
for y in range(h):
    f, line = raw[y * stride], bytearray(raw[y * stride + 1:(y + 1) * stride])
    for i in range(len(line)):
        a = line[i - bpp] if i >= bpp else 0
        b, c = prev[i], prev[i - bpp] if i >= bpp else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    lit += sum(1 for x in range(w) if max(line[x * 4:x * 4 + 3]) > 40)
    prev = line
print(lit)
PY
)
  [ "${lit:-0}" -ge 100 ] || fail "demo picture is black ($lit lit pixels)"
  ;;
play)
  # "--play" of a generated file in a timed run plays and ends cleanly.
  python3 - "$root/tone.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], 'wb') as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
    frames = b''.join(struct.pack('<hh', s, s) for s in
                      (int(12000 * math.sin(2 * math.pi * 440 * i / 44100)) for i in range(44100)))
    w.writeframes(frames)
PY
  expect_rc 0 "$exe" --play "$root/tone.wav" --frames 20 --size 160x90
  grep -q "Quorvant ended" "$root/err" || fail "the playing run did not shut down"
  grep -qx "$root/tone.wav" "$data/playlist.m3u8" || fail "the played file is not in the queue"
  ;;
hostile-files)
  # Pipes, devices and huge files named as tracks or pictures are refused at
  # once; nothing waits on them. `timeout` turns a hang into a failure.
  sox -n -r 44100 -c 2 "$root/good.wav" synth 1 sine 440 || fail "no fixture"
  mkfifo "$root/pipe.mp3" "$root/pipe.png"
  expect_rc 0 timeout -k 5 60 "$exe" --fresh --play "$root/pipe.mp3" --frames 3 --size 160x90
  grep -q "Not a file: $root/pipe.mp3" "$root/err" || fail "a pipe as track was not refused"
  # As the queue's next track it is opened ahead of time: refused there too.
  expect_rc 0 timeout -k 5 60 "$exe" --fresh --play "$root/good.wav" --play "$root/pipe.mp3" --frames 90 --size 160x90
  expect_rc 1 timeout -k 5 60 "$exe" --fresh --lang en --export-video "$root/pipe.mp3" --size 160x90
  grep -q "cannot be decoded" "$root/out" || fail "exporting a pipe gave no reason"
  truncate -s 100M "$root/huge.png"
  for picture in "$root/pipe.png:Not a file" "/dev/zero:Not a file" "$root/huge.png:File too large"; do
    expect_rc 0 timeout -k 5 60 "$exe" --fresh --cover "${picture%%:*}" --frames 2 --size 160x90
    grep -q "Test picture not readable: ${picture%%:*} (${picture#*:})" "$root/err" || fail "--cover ${picture%%:*}"
  done
  # A window larger than the saved size allows is made smaller, with a word.
  expect_rc 0 timeout -k 5 120 "$exe" --fresh --mode 0 --size 100000x64 --frames 1 --screenshot "$root/wide.png"
  [ "$(png_size "$root/wide.png")" = "16384x64" ] || fail "wide picture size $(png_size "$root/wide.png")"
  grep -q "Window size 100000x64 too large" "$root/err" || fail "no warning about the size"
  ;;
planted-links)
  # Links planted under the names of temporary files and the log are never
  # followed: the files they point to stay as they were.
  sox -n -r 44100 -c 2 "$root/good.wav" synth 1 sine 440 || fail "no fixture"
  odd="$root/odd"$'\n'"name.wav"
  cp "$root/good.wav" "$odd"
  mkdir -p "$data" && chmod 700 "$data"
  for name in settings.ini.tmp playlist.m3u8.tmp stations.tsv.tmp quorvant.log; do
    echo "outside $name" >"$root/victim-$name"
    chmod 644 "$root/victim-$name"
    ln -s "$root/victim-$name" "$data/$name"
  done
  expect_rc 0 timeout -k 5 60 "$exe" --play "$root/good.wav" --play "$odd" --radio "http://127.0.0.1:9/x" \
    --frames 5 --size 160x90 --mode 7
  for name in settings.ini.tmp playlist.m3u8.tmp stations.tsv.tmp quorvant.log; do
    [ "$(cat "$root/victim-$name")" = "outside $name" ] || fail "$name was written through the link"
    [ "$(stat -c %a "$root/victim-$name")" = 644 ] || fail "$name link target was chmod'ed"
  done
  for name in settings.ini playlist.m3u8 stations.tsv quorvant.log; do
    [ -f "$data/$name" ] && [ ! -L "$data/$name" ] || fail "$name is no regular file of its own"
  done
  for name in settings.ini.tmp playlist.m3u8.tmp stations.tsv.tmp; do
    [ ! -e "$data/$name" ] && [ ! -L "$data/$name" ] || fail "$name left behind"
  done
  [ "$(stat -c %a "$data/quorvant.log")" = 600 ] || fail "log mode $(stat -c %a "$data/quorvant.log")"
  grep -qx "mode=7" "$data/settings.ini" || fail "settings not saved"
  grep -q "Quorvant ended" "$data/quorvant.log" || fail "the log went elsewhere"
  # A path with a line break cannot be one playlist line: it is left out of
  # the file (with a warning) instead of coming back as two other paths.
  grep -qx "$root/good.wav" "$data/playlist.m3u8" || fail "the good file is not in the list"
  grep -q "name.wav" "$data/playlist.m3u8" && fail "the broken path was written"
  grep -q "the path fits into no line" "$root/err" || fail "no warning about the unlisted path"
  ;;
save-failures)
  # A list that cannot be saved says so in the log.
  sox -n -r 44100 -c 2 "$root/good.wav" synth 1 sine 440 || fail "no fixture"
  mkdir -p "$data/playlist.m3u8.tmp/x" "$data/stations.tsv.tmp/x"
  expect_rc 0 timeout -k 5 60 "$exe" --play "$root/good.wav" --radio "http://127.0.0.1:9/x" --frames 3 --size 160x90
  grep -q "The playlist could not be saved" "$root/err" || fail "playlist failure not logged"
  grep -q "The station list could not be saved" "$root/err" || fail "station failure not logged"
  ;;
hangup)
  # A closed terminal ends the run like SIGTERM: settings saved, code 0.
  "$exe" --demo --size 160x90 --mode 9 >"$root/first.out" 2>"$root/first.err" &
  pid=$!
  for _ in $(seq 1200); do grep -q "OpenGL" "$root/first.err" && break; sleep 0.05; done
  grep -q "OpenGL" "$root/first.err" || { kill $pid; fail "did not start"; }
  kill -HUP $pid
  wait $pid
  rc=$?
  [ $rc -eq 0 ] || fail "SIGHUP ended the run with $rc"
  grep -qx "mode=9" "$data/settings.ini" || fail "settings not saved on SIGHUP"
  ;;
exports)
  # Two exports of one track at once, with a title too long for a file name
  # as it stands: each ends in a file of its own with its own frame rate.
  title=$(python3 -c 'print("日本語の歌" * 17)')  # 85 characters, 255 bytes
  ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=1" -ac 2 -metadata title="$title" \
    "$root/long.flac" || fail "no fixture"
  mkdir -p "$XDG_CONFIG_HOME"
  echo "XDG_VIDEOS_DIR=\"$root/videos\"" >"$XDG_CONFIG_HOME/user-dirs.dirs"
  for fps in 30 60; do
    XDG_DATA_HOME=$root/data$fps timeout -k 5 110 "$exe" --mode 0 --export-video "$root/long.flac" --export-fps $fps \
      --size 160x90 >"$root/out$fps" 2>"$root/err$fps" &
  done
  wait %1 || { cat "$root/err30" >&2; fail "the 30 fps export failed: $(cat "$root/out30")"; }
  wait %2 || { cat "$root/err60" >&2; fail "the 60 fps export failed: $(cat "$root/out60")"; }
  v30=$(tail -n1 "$root/out30")
  v60=$(tail -n1 "$root/out60")
  [ -f "$v30" ] && [ -f "$v60" ] || fail "videos missing: '$v30' '$v60'"
  [ "$v30" != "$v60" ] || fail "both exports name one file"
  case $(basename "$v30") in "日本語の歌"*) ;; *) fail "the name does not come from the title: $v30" ;; esac
  for fps in 30 60; do
    v=$(tail -n1 "$root/out$fps")
    [ "$(ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 "$v")" = "$fps/1" ] ||
      fail "$v does not hold the $fps fps video"
  done
  ls "$root/videos/Quorvant" | grep -q '\.part$' && fail "a temporary file was left"
  ;;
full-disk)
  # A full disk on a small file system of its own (needs root; skipped else).
  [ "$(id -u)" = 0 ] || { echo "skipped: not root"; exit 77; }
  mkdir -p "$root/full"
  mount -t tmpfs -o size=4m tmpfs "$root/full" 2>/dev/null || { echo "skipped: no tmpfs mount"; exit 77; }
  trap 'umount "$root/full"; quor_cleanup' EXIT
  ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=1" -ac 2 "$root/tone.flac" || fail "no fixture"
  mkdir -p "$XDG_CONFIG_HOME" "$root/full/videos/Quorvant"
  echo "XDG_VIDEOS_DIR=\"$root/full/videos\"" >"$XDG_CONFIG_HOME/user-dirs.dirs"
  expect_rc 0 "$exe" --fresh --frames 1 --size 160x90 --screenshot "$root/full/a.png"
  cp "$root/full/a.png" "$root/a.png"
  dd if=/dev/zero of="$root/full/fill" bs=64k 2>/dev/null
  # The picture that does not fit fails with the reason and keeps the old one.
  expect_rc 1 "$exe" --fresh --frames 1 --size 320x180 --screenshot "$root/full/a.png"
  grep -q "Screenshot failed: .*No space left on device" "$root/err" || fail "no reason for the failure"
  cmp -s "$root/a.png" "$root/full/a.png" || fail "the earlier picture was damaged"
  [ "$(ls "$root/full" | grep -c tmp)" = 0 ] || fail "a temporary picture was left"
  # The export says the disk is full.
  expect_rc 1 "$exe" --lang en --export-video "$root/tone.flac" --mode 0 --size 160x90
  grep -qx "File cannot be written (full or write-protected?)." "$root/out" || fail "export said: $(cat "$root/out")"
  [ -z "$(ls "$root/full/videos/Quorvant")" ] || fail "the failed export left files"
  ;;
remote)
  # The phone remote in a running program: a command changes the volume in
  # the next frames, and a key made on the first run is kept in settings.ini.
  python3 - "$root/tone.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], 'wb') as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(b''.join(struct.pack('<hh', s, s) for s in
                           (int(8000 * math.sin(2 * math.pi * 330 * i / 44100)) for i in range(44100 * 30))))
PY
  port=$(python3 -c 'import random; print(random.randrange(20000, 32000, 10))')
  mkdir -p "$data"
  printf 'remote_enabled=1\nremote_port=%s\nvolume=0.8\n' "$port" >"$data/settings.ini"
  "$exe" --demo --play "$root/tone.wav" --size 160x90 >"$root/out" 2>"$root/err" &
  pid=$!
  listening=""
  for _ in $(seq 1200); do
    listening=$(sed -n 's/.*\(Fernbedienung: lauscht auf Port\|Remote: listening on port\) \([0-9]*\).*/\2/p' "$root/err" | head -1)
    [ -n "$listening" ] && break
    sleep 0.05
  done
  [ -n "$listening" ] || { kill "$pid"; cat "$root/err" >&2; fail "the remote server did not start"; }
  # Without the key: refused.
  code=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$listening/api/state")
  [ "$code" = 403 ] || { kill "$pid"; fail "state without the key gave $code"; }
  kill -TERM "$pid"; wait "$pid"
  key=$(sed -n 's/^remote_token=//p' "$data/settings.ini")
  [ ${#key} -eq 16 ] || fail "no 16-character key saved: '$key'"
  # Second run: the same key, the phone sets the volume.
  "$exe" --demo --play "$root/tone.wav" --size 160x90 >"$root/out" 2>"$root/err" &
  pid=$!
  state=""
  for _ in $(seq 1200); do
    state=$(curl -s "http://127.0.0.1:$listening/api/state?k=$key")
    json_holds "$state" '.title != ""' && break
    sleep 0.05
  done
  json_holds "$state" '.volume == 0.8 and .playing == true and (.queue | type) == "array"' ||
    { kill "$pid"; fail "unexpected state: $state"; }
  code=$(curl -s -o /dev/null -w '%{http_code}' -X POST "http://127.0.0.1:$listening/api/cmd?k=$key&a=vol&v=0.3")
  [ "$code" = 204 ] || { kill "$pid"; fail "volume command gave $code"; }
  changed=""
  for _ in $(seq 600); do
    json_holds "$(curl -s "http://127.0.0.1:$listening/api/state?k=$key")" '.volume == 0.3' && { changed=1; break; }
    sleep 0.05
  done
  kill -TERM "$pid"; wait "$pid"
  [ -n "$changed" ] || fail "the volume command did not reach the state"
  grep -qx "volume=0.3" "$data/settings.ini" || fail "volume not saved: $(grep volume= "$data/settings.ini")"
  [ "$(sed -n 's/^remote_token=//p' "$data/settings.ini")" = "$key" ] || fail "the key changed"
  # Another player on the session bus (mpv with its MPRIS plugin): the phone
  # sees its title and its name while the program's own player is idle.
  if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v mpv >/dev/null; then
    rm -f "$data/playlist.m3u8"
    mpv --no-video --ao=pulse --loop=inf --no-terminal --volume=0 \
      --metadata-codepage=utf-8 --force-media-title="Fremder Titel" "$root/tone.wav" &
    mpv_pid=$!
    "$exe" --demo --size 160x90 >"$root/out" 2>"$root/err" &
    pid=$!
    seen=""
    for _ in $(seq 1200); do
      state=$(curl -s "http://127.0.0.1:$listening/api/state?k=$key")
      if json_holds "$state" '.app != "" and .title != "" and .playing == true'; then seen=1; break; fi
      sleep 0.05
    done
    kill -TERM "$pid"; wait "$pid"
    kill "$mpv_pid"; wait "$mpv_pid" 2>/dev/null
    [ -n "$seen" ] || fail "the other player did not reach the state: $state"
    echo "other player: $(printf '%s' "$state" | jq -c '{app, title}')"
  fi
  ;;
display-loss)
  # The X server going away under a playing program ends it like a TERM:
  # exit code 0, no assertion, and settings.ini holds a volume set just
  # before (the minute's autosave has not come yet). The program runs on an
  # X server of its own, which the test stops.
  python3 - "$root/tone.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], 'wb') as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(b''.join(struct.pack('<hh', s, s) for s in
                           (int(8000 * math.sin(2 * math.pi * 330 * i / 44100)) for i in range(44100 * 30))))
PY
  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 640x480x24 3>"$root/display" 2>"$root/xvfb.err" &
  xvfb=$!
  pids+=("$xvfb")
  quor_await 60 test -s "$root/display" || fail "no X server of its own"
  port=$(python3 -c 'import random; print(random.randrange(20000, 32000, 10))')
  mkdir -p "$data"
  printf 'remote_enabled=1\nremote_port=%s\nremote_token=abcdefgh12345678\nvolume=0.8\n' "$port" >"$data/settings.ini"
  DISPLAY=:$(head -n1 "$root/display") "$exe" --play "$root/tone.wav" --size 160x90 >"$root/out" 2>"$root/err" &
  pid=$!
  listening=""
  quor_await 120 grep -q "Remote: listening on port" "$root/err" || { cat "$root/err" >&2; fail "the remote server did not start"; }
  listening=$(sed -n 's/.*\(Fernbedienung: lauscht auf Port\|Remote: listening on port\) \([0-9]*\).*/\2/p' "$root/err" | head -1)
  key=abcdefgh12345678
  playing() { json_holds "$(curl -s "http://127.0.0.1:$listening/api/state?k=$key")" '.playing == true'; }
  quor_await 60 playing || fail "the track does not play"
  code=$(curl -s -o /dev/null -w '%{http_code}' -X POST "http://127.0.0.1:$listening/api/cmd?k=$key&a=vol&v=0.3")
  [ "$code" = 204 ] || fail "volume command gave $code"
  volume_set() { json_holds "$(curl -s "http://127.0.0.1:$listening/api/state?k=$key")" '.volume == 0.3'; }
  quor_await 60 volume_set || fail "the volume command did not reach the state"
  kill -TERM "$xvfb"
  wait "$xvfb" 2>/dev/null
  wait "$pid"
  rc=$?
  pid=
  grep -q "Assertion" "$root/err" && { cat "$root/err" >&2; fail "an assertion failed"; }
  [ "$rc" -eq 0 ] || { cat "$root/err" >&2; fail "the lost display ended the run with $rc"; }
  grep -qx "volume=0.3" "$data/settings.ini" || fail "volume not saved: $(grep volume= "$data/settings.ini")"
  grep -q "Quorvant ended" "$data/quorvant.log" || fail "no end in the log"
  ;;
dropouts)
  # The sound device running empty is told in the log: three stops of the
  # whole process while it plays leave a dropout line.
  sox -q -n -r 44100 -c 2 "$root/tone.wav" synth 30 sine 330 vol 0.2 || fail "no fixture"
  port=$(python3 -c 'import random; print(random.randrange(20000, 32000, 10))')
  key=abcdefgh12345678
  mkdir -p "$data"
  printf 'remote_enabled=1\nremote_port=%s\nremote_token=%s\n' "$port" "$key" >"$data/settings.ini"
  "$exe" --play "$root/tone.wav" --size 160x90 >"$root/out" 2>"$root/err" &
  pid=$!
  quor_await 120 grep -q "Remote: listening on port" "$root/err" || { cat "$root/err" >&2; fail "the remote server did not start"; }
  listening=$(sed -n 's/.*\(Fernbedienung: lauscht auf Port\|Remote: listening on port\) \([0-9]*\).*/\2/p' "$root/err" | head -1)
  playing() { json_holds "$(curl -s "http://127.0.0.1:$listening/api/state?k=$key")" '.playing == true and .position > 0.5'; }
  quor_await 60 playing || { cat "$root/err" >&2; fail "the track does not play"; }
  grep -q "Audio output ready" "$root/err" || fail "no sound device"
  for _ in 1 2 3; do
    kill -STOP "$pid"; sleep 0.4; kill -CONT "$pid"; sleep 0.4
  done
  quor_await 30 grep -q "(the device ran empty)" "$data/quorvant.log" ||
    { cat "$root/err" >&2; fail "no dropout line in the log"; }
  quor_stop_program
  ;;
scan-kept)
  # A first run's scan reaches library.tsv while the program runs: a kill -9
  # after it keeps the folder and every track.
  mkdir -p "$root/music"
  python3 - "$root/music" <<'PY'
import struct, sys, wave
for i in range(60):
    with wave.open(f"{sys.argv[1]}/track{i:02d}.wav", 'wb') as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000)
        w.writeframes(struct.pack('<h', 1000) * 800)
PY
  "$exe" --music-folder "$root/music" --size 160x90 >"$root/out" 2>"$root/err" &
  pid=$!
  quor_await 120 grep -q "Library: 60 tracks" "$root/err" || { cat "$root/err" >&2; fail "the scan did not end"; }
  tracks_saved() { [ "$(grep -c "^T	$root/music/track" "$data/library.tsv" 2>/dev/null)" = 60 ]; }
  quor_await 30 tracks_saved || fail "library.tsv holds $(grep -c '^T' "$data/library.tsv" 2>/dev/null) tracks after the scan"
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null
  pid=
  tracks_saved || fail "library.tsv lost tracks"
  grep -qx "F	$root/music" "$data/library.tsv" || fail "the folder is not in library.tsv"
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "ok $case_name"
