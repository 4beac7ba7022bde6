#!/usr/bin/env bash
# A normal start on the settings page System with a private data folder on an
# X server of its own; an xdotool click on the check box "FPS/BPM anzeigen"
# reaches settings.ini after SIGTERM. Usage: settings_click_run_test.sh QUORVANT
set -uo pipefail
exe=$1
if [ -z "${QUOR_SETTINGS_CLICK_INNER:-}" ]; then
  export QUOR_SETTINGS_CLICK_INNER=1
  exec xvfb-run -a -s "-noreset -screen 0 1280x720x24" "$0" "$@"
fi
root=$(mktemp -d "${QUOR_TEST_ROOT:-${TMPDIR:-/tmp}}/settings-click.XXXXXX")
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT
export HOME=$root/home XDG_DATA_HOME=$root/home/.local/share XDG_CONFIG_HOME=$root/home/.config
export XDG_RUNTIME_DIR=$root/run TMPDIR=$root/tmp LANG=de_DE.UTF-8
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$TMPDIR" && chmod 700 "$XDG_RUNTIME_DIR"
data=$XDG_DATA_HOME/Quorvant
fail() { echo "FAIL: $*" >&2; [ -f "$data/settings.ini" ] && cat "$data/settings.ini" >&2; exit 1; }

"$exe" --demo --settings system --size 1280x720 >"$root/out" 2>"$root/err" &
pid=$!
wid=
for _ in $(seq 100); do
  wid=$(xdotool search --onlyvisible --name Quorvant 2>/dev/null | head -n1)
  [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || fail "no window"
xdotool windowmove "$wid" 0 0
xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
sleep 3  # past the splash
# The window is centred: 860 x 640 at (210, 40); the check box of the
# second row of the window options lies at (417, 494).
xdotool mousemove 400 400
sleep 0.3
xdotool mousemove 417 494
sleep 0.3
xdotool click 1
sleep 0.5
kill -TERM "$pid"
wait "$pid"
rc=$?
pid=
[ "$rc" -eq 0 ] || { cat "$root/err" >&2; fail "exit code $rc after SIGTERM"; }
ini=$data/settings.ini
[ -f "$ini" ] || fail "no settings.ini"
grep -qx "show_hud=1" "$ini" || grep -qx "show_hud=true" "$ini" || fail "the click did not reach show_hud"
echo "ok"
