#!/usr/bin/env bash
# The QR codes the program shows read back from screenshots by zbarimg: the
# Fernsteuerung page and the QR card in every corner and size, each carrying
# exactly the relay pairing link made from hand-written settings and a relay
# address given by QUORVANT_RELAY_URL (a closed port on loopback: nothing is
# reached). Optionally SHOTS=folder keeps the pictures; QUOR_TEST_DPI=192
# with QUOR_TEST_SCREEN=2560x1440x24 runs at interface scale 2.
# Usage: remote_qr_run_test.sh QUORVANT
set -uo pipefail
exe=$1
. "$(dirname "$0")/../run_common.sh"
quor_own_x_server QUOR_REMOTE_QR_INNER "${QUOR_TEST_SCREEN:-1280x720x24}" "$@"
quor_private_home remote-qr
export LANG=${QUOR_TEST_LANG:-de_DE.UTF-8}
mkdir -p "$data"
[ -n "${QUOR_TEST_DPI:-}" ] && echo "Xft.dpi: $QUOR_TEST_DPI" | xrdb -merge
screen=${QUOR_TEST_SCREEN:-1280x720x24}
screen_h=${screen#*x}
screen_h=${screen_h%%x*}
export QUORVANT_RELAY_URL=https://127.0.0.1:9/relay
export QUORVANT_UPDATE_URL=https://127.0.0.1:9/manifest.json  # the daily check stays on loopback too
room=room4711abcdefgh
phone=phoneTokenAbc123
key=AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8  # bytes 0..31
expected="https://127.0.0.1:9/#r=$room&t=$phone&k=$key"
fail() { echo "FAIL: $*" >&2; cat "$root/err" >&2 2>/dev/null; exit 1; }

# One run: extra settings lines, start options; the decoded text must match.
shot() {
  local name=$1 lines=$2
  shift 2
  {
    printf 'remote_enabled=1\nremote_internet=1\nremote_room=%s\nremote_app_token=appTokenXyz789\n' "$room"
    printf 'remote_phone_token=%s\nremote_key=%s\nremote_token=abcdefghjkmnpqrs\nremote_port=18766\n' "$phone" "$key"
    printf '%b' "$lines"
  } >"$data/settings.ini"
  "$exe" --demo --size 1280x720 "$@" >"$root/out" 2>"$root/err" &
  pid=$!
  quor_take_window "$name"
  # Screenshots until a code reads (the splash goes first), at most 30.
  local got=
  for i in $(seq 30); do
    # A small move keeps the interface shown, near the window's lower left
    # corner, away from the code.
    xdotool mousemove $((4 + i % 2)) $((screen_h - 8))
    sleep 1
    import -window root "$root/$name.png"
    got=$(zbarimg --quiet --raw "$root/$name.png" 2>/dev/null)
    [ -n "$got" ] && break
  done
  [ -n "${SHOTS:-}" ] && cp "$root/$name.png" "$SHOTS/"
  if [ "$name" = page ]; then
    # "Adresse kopieren": the settings window is centred, the button lies at
    # (679, 354) of a 1280 x 720 display, twice that at scale 2.
    local f=$(( ${screen%%x*} / 1280 ))
    xdotool mousemove $((679 * f)) $((354 * f))
    sleep 0.5
    xdotool click 1
    local copied=
    for _ in $(seq 20); do
      sleep 0.2
      copied=$(xclip -o -selection clipboard 2>/dev/null)
      [ -n "$copied" ] && break
    done
    [ "$copied" = "$expected" ] || fail "clipboard holds '$copied'"
    echo "ok clipboard"
  fi
  kill -TERM "$pid"
  wait "$pid"
  pid=
  [ "$got" = "$expected" ] || fail "$name: read '$got', expected '$expected'"
  echo "ok $name"
}

shot page "" --settings remote
[ -n "${QUOR_QR_PAGE_ONLY:-}" ] && exit 0
for corner in 0 1 2 3; do
  for size in 0 1 2; do
    shot "card-$corner-$size" "remote_qr_overlay=1\nremote_qr_corner=$corner\nremote_qr_size=$size\n"
  done
done
echo "ok"
