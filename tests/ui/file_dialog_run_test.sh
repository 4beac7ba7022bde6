#!/usr/bin/env bash
# The program's file dialog end to end: "Dateien" in the media bar of an
# empty player opens the dialog, the frame loop queues what comes back.
#   fake: a stand-in zenity first on PATH answers three files; they reach
#         the queue in the dialog's order, and the dialog knew its window.
#   real: the real zenity; a path typed into it and Return.
#   folders: "Ordner hinzufügen" in the library window's music folders view;
#         the stand-in answers a folder, which is listed, written to
#         library.tsv and scanned; its bin button takes it out again. Then
#         the view with a folder that is away, German and English, scale 1
#         and 2 (screenshots in folder-shots/ of the working folder).
# Runs on an X server of its own (xvfb-run). Usage: file_dialog_run_test.sh QUORVANT CASE
set -uo pipefail
exe=$1
case_name=$2
. "$(dirname "$0")/../run_common.sh"
# Its own server: windows of other tests running beside it must not be
# the ones xdotool finds and clicks. Scale 2 needs twice the screen.
screen=1280x720x24
[ "$case_name" = folders ] && screen=2560x1800x24
quor_own_x_server QUOR_DIALOG_INNER $screen "$@"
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
folders)
  shots=$PWD/folder-shots
  mkdir -p "$shots"
  cat >"$root/bin/zenity" <<EOS
#!/bin/sh
printf '%s\n' "\$@" > '$root/zenity.argv'
printf '%s\n' '$root/music'
EOS
  chmod +x "$root/bin/zenity"
  lib=$data/library.tsv
  # Wait up to 30 s (2 s) for the command to hold.
  wait_for() { for _ in $(seq 300); do "$@" && return 0; sleep 0.1; done; return 1; }
  wait_short() { for _ in $(seq 20); do "$@" && return 0; sleep 0.1; done; return 1; }
  # The log speaks the language of the run.
  scanned() { [ "$(grep -cE "(Bibliothek: $1 Titel|Library: $1 tracks)" "$root/run.err")" -ge 1 ]; }
  tracks_saved() { [ "$(grep -c "^T	$root/music/t[123].wav	" "$lib" 2>/dev/null)" = "$1" ]; }
  folder_saved() { grep -qxF "F	$root/music" "$lib" 2>/dev/null; }
  no_folder_saved() { ! grep -q "^F" "$lib"; }
  start() {  # lang scale
    local scale=$2
    [ "$scale" = 2 ] && echo "Xft.dpi: 192" | xrdb -merge
    PATH=$root/bin:$PATH "$exe" --lang "$1" --size 1280x900 --library full >"$root/run.out" 2>"$root/run.err" &
    pid=$!
    wid=$(timeout 30 xdotool search --sync --name '^Quorvant' | head -1)
    [ -n "$wid" ] || fail "no window"
    xdotool windowmove "$wid" 0 0
    [ "$scale" = 2 ] && xrdb -remove
    wait_for grep -qE "(Bibliothek: .* Titel|Library: .* tracks)" "$root/run.err" || fail "no first scan"
  }
  stop() {
    kill -TERM "$pid"
    wait "$pid" || fail "exit code $? after SIGTERM"
    pid=
  }
  # At scale 1 in a 1280x900 window: the sidebar's "Musikordner" and "Alle
  # Titel", the view's "Ordner hinzufügen" and the first folder's bin
  # button; at scale 2 the window and every length are twice as large.
  click() { xdotool mousemove --window "$wid" $(($1 * $3)) $(($2 * $3)) click 1; sleep 0.3; }
  folder_view() { click 100 723 "${1:-1}"; }

  # Added through the dialog: listed in library.tsv at once, then scanned.
  start de 1
  for _ in $(seq 20); do
    folder_view
    click 340 184 1
    wait_short fake_asked && break
  done
  fake_asked || fail "no dialog opened"
  grep -qx -- "--directory" "$root/zenity.argv" || fail "not a folder dialog: $(cat "$root/zenity.argv")"
  wait_for folder_saved || fail "the folder is not in library.tsv: $(cat "$lib" 2>/dev/null)"
  import -window root "$shots/folder-added-de.png"
  wait_for scanned 3 || fail "the folder was not scanned"
  sleep 0.5
  import -window root "$shots/folder-scanned-de.png"
  click 100 182 1  # "Alle Titel"
  sleep 0.5
  import -window root "$shots/folder-tracks-de.png"
  stop
  tracks_saved 3 || fail "the tracks are not in library.tsv: $(cat "$lib")"

  # Away (an unplugged drive) for four starts: shown as such, every track kept.
  mv "$root/music" "$root/unplugged"
  for lang in de en; do
    for scale in 1 2; do
      start $lang $scale
      sleep 5  # the start picture fades out (only pictures to look at follow)
      folder_view $scale
      sleep 1.5
      import -window root "$shots/folder-away-$lang-s$scale.png"
      away="Musikordner nicht erreichbar"
      [ $lang = en ] && away="Music folder not reachable"
      grep -q "$away: $root/music" "$root/run.err" || fail "the folder away is not logged ($lang)"
      stop
      tracks_saved 3 || fail "tracks lost while the folder was away ($lang, $scale): $(cat "$lib")"
    done
  done
  mv "$root/unplugged" "$root/music"

  # Taken out with the bin button: at once from library.tsv, its tracks with
  # the scan that follows.
  start de 1
  wait_for scanned 3 || fail "the folder was not scanned when back"
  for _ in $(seq 20); do
    folder_view
    click 281 229 1
    wait_short no_folder_saved && break
  done
  no_folder_saved || fail "the folder is still in library.tsv"
  wait_for scanned 0 || fail "the tracks did not leave"
  stop
  tracks_saved 0 || fail "tracks left in library.tsv: $(cat "$lib")"
  ;;
*) fail "unknown case $case_name" ;;
esac
exit 0
