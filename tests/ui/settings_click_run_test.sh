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
# The window is centred: 860 x 640 at (210, 40); the check box of the
# second row of the window options lies at (417, 494). Each step waits for
# what it needs to see: the settings window drawn (its title), then the box
# ticked (the tick's blue) before the program is ended.
mean_at() { convert "$root/now.png" -crop "$1" -format "%[fx:int(1000*$2)]" info:; }
drawn() { quor_look "$root/now.png"; [ "$(mean_at 100x20+226+56 mean)" -gt 100 ]; }
ticked() { quor_look "$root/now.png"; [ $(($(mean_at 12x12+411+488 mean.b) - $(mean_at 12x12+411+488 mean.r))) -gt 150 ]; }
xdotool mousemove 400 400
quor_await 600 drawn || fail "the settings window did not show"
ticked && fail "the box is ticked already"
xdotool mousemove 417 494
sleep 0.3
for _ in 1 2 3; do
  xdotool click 1
  quor_await 60 ticked && break
done
quor_stop_program
ini=$data/settings.ini
[ -f "$ini" ] || fail "no settings.ini"
grep -qx "show_hud=1" "$ini" || grep -qx "show_hud=true" "$ini" || fail "the click did not reach show_hud"
echo "ok"
