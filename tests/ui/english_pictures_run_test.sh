#!/usr/bin/env bash
# Pictures of the English interface hold no German word: every settings page
# (the Fernsteuerung page with the remote and the internet switch on, the
# alarm page with the alarm on), the library window and the tag editor are
# taken as screenshots and read back by tesseract; no word of the German
# interface texts that no English text uses may appear. The Info page is
# left out: its changelog is German by design. Optionally SHOTS=folder keeps
# the pictures; QUOR_TEST_DPI=192 with QUOR_TEST_SCREEN=2560x1440x24 runs at
# interface scale 2.
# Usage: english_pictures_run_test.sh QUORVANT SOURCE_DIR
set -uo pipefail
exe=$1
src=$2
command -v tesseract >/dev/null || { echo "SKIP: tesseract-ocr is not installed"; exit 77; }
. "$(dirname "$0")/../run_common.sh"
quor_own_x_server QUOR_ENGLISH_PICTURES_INNER "${QUOR_TEST_SCREEN:-1280x720x24}" "$@"
quor_private_home english-pictures
mkdir -p "$data"
[ -n "${QUOR_TEST_DPI:-}" ] && echo "Xft.dpi: $QUOR_TEST_DPI" | xrdb -merge
export LANG=C.UTF-8
export QUORVANT_UPDATE_URL=https://127.0.0.1:9/manifest.json  # nothing leaves the machine
fail() { echo "FAIL: $*" >&2; exit 1; }

/usr/bin/python3 "$(dirname "$0")/german_words.py" "$src" >"$root/german" || fail "no German word list"
[ "$(wc -l <"$root/german")" -gt 300 ] || fail "the German word list is too short"
sox -n -r 44100 -c 2 -b 16 "$root/t.wav" synth 1 sine 440 2>/dev/null && lame --quiet --tt Title --ta Band "$root/t.wav" "$root/t.mp3" ||
  fail "no MP3 fixture"

# One picture: settings lines, then start options. A window that is not
# fully there yet (a loaded machine) reads as almost nothing: the picture is
# then taken again after more frames, up to three times.
shot() {
  local name=$1 lines=$2
  shift 2
  local frames
  for frames in 30 120 400; do
    printf '%b' "$lines" >"$data/settings.ini"
    timeout -k 5 300 "$exe" --lang en --size 1280x720 --frames "$frames" --screenshot "$root/$name.png" "$@" \
      >"$root/out" 2>"$root/err" || { cat "$root/err" >&2; fail "$name: the program failed"; }
    # Larger and inverted the light-on-dark text reads more reliably. Two
    # readings: the grey picture keeps dim texts (hints, switched-off rows),
    # the black-and-white one keeps the rows in framed boxes (the tag
    # editor's fields), which tesseract's layout step loses in grey.
    convert "$root/$name.png" -resize 200% -negate "$root/$name-ocr.png" &&
      convert "$root/$name.png" -resize 200% -colorspace gray -negate -threshold 60% "$root/$name-bw.png" ||
      fail "$name: convert could not prepare the picture"
    { tesseract "$root/$name-ocr.png" - 2>"$root/ocr-err" || cat "$root/ocr-err" >&2
      tesseract "$root/$name-bw.png" - 2>"$root/ocr-err" || cat "$root/ocr-err" >&2; } |
      tr 'A-ZÄÖÜ' 'a-zäöü' | tr -c 'a-zäöüß\n' ' ' | tr ' ' '\n' | grep -x '.\{5,\}' | sort -u >"$root/$name.words"
    [ "$(wc -l <"$root/$name.words")" -gt 8 ] && break
  done
  [ -n "${SHOTS:-}" ] && cp "$root/$name.png" "$SHOTS/"
  [ "$(wc -l <"$root/$name.words")" -gt 8 ] ||
    fail "$name: tesseract read almost nothing ($(tr '\n' ' ' <"$root/$name.words"); program: $(tail -3 "$root/err" | tr '\n' ' '))"
  local german
  german=$(grep -Fxf "$root/german" "$root/$name.words" | tr '\n' ' ')
  [ -z "$german" ] || fail "$name: German words in the English interface: $german"
  echo "$name: $(wc -l <"$root/$name.words") words read, none German"
}

quiet='show_splash=0\ndonation_hint_disabled=1\n'
for page in look overlays playback audio light system coffee; do
  shot "$page" "$quiet" --settings "$page"
done
shot extras "${quiet}alarm_enabled=1\n" --settings extras
shot remote "${quiet}remote_enabled=1\nremote_internet=1\nremote_party=1\nremote_qr_overlay=1\n" --settings remote
shot library "$quiet" --library full
shot tags "$quiet" --edit-tags "$root/t.mp3"
