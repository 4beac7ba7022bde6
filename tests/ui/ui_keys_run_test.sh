#!/usr/bin/env bash
# A normal start with a private data folder on an X server of its own, keys
# typed by their labels with xdotool on a US and a German layout; after
# SIGTERM settings.ini holds what the keys changed. Usage:
# ui_keys_run_test.sh QUORVANT LAYOUT
set -uo pipefail
exe=$1
layout=$2
. "$(dirname "$0")/../run_common.sh"
# Its own server: a layout set here must not reach other tests' windows.
quor_own_x_server QUOR_UI_KEYS_INNER 1280x720x24 "$@"
quor_private_home ui-keys
export LANG=de_DE.UTF-8
fail() { echo "FAIL ($layout): $*" >&2; [ -f "$data/settings.ini" ] && cat "$data/settings.ini" >&2; exit 1; }

setxkbmap "$layout" || fail "setxkbmap $layout"
setxkbmap -query | grep -q "layout: *$layout" || fail "layout not set"

"$exe" --demo --size 640x360 >"$root/out" 2>"$root/err" &
pid=$!
quor_take_window
xdotool mousemove 320 180
sleep 3  # past the splash

key() {
  xdotool key --delay 80 "$@"
  sleep 0.4
}
# y toggles the lyrics once; z (twice) runs the sleep timer. Were the keys
# taken by position, a German z would toggle the lyrics twice and y nothing.
key y
key z
key z
# Two steps up, one down: 0.8 + 0.05 + 0.05 - 0.05.
key plus
key plus
key minus
# T keeps the window on top; V and S open the mode menu and the settings
# (checked without a window elsewhere), and F11 still reaches the program.
key t
key v
key s
key F11
# Full screen once the window covers the screen.
# The keys are taken in order, so once F11 shows, the others were taken too.
full() { xdotool getwindowgeometry "$wid" 2>/dev/null | grep -q "Geometry: 1280x720"; }
quor_await 600 full || fail "F11 did not reach the program"
quor_stop_program
ini=$data/settings.ini
[ -f "$ini" ] || fail "no settings.ini"
grep -qx "lyrics_mode=0" "$ini" || fail "Y did not switch the lyrics off (or Z switched them back)"
volume=$(sed -n 's/^volume=//p' "$ini")
awk -v v="$volume" 'BEGIN { exit !(v > 0.849 && v < 0.851) }' || fail "volume $volume, expected 0.85"
grep -qx "always_on_top=1" "$ini" || grep -qx "always_on_top=true" "$ini" || fail "T not saved"
grep -qx "fullscreen=1" "$ini" || grep -qx "fullscreen=true" "$ini" || fail "F11 not saved"
echo "ok ($layout)"
