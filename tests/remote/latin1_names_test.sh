#!/usr/bin/env bash
# A track whose file name is not UTF-8 (a Latin-1 "März.mp3" from an old
# archive) through the running program's phone remote in party mode: the
# search answer is valid JSON to a strict UTF-8 reader, the id it gives
# fetches the artwork beside the file, and a wish with it puts exactly that
# file into the play queue. Usage: latin1_names_test.sh QUORVANT
set -uo pipefail
exe=$1
. "$(dirname "$0")/../run_common.sh"
quor_private_home latin1-remote
fail() { echo "FAIL: $*" >&2; [ -f "$root/err" ] && tail -20 "$root/err" >&2; exit 1; }
py=/usr/bin/python3
music=$root/music
mkdir -p "$music" "$data"
name=$(printf 'M\344rz.mp3')
ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=20" -ac 2 -metadata artist="Band A" "$music/$name" &&
  ffmpeg -v error -f lavfi -i "sine=frequency=550:duration=20" -ac 2 "$music/Zweiter.mp3" &&
  ffmpeg -v error -f lavfi -i "color=red:s=16x16" -frames:v 1 "$music/cover.png" || fail "no fixtures"
key=abcdefghjkmnpqrs
port=$(python3 -c 'import random; print(random.randrange(20000, 32000, 10))')
printf 'remote_enabled=1\nremote_port=%s\nremote_token=%s\nremote_party=1\n' "$port" "$key" >"$data/settings.ini"
printf '#Quorvant-Library 2\nF\t%s\n' "$music" >"$data/library.tsv"
"$exe" --demo --size 160x90 >"$root/out" 2>"$root/err" &
pid=$!
listening=""
for _ in $(seq 200); do
  listening=$(sed -n 's/.*\(Fernbedienung: lauscht auf Port\|Remote: listening on port\) \([0-9]*\).*/\2/p' "$root/err" | head -1)
  [ -n "$listening" ] && break
  sleep 0.05
done
[ -n "$listening" ] || fail "the remote server did not start"
base=http://127.0.0.1:$listening

# The id of the one track found for "marz", read by a strict UTF-8 reader
# (jq would take broken bytes without a word); empty while there is none.
found_id() {
  curl -s -G "$base/api/search" --data-urlencode "k=$key" --data-urlencode "q=marz" >"$root/search.json" &&
    $py - "$root/search.json" <<'PY'
import json, sys
items = json.loads(open(sys.argv[1], 'rb').read().decode('utf-8'))
if len(items) == 1 and items[0]['title'] == 'M\u00e4rz' and items[0]['artist'] == 'Band A':
    print(items[0]['id'])
PY
}
id=""
for _ in $(seq 200); do
  id=$(found_id 2>/dev/null)
  [ -n "$id" ] && break
  sleep 0.05
done
[ -n "$id" ] || fail "no valid answer for the track: $(od -c "$root/search.json" | head -5)"
# The answers of every list and the state are valid UTF-8 JSON as well.
for route in "api/artists" "api/albums" "api/search?q=band" "api/state"; do
  curl -s "$base/$route$( [[ $route == *\?* ]] && echo "&" || echo "?")k=$key" >"$root/answer.json"
  $py -c 'import json, sys; json.loads(open(sys.argv[1], "rb").read().decode("utf-8"))' "$root/answer.json" ||
    fail "$route is not valid JSON: $(head -c 300 "$root/answer.json")"
done

code=$(curl -s -o "$root/art" -w '%{http_code}' -G "$base/api/art" --data-urlencode "k=$key" --data-urlencode "f=$id")
[ "$code" = 200 ] && cmp -s "$root/art" "$music/cover.png" || fail "the artwork for $id gave $code"
code=$(curl -s -o /dev/null -w '%{http_code}' -X POST -G "$base/api/cmd" --data-urlencode "k=$key" \
  --data-urlencode "a=enqueue" --data-urlencode "f=$id" --data-urlencode "g=guest0001" --data-urlencode "n=Ann")
[ "$code" = 204 ] || fail "the wish for $id gave $code"
for _ in $(seq 200); do
  grep -qxF "$music/$name" "$data/playlist.m3u8" 2>/dev/null && break
  sleep 0.05
done
grep -qxF "$music/$name" "$data/playlist.m3u8" 2>/dev/null ||
  fail "the wished file is not queued: $(od -c "$data/playlist.m3u8" 2>/dev/null | head -5)"
quor_stop_program
exit 0
