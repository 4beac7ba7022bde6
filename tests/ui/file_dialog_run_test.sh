#!/usr/bin/env bash
# The program's file dialog end to end: "Dateien" in the media bar of an
# empty player opens the dialog, the frame loop queues what comes back.
#   fake: a stand-in zenity first on PATH answers three files; they reach
#         the queue in the dialog's order, and the dialog knew its window.
#   real: the real zenity; a path typed into it and Return.
# Runs on an X server of its own (xvfb-run). Usage: file_dialog_run_test.sh QUORVANT CASE
set -uo pipefail
exe=$1
case_name=$2
. "$(dirname "$0")/../run_common.sh"
# Its own server: windows of other tests running beside it must not be
# the ones xdotool finds and clicks.
quor_own_x_server QUOR_DIALOG_INNER 1280x720x24 "$@"
QUOR_CLEANUP_WAIT=1
quor_private_home dialog-run
mkdir -p "$root/music" "$root/bin"
fail() { echo "FAIL: $*" >&2; [ -f "$root/run.err" ] && tail -20 "$root/run.err" >&2; exit 1; }
command -v xdotool >/dev/null || exit 77

for i in 1 2 3; do
  sox -n -r 44100 -c 2 "$root/music/t$i.wav" synth 4 sine $((300 + 100 * i)) || fail "sox"
done

# Starts the program and clicks "Dateien" (the first button of the bar's
# second row at scale 1) until `opened` says a dialog came up: the start
# picture may still cover the bar at first.
start_and_click_files() {
  local opened=$1
  "$exe" --lang de --size 1280x720 >"$root/run.out" 2>"$root/run.err" &
  pid=$!
  wid=$(timeout 30 xdotool search --sync --name '^Quorvant' | head -1)
  [ -n "$wid" ] || fail "no window"
  for _ in $(seq 10); do
    xdotool mousemove --window "$wid" 355 680 click 1
    for _ in $(seq 30); do
      $opened && return 0
      sleep 0.1
    done
  done
  fail "no dialog opened"
}
zenity_window() {
  z=$(xdotool search --onlyvisible --class zenity 2>/dev/null | head -1)
  [ -n "$z" ]
}
fake_asked() { [ -s "$root/zenity.argv" ]; }

# The playlist file holds exactly these paths, in this order (waits up to 20 s).
expect_playlist() {
  local want
  want=$(printf '%s\n' "$@")
  for _ in $(seq 200); do
    [ -f "$data/playlist.m3u8" ] && [ "$(grep -v '^#' "$data/playlist.m3u8")" = "$want" ] && return 0
    sleep 0.1
  done
  fail "playlist: $(cat "$data/playlist.m3u8" 2>/dev/null)"
}

case $case_name in
fake)
  cat >"$root/bin/zenity" <<EOS
#!/bin/sh
printf '%s\n' "\$@" > '$root/zenity.argv'
printf '%s\n' '$root/music/t3.wav' '$root/music/t1.wav' '$root/music/t2.wav'
EOS
  chmod +x "$root/bin/zenity"
  PATH=$root/bin:$PATH start_and_click_files fake_asked
  expect_playlist "$root/music/t3.wav" "$root/music/t1.wav" "$root/music/t2.wav"
  grep -qx -- "--file-selection" "$root/zenity.argv" || fail "zenity arguments"
  grep -q -- "^--attach=0x[0-9a-f]\+$" "$root/zenity.argv" || fail "the dialog is not attached to the window"
  ;;
real)
  command -v zenity >/dev/null || exit 77
  z=""
  start_and_click_files zenity_window
  # The chooser takes keys only once it has drawn itself, which a loaded
  # machine delays: the path goes into its location field (Ctrl+L), and is
  # typed again while the dialog is still open.
  for _ in 1 2 3 4; do
    sleep 1.5
    zenity_window || break
    xdotool windowfocus --sync "$z"
    xdotool key ctrl+l
    sleep 0.3
    xdotool key ctrl+a
    xdotool type --delay 20 "$root/music/t2.wav"
    sleep 0.5
    xdotool key Return
    for _ in $(seq 50); do
      [ -f "$data/playlist.m3u8" ] && grep -q "t2.wav" "$data/playlist.m3u8" && break 2
      sleep 0.1
    done
  done
  expect_playlist "$root/music/t2.wav"
  ;;
*) fail "unknown case $case_name" ;;
esac
exit 0
