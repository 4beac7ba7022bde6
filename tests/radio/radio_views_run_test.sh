#!/usr/bin/env bash
# The radio views in the program itself, against a local station directory
# (directory_stub.py through QUORVANT_RADIO_API) and icecast2 fed a 440 Hz
# tone by ffmpeg. Screenshots of the favourites and the search in German
# (country preset DE) and English (none), at scale 1 and 2, left in SHOTS for
# a look; then with xdotool: a double click plays the live favourite
# (icecast counts a listener, the null sink's monitor hears the tone,
# stations.tsv gets the recent entry), the reachability check marks the live
# and the dead favourite, a star in the search adds a favourite, the
# 128 kbit/s choice and a typed genre search at once, the stream address is
# copied to the clipboard, and "Probehören" plays without making a favourite.
# Needs the test environment's PulseAudio with test_sink (scripts/test-env.sh);
# it runs on an X server of its own, 1280x900, so that the sidebar stays
# whole above the media bar. Usage: radio_views_run_test.sh QUORVANT SHOTS
set -uo pipefail
exe=$1
shots=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../run_common.sh"
quor_own_x_server QUOR_RADIO_RUN_INNER 1280x900x24 "$@"
QUOR_CLEANUP_WAIT=1
quor_private_root radio-views
fail() { echo "FAIL: $*" >&2; [ -f "$root/err" ] && tail -20 "$root/err" >&2; exit 1; }
free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
mkdir -p "$shots"
data=$XDG_DATA_HOME/Quorvant
mkdir -p "$data"

# [SECTION] icecast2 with a tone
ice=$root/icecast
mkdir -p "$ice/log"
port=$(free_port)
cat >"$ice/icecast.xml" <<XML
<icecast><limits><clients>20</clients><sources>4</sources><burst-size>65535</burst-size></limits>
<authentication><source-password>quor-source</source-password><admin-user>admin</admin-user>
<admin-password>quor-admin</admin-password></authentication>
<hostname>127.0.0.1</hostname><listen-socket><port>$port</port><bind-address>127.0.0.1</bind-address></listen-socket>
<paths><basedir>/usr/share/icecast2</basedir><logdir>$ice/log</logdir><webroot>/usr/share/icecast2/web</webroot>
<adminroot>/usr/share/icecast2/admin</adminroot></paths>
<logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>2</loglevel></logging>
<security><chroot>0</chroot><changeowner><user>icecast2</user><group>icecast</group></changeowner></security></icecast>
XML
chown -R icecast2:icecast "$ice" && chmod 755 "$root" "$ice"
icecast2 -c "$ice/icecast.xml" >"$root/icecast.out" 2>&1 &
pids+=($!)
base=http://127.0.0.1:$port
curl_() { curl -s -m 5 --noproxy '*' "$@"; }
for _ in $(seq 100); do [ "$(curl_ -o /dev/null -w '%{http_code}' "$base/status-json.xsl")" = 200 ] && break; sleep 0.1; done
env -u http_proxy -u HTTP_PROXY ffmpeg -nostdin -loglevel error -re -f lavfi -i sine=frequency=440:sample_rate=44100 \
  -ac 2 -c:a libmp3lame -b:a 128k -content_type audio/mpeg -ice_name "Test FM" -f mp3 \
  "icecast://source:quor-source@127.0.0.1:$port/live.mp3" &
pids+=($!)
for _ in $(seq 100); do curl_ "$base/status-json.xsl" | grep -q '"listenurl"' && break; sleep 0.1; done
curl_ "$base/status-json.xsl" | grep -q '"listenurl"' || fail "icecast has no source"
listeners() { curl_ "$base/status-json.xsl" | /usr/bin/python3 -c 'import json,sys; s=json.load(sys.stdin)["icestats"].get("source",{}); s=s[0] if isinstance(s,list) else s; print(s.get("listeners",0))'; }

# [SECTION] Directory stub and favourites
log=$root/directory.log
: >"$log"
"$here/directory_stub.py" "$root/stub.port" "$log" "$base" &
pids+=($!)
for _ in $(seq 100); do [ -s "$root/stub.port" ] && break; sleep 0.05; done
export QUORVANT_RADIO_API=http://127.0.0.1:$(cat "$root/stub.port")
live=$base/live.mp3
dead=http://127.0.0.1:$(free_port)/dead.mp3
T=$'\t'
favourites() {
  { echo "#Quorvant-Stations 2"
    echo "S${T}Live FM${T}$live${T}DE${T}classical,Orchestra${T}128${T}${T}${T}${T}Klassik${T}5${T}1767100000"
    echo "S${T}Tot FM${T}$dead${T}de${T}Jazz, Smooth Jazz,jazz${T}0${T}${T}${T}${T}${T}0${T}0"
  } >"$data/stations.tsv"
}

# [SECTION] Screenshots
shot() {  # name view lang [wrapper]
  local name=$1 view=$2 lang=$3
  shift 3
  favourites
  "$@" "$exe" --demo --lang "$lang" --size 1280x720 --library "$view" --frames 150 \
    --screenshot "$shots/$name.png" >"$root/err" 2>&1 || fail "run $name"
  [ -s "$shots/$name.png" ] || fail "no screenshot $name"
}
scale2() { echo "Xft.dpi: 192" | xrdb -merge; "$@"; xrdb -remove; }
shot radio-stations-de stations de
shot radio-stations-en stations en
: >"$log"
shot radio-search-de radiosearch de
grep -q '^/json/stations/search?.*countrycode=DE' "$log" || fail "German search without DE: $(cat "$log")"
: >"$log"
shot radio-search-en radiosearch en
grep -q '^/json/stations/search' "$log" || fail "no English search"
grep -q 'countrycode=' "$log" && fail "English search with a country: $(cat "$log")"
shot radio-s2-stations stations de scale2
shot radio-s2-search radiosearch en scale2

# [SECTION] Driven by xdotool
favourites
: >"$log"
"$exe" --demo --lang de --size 1280x900 --library stations >"$root/out" 2>"$root/err" &
app=$!
pids+=($app)
# Each step waits for the state it needs (quor_await); the short pauses
# inside the input helpers only keep presses in frames of their own.
await() { quor_await "$@"; }
look() { quor_look "$root/now.png"; }
mean_at() { convert "$root/now.png" -crop "$1" -format '%[fx:int(1000*mean)]' info:; }
quor_take_window
await 600 quor_library_shown || fail "the library window did not show"
# A move also wakes the interface, which hides after a while without input.
at() { xdotool mousemove "$1" "$2"; sleep 0.3; }
# Held across frames: the interface reads the mouse once per frame.
click() { xdotool mousedown "${1:-1}"; sleep 0.15; xdotool mouseup "${1:-1}"; sleep 0.15; }
# Presses 0.2 s apart: inside the double-click time, yet each press and
# release lands in a frame of its own.
dclick() {
  xdotool mousedown 1; sleep 0.1; xdotool mouseup 1; sleep 0.1
  xdotool mousedown 1; sleep 0.1; xdotool mouseup 1; sleep 0.1
}
# Layout at scale 1, 1280x900 (see the pictures left in SHOTS): the toolbar, the
# favourites' rows, the sidebar's radio views, the search form.
row_y() { echo $((254 + 30 * $1)); }
at 400 "$(row_y 0)"
import -window root "$shots/radio-start.png"
# A frame that took longer than the double-click time splits the pair:
# one more try then.
playing() { [ "$(listeners)" -ge 1 ] 2>/dev/null; }
for _ in 1 2 3 4 5; do
  dclick
  await 15 playing && break
done
playing || fail "icecast counts no listener"
# Two seconds of what the sink plays, until they hold the tone.
freq=
tone_heard() {
  parec -d test_sink.monitor --latency-msec=20 --raw --format=s16le --rate=44100 --channels=2 >"$root/heard.raw" &
  local rec=$!
  sleep 2
  kill $rec
  wait $rec 2>/dev/null
  freq=$(sox -t raw -r 44100 -e signed -b 16 -c 2 "$root/heard.raw" -n remix 1 stat 2>&1 | awk '/Rough/ {print int($3)}')
  [ -n "$freq" ] && [ "$freq" -gt 400 ] && [ "$freq" -lt 480 ]
}
await 60 tone_heard || fail "heard ${freq:-nothing} Hz, not the 440 Hz tone"

# The reachability check: a mark in place of each star, green and orange.
mark() { convert "$root/now.png" -crop 3x3+1182+$(($(row_y $1) + 1)) -scale 1x1! -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:; }
live_mark= dead_mark=
marked() {
  look
  live_mark=$(mark 0) dead_mark=$(mark 1)
  local r g b
  read -r r g b <<<"$live_mark"
  [ "$g" -gt "$r" ] && [ "$g" -gt 100 ] || return 1
  read -r r g b <<<"$dead_mark"
  [ "$r" -gt "$g" ] && [ "$r" -gt "$b" ] && [ "$r" -gt 100 ]
}
# A click in a frame that missed it starts no check: the button again then.
for _ in 1 2 3; do
  at 708 151
  click
  await 30 marked && break
done
cp "$root/now.png" "$shots/radio-check.png"
read -r r g b <<<"$live_mark"
[ "$g" -gt "$r" ] && [ "$g" -gt 100 ] || fail "live mark is $live_mark, not green"
read -r r g b <<<"$dead_mark"
[ "$r" -gt "$g" ] && [ "$r" -gt "$b" ] && [ "$r" -gt 100 ] || fail "dead mark is $dead_mark, not orange"

# The search: the preset search, then a star, the bit rate, a typed genre.
searched() { grep -q "$1" "$log"; }
for _ in 1 2 3; do
  at 110 612
  click
  await 20 searched '^/json/stations/search' && break
done
searched '^/json/stations/search' || fail "no search: $(cat "$log")"
# Its results are drawn: the search form's button and the second result's star.
results() { look; [ "$(mean_at 40x16+1150+143)" -gt 120 ] && [ "$(mean_at 14x14+1182+241)" -gt 150 ]; }
await 60 results || fail "the search shows no results"
cp "$root/now.png" "$shots/radio-search-run.png"
before=$(cat "$data/stations.tsv")
changed() { [ "$before" != "$(cat "$data/stations.tsv")" ]; }
at 1189 248  # the star of the second result, "Jazz Lounge"
click
await 20 changed || fail "the star changed nothing"
grep -q "^S${T}Jazz Lounge${T}" "$data/stations.tsv" || fail "Jazz Lounge is no favourite"
# The play is written with the next save, which the star made.
grep -q "^R${T}Live FM${T}$live" "$data/stations.tsv" || fail "no recent entry: $(cat "$data/stations.tsv")"
# The bit rate list: open, then its third entry; once more when a frame
# missed the opening click (Escape closes whatever did open).
for attempt in 1 2 3; do
  at 912 151
  click
  sleep 0.4
  [ "$attempt" = 1 ] && import -window root "$shots/radio-bitrate-open.png"
  at 912 $((151 + 2 * 26 + 24))
  click
  await 20 searched 'bitrateMin=128' && break
  xdotool key Escape
done
searched 'bitrateMin=128' || fail "no search at 128 kbit/s: $(tail -3 "$log")"
for _ in 1 2 3; do
  at 752 151
  click
  sleep 0.4
  xdotool type --delay 60 Synthwave
  sleep 0.2
  xdotool key Return
  await 20 searched 'tag=synthwave' && break
  xdotool key Escape
done
searched 'tag=synthwave' || fail "no search for the typed genre: $(tail -3 "$log")"
import -window root "$shots/radio-genre-typed.png"

# The copy of a stream address, from the favourites' context menu.
copied=
copied_live() { copied=$(xclip -o -selection clipboard 2>/dev/null); [ "$copied" = "$live" ]; }
for attempt in 1 2 3; do
  at 94 554
  click
  sleep 0.5
  at 400 "$(row_y 0)"
  click 3
  sleep 0.5
  [ "$attempt" = 1 ] && import -window root "$shots/radio-context-menu.png"
  at 490 382  # "Stream-Adresse kopieren", the menu's last item
  click
  await 10 copied_live && break
  xdotool key Escape
done
copied_live || fail "clipboard holds '$copied', not $live"

# The editor: "Probehören" plays a typed address without making a favourite.
at 340 151
click
sleep 0.6
import -window root "$shots/radio-editor.png"
trial="$live?probe=1"
at 685 359  # "Stream-URL" (the editor is centred at 0.45 of the height)
click
xdotool type --delay 30 "  $trial"
sleep 0.5
import -window root "$shots/radio-editor-typed.png"
at 527 526  # "Probehören", beside "Speichern"
click
trial_played() { grep -q "Radio: verbinde mit $trial" "$root/err"; }
await 30 trial_played || fail "the trial address did not play"
grep -q "$trial" "$data/stations.tsv" && fail "the trial became a favourite"
import -window root "$shots/radio-editor-trial.png"
at 94 583  # "Zuletzt gehört": the trial is among the recently heard
click
sleep 0.8
import -window root "$shots/radio-recent.png"
echo ok
