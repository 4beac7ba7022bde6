#!/bin/bash
# The phone page in headless Chromium: first against a scripted stand-in of
# the remote (language switch, station delay, skip lock, stale answers, the
# wish flow, relay mode), then against the running program with the remote
# and party mode on and a small library (a tag that looks like markup, a
# wish, the limit of one), and through the fake relay in relay mode.
# Screenshots land in the current folder.
# Usage: phone_page_test.sh QUORVANT SOURCE_DIR
set -euo pipefail
exe=$1
src=$2
out=$PWD
tools=$src/tests/tools/node_modules/puppeteer-core
if [ ! -d "$tools" ] || ! command -v chromium >/dev/null || ! command -v node >/dev/null; then
  echo "puppeteer-core (scripts/setup.sh), node or chromium missing"; exit 77
fi
root=$(mktemp -d "${TMPDIR:-/tmp}/phone-page.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
key=abcdefghjkmnpqrs

# The page the program serves, against the stand-in.
python3 "$src/tests/remote/phone_stub.py" "$src/assets/phone/index.html" "$root/stub-port" "$key" &
pids+=($!)
for _ in $(seq 600); do [ -s "$root/stub-port" ] && break; sleep 0.05; done
node "$src/tests/remote/phone_page_test.mjs" stub "http://127.0.0.1:$(cat "$root/stub-port")" "$key" "$out" 2> >(grep -v -i dbus >&2)

# The program itself.
export HOME=$root/home XDG_DATA_HOME=$root/home/.local/share XDG_CONFIG_HOME=$root/home/.config
export XDG_RUNTIME_DIR=$root/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$root/music" && chmod 700 "$XDG_RUNTIME_DIR"
data=$XDG_DATA_HOME/Quorvant
mkdir -p "$data"
tone() { ffmpeg -v error -f lavfi -i "sine=frequency=$1:duration=20" -ac 2 -metadata title="$2" -metadata artist="$3" \
           -metadata album="Fixture" "$root/music/$4"; }
tone 330 "Erster Titel" "Band A" 1.mp3
tone 440 "<img src=x onerror=alert(1)>" "Band B" 2.mp3
tone 550 "Zweiter Titel" "Band C" 3.mp3
port=$(python3 -c 'import random; print(random.randrange(20000, 32000, 10))')
# The relay: the fake one of the relay tests, with credentials made here.
room=roomroomroomroom app=appappappappappappappapp phone=phonephonephonephonephon
relay_hex=$(python3 -c 'import os; print(os.urandom(32).hex())')
relay_key=$(python3 -c 'import base64,sys; print(base64.urlsafe_b64encode(bytes.fromhex(sys.argv[1])).decode().rstrip("="))' "$relay_hex")
python3 "$src/tests/remote/fake_relay.py" "$root/relay-port" "$room" "$app" "$phone" &
pids+=($!)
for _ in $(seq 600); do [ -s "$root/relay-port" ] && break; sleep 0.05; done
relay=http://127.0.0.1:$(cat "$root/relay-port")
printf 'remote_enabled=1\nremote_port=%s\nremote_token=%s\nremote_party=1\nremote_wish_limit=1\nvolume=0.2\n' \
  "$port" "$key" >"$data/settings.ini"
printf 'remote_internet=1\nremote_room=%s\nremote_app_token=%s\nremote_phone_token=%s\nremote_key=%s\n' \
  "$room" "$app" "$phone" "$relay_key" >>"$data/settings.ini"
printf '#Quorvant-Library 2\nF\t%s\n' "$root/music" >"$data/library.tsv"
QUORVANT_RELAY_URL=$relay/relay.php "$exe" --demo --play "$root/music/1.mp3" --size 320x180 >"$root/out" 2>"$root/err" &
pids+=($!)
listening=""
for _ in $(seq 1200); do
  listening=$(sed -n 's/.*\(Fernbedienung: lauscht auf Port\|Remote: listening on port\) \([0-9]*\).*/\2/p' "$root/err" | head -1)
  [ -n "$listening" ] && break
  sleep 0.05
done
[ -n "$listening" ] || { cat "$root/err" >&2; fail "the remote server did not start"; }
# The library scan has found the three tracks.
for _ in $(seq 1200); do
  [ "$(curl -s "http://127.0.0.1:$listening/api/artists?k=$key" | jq length 2>/dev/null)" = 3 ] && break
  sleep 0.05
done
[ "$(curl -s "http://127.0.0.1:$listening/api/artists?k=$key" | jq length)" = 3 ] || fail "library not scanned"
node "$src/tests/remote/phone_page_test.mjs" program "http://127.0.0.1:$listening" "$key" "$out" 2> >(grep -v -i dbus >&2)
node "$src/tests/remote/phone_page_test.mjs" relay "$relay" "$key" "$out" "$relay_hex" "$room" "$src/assets/phone/index.html" \
  2> >(grep -v -i dbus >&2)
