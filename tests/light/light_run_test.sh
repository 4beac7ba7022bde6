#!/usr/bin/env bash
# The program with a WLED strip named on the command line, against the fake
# strip of fake_wled.py, inside a private network namespace (loopback only,
# port 80 free). Needs a display (scripts/test-env.sh gives Xvfb).
# Usage: light_run_test.sh QUORVANT
set -uo pipefail
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
if [ "${QUOR_LAN_NETNS:-}" != 1 ]; then
  if ! unshare -rn true 2>/dev/null; then echo "no private network namespace here: skipped"; exit 0; fi
  exec unshare -rn sh -c "ip link set lo up && QUOR_LAN_NETNS=1 exec bash '$0' '$exe'"
fi
. "$here/../run_common.sh"
QUOR_CLEANUP_WAIT=1
quor_private_home light-run
fail() { echo "FAIL: $*" >&2; exit 1; }

# config.json for the fake strip: the LED count and the AudioReactive part.
config() {  # count-json cfg-json
  /usr/bin/python3 - "$root/config.json" "$1" "$2" <<'PY'
import json, sys
path, count, cfg = sys.argv[1:4]
json.dump({"info": '{"ver":"0.15.0","name":"Regal","leds":{"count":%s}}' % count, "cfg": cfg,
           "eff": '["Solid","Gravimeter"]', "fxdata": '["","Rate@;;!;1v"]'}, open(path, "w"))
PY
}
config 491 '{}'
/usr/bin/python3 -u "$here/fake_wled.py" "$root/config.json" "$root/log" >"$root/peer.out" 2>&1 &
pids+=($!)
for _ in $(seq 600); do grep -q ready "$root/peer.out" && break; sleep 0.05; done
grep -q ready "$root/peer.out" || fail "fake strip did not start"

run() {  # extra options
  : >"$root/log"
  "$exe" --fresh --demo --frames 400 --size 160x90 --wled 127.0.0.1 "$@" >"$root/out" 2>"$root/err" ||
    { cat "$root/err" >&2; fail "quorvant $* exited $?"; }
  sleep 0.3
}
# Checks the realtime packets in the log: the LED count they carry in the
# end, their sizes and starts, and at most 40 sends a second.
check() {  # expected final LED count
  /usr/bin/python3 - "$root/log" "$1" <<'PY' || exit 1
import json, sys
events = [json.loads(l) for l in open(sys.argv[1])]
want = int(sys.argv[2])
rt = [e for e in events if e["kind"] in ("drgb", "dnrgb")]
if not rt:
    sys.exit("FAIL: no realtime packets")
sends = [e for e in rt if e["kind"] == "drgb" or e["start"] == 0]
if len(sends) > 1:
    rate = (len(sends) - 1) / (sends[-1]["t"] - sends[0]["t"])
    if rate > 40.5:
        sys.exit("FAIL: %.1f sends a second" % rate)
last = sends[-1]
tail = rt[rt.index(last):]
if want <= 490:
    if last["kind"] != "drgb" or last["size"] != 2 + 3 * want or last["timeout"] != 2:
        sys.exit("FAIL: last packet %s for %d LEDs" % (last, want))
else:
    starts = list(range(0, want, 489))
    got = [(e["start"], e["size"]) for e in tail[:len(starts)]]
    need = [(s, 4 + 3 * min(489, want - s)) for s in starts]
    if got != need or any(e["timeout"] != 2 for e in tail[:len(starts)]):
        sys.exit("FAIL: pieces %s, expected %s" % (got, need))
PY
}

run; check 491
grep -q "WLED: 491 LEDs (before 1)" "$root/err" || fail "no log line for the LED count"
config 490 '{}'; run; check 490
config 2e9 '{}'; run; check 4096
config 1e300 '{}'; run; check 4096
config -1 '{}'; run; check 1
config '"12"' '{}'; run; check 1

# WLED's own effects: a strip without the audio module is never written to,
# one that does not listen gets exactly one configuration post.
config 30 '{"id":1}'
run --wled-mode 2
/usr/bin/python3 - "$root/log" <<'PY' || exit 1
import json, sys
ev = [json.loads(l) for l in open(sys.argv[1])]
if any(e["kind"] == "http" and e["method"] == "POST" and e["path"] == "/json/cfg" for e in ev):
    sys.exit("FAIL: wrote the configuration of a strip without audio module")
sync = [e for e in ev if e["kind"] == "sync"]
if not sync or any(e["size"] != 44 or e["header"] != "303030303200" for e in sync):
    sys.exit("FAIL: audio-sync packets %d" % len(sync))
if any(e["kind"] in ("drgb", "dnrgb") for e in ev):
    sys.exit("FAIL: realtime colours in the native mode")
PY
config 30 '{"um":{"AudioReactive":{"enabled":false,"sync":{"mode":6}}}}'
run --wled-mode 2
/usr/bin/python3 - "$root/log" <<'PY' || exit 1
import json, sys
ev = [json.loads(l) for l in open(sys.argv[1])]
posts = [e["body"] for e in ev if e["kind"] == "http" and e["method"] == "POST" and e["path"] == "/json/cfg"]
if posts != ['{"um":{"AudioReactive":{"enabled":true,"sync":{"mode":6}}}}']:
    sys.exit("FAIL: configuration posts %s" % posts)
PY
echo ok
