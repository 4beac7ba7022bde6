#!/usr/bin/env bash
# A normal start on the settings page System with a private data folder on an
# X server of its own; an xdotool click on the check box "FPS/BPM anzeigen"
# reaches settings.ini after SIGTERM. Usage: settings_click_run_test.sh QUORVANT
set -uo pipefail
exe=$1
. "$(dirname "$0")/../run_common.sh"
quor_own_x_server QUOR_SETTINGS_CLICK_INNER 1280x720x24 "$@"
quor_private_home settings-click
export LANG=de_DE.UTF-8
fail() { echo "FAIL: $*" >&2; [ -f "$data/settings.ini" ] && cat "$data/settings.ini" >&2; exit 1; }

"$exe" --demo --settings system --size 1280x720 >"$root/out" 2>"$root/err" &
pid=$!
quor_take_window
sleep 3  # past the splash
# The window is centred: 860 x 640 at (210, 40); the check box of the
# second row of the window options lies at (417, 494).
xdotool mousemove 400 400
sleep 0.3
xdotool mousemove 417 494
sleep 0.3
xdotool click 1
sleep 0.5
quor_stop_program
ini=$data/settings.ini
[ -f "$ini" ] || fail "no settings.ini"
grep -qx "show_hud=1" "$ini" || grep -qx "show_hud=true" "$ini" || fail "the click did not reach show_hud"
echo "ok"
