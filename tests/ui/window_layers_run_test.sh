#!/usr/bin/env bash
# Layers in pictures of the program itself (1280x720, scale 1), read back by
# tesseract after a gain, as a bright screen in a dark room shows them: the
# meters panel's rows do not shine through the library window that lies
# over them, the track table does not shine through the tag editor over it,
# and a toast is written in front of the open library window, also where
# its line crosses the table (640x360 at scale 2). Each reading has a
# control that the same pipeline reads what lies in the open. Optionally
# SHOTS=folder keeps the pictures.
# Usage: window_layers_run_test.sh QUORVANT FIXTURE_SCRIPT
set -uo pipefail
exe=$1
fixture=$2
command -v tesseract >/dev/null || { echo "SKIP: tesseract-ocr is not installed"; exit 77; }
. "$(dirname "$0")/../run_common.sh"
quor_own_x_server QUOR_WINDOW_LAYERS_INNER 1280x720x24 "$@"
QUOR_CLEANUP_WAIT=1
quor_private_home window-layers
mkdir -p "$data"
export LANG=de_DE.UTF-8
fail() { echo "FAIL: $*" >&2; [ -f "$root/err" ] && tail -5 "$root/err" >&2; exit 1; }
printf 'show_splash=0\ndonation_hint_disabled=1\n' >"$data/settings.ini"
music=$root/music
"$fixture" "$music" >/dev/null || fail "fixture"

# The words tesseract reads in a part of a picture (WxH+X+Y), four ways:
# gained tenfold and fivefold and cut at half grey (what lies faintly
# behind stands out), and gained twofold, in grey and cut at three quarters
# (the framed fields, whose own texts a higher gain drowns).
read_words() {
  local look gain cut
  for look in "10 50" "20 50" "50 -" "50 75"; do
    read -r gain cut <<<"$look"
    local cutting=()
    [ "$cut" = - ] || cutting=(-threshold "$cut%")
    convert "$1" -crop "$2" +repage -colorspace gray -level "0,$gain%" -resize 300% -negate "${cutting[@]}" \
      "$root/part.png" || fail "convert could not prepare $1"
    tesseract "$root/part.png" - 2>/dev/null
  done | tr 'A-ZÄÖÜ' 'a-zäöü' | tr -c 'a-zäöüß\n' ' ' | tr ' ' '\n' | grep -x '.\{3,\}' | sort -u
}
shot() {  # name args...
  local name=$1
  shift
  timeout -k 5 300 "$exe" --demo --lang de --size 1280x720 --music-folder "$music" --frames 150 \
    --screenshot "$root/$name.png" "$@" >"$root/out" 2>"$root/err" || fail "$name: the program failed"
  [ -n "${SHOTS:-}" ] && cp "$root/$name.png" "$SHOTS/"
  return 0
}
# expect_none PICTURE PART WORDS...: none of the words is read there.
expect_none() {
  local picture=$1 part=$2 seen
  shift 2
  seen=$(read_words "$picture" "$part" | grep -Fx "$(printf '%s\n' "$@")" | tr '\n' ' ')
  [ -z "$seen" ] || fail "$(basename "$picture") $part: read through the window: $seen"
}
# expect_some PICTURE PART WORDS...: at least one of the words is read there.
expect_some() {
  local picture=$1 part=$2
  shift 2
  read_words "$picture" "$part" | grep -qFx "$(printf '%s\n' "$@")" ||
    fail "$(basename "$picture") $part: none of $* read (read: $(read_words "$picture" "$part" | tr '\n' ' '))"
}

# The meters panel is 250 x 160 at the top right; the library window's top
# right corner lies over its lower four rows, which the panel's top two
# rows show in the open.
shot hud --library full --hud
expect_some "$root/hud.png" 200x40+1020+28 bpm fps
expect_none "$root/hud.png" 170x96+1016+80 bass high energy
echo "meters panel: hidden behind the library window"

# The tag editor (860 x 640, centred) over the track table: the fields lie
# where the table's rows of other albums are.
shot tags --library full --edit-tags "$music/Sandbank/01 Ebbe.flac"
expect_some "$root/tags.png" 620x320+220+90 sandbank küstenfunk
expect_none "$root/tags.png" 620x320+220+90 aurora kollektiv nordlicht polarnacht kaltfront erstes skizze abspielen karaoke
echo "tag editor: the table does not shine through"

# A toast (Y switches the lyrics and says so) with the library window open.
"$exe" --demo --lang de --size 1280x720 --music-folder "$music" --library full >"$root/out" 2>"$root/err" &
pid=$!
quor_take_window
quor_await 600 quor_library_shown || fail "the library window did not show"
toast_read() {
  xdotool key y
  sleep 0.5
  import -window root "$root/toast.png"
  read_words "$root/toast.png" 600x30+340+560 | grep -qx songtexte
}
quor_await 120 toast_read || fail "no toast read in front of the library window"
[ -n "${SHOTS:-}" ] && cp "$root/toast.png" "$SHOTS/"
quor_stop_program
echo "toast: in front of the library window"

# At 640x360 and scale 2 the toast's line crosses the table's first row: the
# toast is read there, and nothing of the row through it.
echo "Xft.dpi: 192" | xrdb -merge
"$exe" --demo --lang de --size 640x360 --music-folder "$music" --library full >"$root/out" 2>"$root/err" &
pid=$!
quor_take_window
band=200x36+540+412
toast_alone() {
  xdotool key y
  sleep 0.5
  import -window root "$root/toast2.png"
  read_words "$root/toast2.png" "$band" >"$root/toast2.words"
  grep -qx songtexte "$root/toast2.words"
}
quor_await 300 toast_alone || fail "no toast read over the table at scale 2 ($(tr '\n' ' ' <"$root/toast2.words"))"
[ -n "${SHOTS:-}" ] && cp "$root/toast2.png" "$SHOTS/"
expect_none "$root/toast2.png" "$band" erstes licht aurora kollektiv nordlicht
quor_stop_program
xrdb -remove
echo "toast: on its own over the table"
echo "ok"
