# Shared start of the tests that run the program itself, sourced by each of
# them.
#   quor_own_x_server INNER_VAR SCREEN ARGS...  runs the script again under
#       xvfb-run on an X server of its own (INNER_VAR marks the inner run),
#       so that windows and layouts of tests beside it are not touched.
#   quor_private_root NAME  makes $root, a fresh folder, $pid (the program
#       started by the test) and $pids (further processes it started): all
#       of them ended and $root removed on exit. Set QUOR_CLEANUP_WAIT=1 to
#       wait for them after ending them.
#   quor_private_home NAME  the same, with a private HOME and XDG folders
#       under $root and $data, the program's data folder.
#   quor_take_window [LABEL]  waits for the program's window and focuses it
#       ($wid).
#   quor_stop_program  ends $pid with SIGTERM; it must exit with 0.
#   quor_await SECONDS COMMAND...  polls COMMAND until it succeeds, at most
#       SECONDS: a loaded machine draws, answers and plays slower, so a step
#       waits for the state it needs, never for a fixed time.
#   quor_look FILE  a screenshot of the whole screen, after moving the mouse
#       by a pixel (the interface fades after a while without input).
#   quor_library_shown  true once the library window's title is drawn, that
#       is, once the start screen has faded (scale 1, window at 0, 0).

quor_own_x_server() {
  local inner=$1 screen=$2
  shift 2
  if [ -z "${!inner:-}" ]; then
    export "$inner=1"
    exec xvfb-run -a -s "-noreset -screen 0 $screen" "$0" "$@"
  fi
}

quor_cleanup() {
  local p
  for p in $pid "${pids[@]}"; do kill "$p" 2>/dev/null; done
  if [ -n "${QUOR_CLEANUP_WAIT:-}" ]; then
    for p in $pid "${pids[@]}"; do wait "$p" 2>/dev/null; done
  fi
  rm -rf "$root"
}

quor_private_root() {
  root=$(mktemp -d "${QUOR_TEST_ROOT:-${TMPDIR:-/tmp}}/$1.XXXXXX")
  pid=
  pids=()
  trap quor_cleanup EXIT
}

quor_private_home() {
  quor_private_root "$1"
  export HOME=$root/home XDG_DATA_HOME=$root/home/.local/share XDG_CONFIG_HOME=$root/home/.config
  export XDG_RUNTIME_DIR=$root/run TMPDIR=$root/tmp
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$TMPDIR" && chmod 700 "$XDG_RUNTIME_DIR"
  data=$XDG_DATA_HOME/Quorvant
}

# Waits up to two minutes (a loaded machine starts slowly) for the program's window, then puts it at (0, 0)
# with the focus; $wid names it. Calls the script's fail without one (its
# message begins with the optional LABEL).
quor_take_window() {
  wid=
  for _ in $(seq 1200); do
    wid=$(xdotool search --onlyvisible --name Quorvant 2>/dev/null | head -n1)
    [ -n "$wid" ] && break
    sleep 0.1
  done
  [ -n "$wid" ] || fail "${1:+$1: }no window"
  xdotool windowmove "$wid" 0 0
  xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
}

# Ends the program ($pid) with SIGTERM and waits for it. Calls the script's
# fail, after its standard error ($root/err), unless it exits with 0.
quor_stop_program() {
  kill -TERM "$pid"
  wait "$pid"
  local rc=$?
  pid=
  [ "$rc" -eq 0 ] || { cat "$root/err" >&2; fail "exit code $rc after SIGTERM"; }
}

quor_await() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do [ "$SECONDS" -ge "$end" ] && return 1; sleep 0.2; done
}

# The program reads the pointer once a frame: a move there and back within
# one frame is no input to it, so each look moves one pixel, to the right and
# back to the left by turns.
quor_nudge=1
quor_look() {
  xdotool mousemove_relative -- "$quor_nudge" 0
  quor_nudge=$((-quor_nudge))
  # The interface comes back over the frames after the move; a loaded
  # machine draws only a few of them a second.
  sleep 1
  import -window root "$1"
}

quor_library_shown() {
  quor_look "$root/library-shown.png"
  [ "$(convert "$root/library-shown.png" -crop 120x24+60+92 -format '%[fx:int(1000*mean)]' info:)" -gt 100 ]
}
