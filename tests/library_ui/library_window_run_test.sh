#!/usr/bin/env bash
# The library window in the program itself, on an X server of its own, over
# a library scanned from generated, tagged files: screenshots of every track
# view at 1280x720, at 480 px wide and at scale 2 (left in SHOTS for a look),
# then with xdotool: 'ABC' typed into the search, the one remaining row
# queued through its context menu and dragged onto a playlist (the file gains the line), a rename onto an
# existing name (nothing changes) and onto a new one. Usage:
# library_window_run_test.sh QUORVANT FIXTURE_SCRIPT SHOTS
set -uo pipefail
exe=$1
fixture=$2
shots=$3
. "$(dirname "$0")/../run_common.sh"
quor_own_x_server QUOR_LIBRARY_RUN_INNER 1280x960x24 "$@"
QUOR_CLEANUP_WAIT=1
quor_private_home library-run
export LANG=de_DE.UTF-8
mkdir -p "$shots"
fail() { echo "FAIL: $*" >&2; [ -f "$root/err" ] && tail -20 "$root/err" >&2; exit 1; }

music=$root/music
"$fixture" "$music" || fail "fixture"

shot() {  # name size view [wrapper]
  local name=$1 size=$2 view=$3
  shift 3
  "$@" "$exe" --fresh --demo --lang de --size "$size" --music-folder "$music" --library "$view" --frames 150 \
    --screenshot "$shots/$name.png" >"$root/err" 2>&1 || fail "run $name"
  [ -s "$shots/$name.png" ] || fail "no screenshot $name"
}
for view in full albums artists genres incomplete queue; do shot "library-$view" 1280x720 "$view"; done
shot library-narrow-full 480x720 full
# A filled queue: the current entry's row is drawn in the accent colour.
"$exe" --fresh --demo --lang de --size 1280x720 --music-folder "$music" --play "$music/Nordlicht" \
  --play "$music/Loose/ABC Demo.mp3" --library queue --frames 150 --screenshot "$shots/library-queue-filled.png" \
  >"$root/err" 2>&1 || fail "run queue-filled"
[ -s "$shots/library-queue-filled.png" ] || fail "no screenshot queue-filled"
shot library-narrow-albums 480x720 albums
scale2() { echo "Xft.dpi: 192" | xrdb -merge; "$@"; xrdb -remove; }
shot library-s2-full 1280x720 full scale2
shot library-s2-albums 1280x720 albums scale2

lists=$data/playlists
mkdir -p "$lists"
printf '#EXTM3U\n' >"$lists/Mix.m3u8"
printf '#EXTM3U\n/x/alt.mp3\n' >"$lists/Alt.m3u8"
"$exe" --demo --lang de --size 1280x960 --music-folder "$music" --library full >"$root/out" 2>"$root/err" &
pid=$!
# Each step waits for the state it needs (a loaded machine is slow); the
# short pauses only keep input in frames of its own.
scanned() { grep -q "Bibliothek: 9 Titel" "$root/err"; }
quor_await 120 scanned || fail "library not scanned"
quor_take_window
quor_await 600 quor_library_shown || fail "the library window did not show"
at() { xdotool mousemove "$1" "$2"; sleep 0.25; }
# Held over a few frames: the interface reads key states once per frame.
selectAll() { xdotool keydown ctrl keydown a; sleep 0.25; xdotool keyup a keyup ctrl; sleep 0.2; }
# The layout at scale 1, 1280x960: search field, first table row, the
# sidebar's playlists (Alt, then Mix), the rename button and its field.
at 300 103
xdotool click 1
sleep 0.3
xdotool type --delay 80 ABC
# The search has left one row: text in the first row, none in the second.
bright_in() { convert "$root/now.png" -crop "$1" -colorspace gray -threshold 55% -format '%[fx:int(1000*mean)]' info:; }
one_row() { quor_look "$root/now.png"; [ "$(bright_in 240x12+312+205)" -gt 10 ] && [ "$(bright_in 240x12+312+235)" -lt 5 ]; }
quor_await 30 one_row || fail "the search for ABC did not leave one row"
cp "$root/now.png" "$shots/library-search-abc.png"
# The row's context menu: "Zur Warteschlange" queues it.
at 340 211
xdotool click 3
sleep 0.5
import -window root "$shots/library-context-menu.png"
at 390 282
xdotool click 1
queued() { grep -qx "$music/Loose/ABC Demo.mp3" "$data/playlist.m3u8" 2>/dev/null; }
quor_await 30 queued || fail "the context menu did not queue the row: $(cat "$data/playlist.m3u8" 2>&1)"
at 340 211
xdotool mousedown 1
sleep 0.3
for p in "345 215" "350 225" "300 400" "200 600" "100 700" "100 707"; do at $p; done
import -window root "$shots/library-drag.png"
xdotool mouseup 1
dropped() { [ "$(cat "$lists/Mix.m3u8")" = "$(printf '#EXTM3U\n%s' "$music/Loose/ABC Demo.mp3")" ]; }
quor_await 30 dropped || fail "drop: Mix.m3u8 is $(cat "$lists/Mix.m3u8")"

at 100 707
xdotool click 1
sleep 0.5
at 754 151
xdotool click 1
sleep 0.5
at 880 180
xdotool click 1
sleep 0.3
selectAll
xdotool type --delay 80 Alt
xdotool key Return
sleep 0.8
import -window root "$shots/library-rename-refused.png"
[ "$(cat "$lists/Alt.m3u8")" = "$(printf '#EXTM3U\n/x/alt.mp3')" ] || fail "rename overwrote Alt"
[ -f "$lists/Mix.m3u8" ] || fail "rename onto Alt moved Mix"
# Enter leaves the field; the popup stays open for another name.
at 880 180
xdotool click 1
sleep 0.3
selectAll
import -window root "$shots/library-rename-selected.png"
xdotool type --delay 80 Neu
import -window root "$shots/library-rename-typed.png"
xdotool key Return
renamed() { [ -f "$lists/Neu.m3u8" ] && [ ! -f "$lists/Mix.m3u8" ]; }
quor_await 30 renamed || fail "rename to Neu: $(ls -la "$lists")"
grep -q "ABC Demo.mp3" "$lists/Neu.m3u8" || fail "Neu lost its line"
import -window root "$shots/library-renamed.png"
echo "ok"
