#!/usr/bin/env bash
# The program's own check in a test run: QUORVANT_UPDATE_URL names a manifest
# signed by a key other than the publisher's, and the log must say so.
# Needs a display (scripts/test-env.sh). Usage: update_run_test.sh QUORVANT
set -uo pipefail
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../run_common.sh"
quor_private_home update-run
mkdir -p "$root/srv"
fail() { echo "FAIL: $*" >&2; exit 1; }

printf '{"product":"Quorvant","schema":1,"version":"9.0.0","platforms":{"linux-x64":{"files":[]}}}' >"$root/srv/manifest.json"
/usr/bin/python3 "$here/release_tool.py" sign "$(printf '%064d' 7)" "$root/srv/manifest.json" || fail "signing"
/usr/bin/python3 "$here/release_tool.py" serve "$root/srv" "$root/requests.log" >"$root/port" &
pids+=($!)
for _ in $(seq 600); do [ -s "$root/port" ] && break; sleep 0.05; done
port=$(head -n1 "$root/port")
[ -n "$port" ] || fail "no server"

QUORVANT_UPDATE_URL="http://127.0.0.1:$port/manifest.json" \
  "$exe" --fresh --demo --frames 90 --size 160x90 >"$root/out" 2>"$root/err" || { cat "$root/err" >&2; fail "run failed"; }
grep -q "GET /manifest.json.sig" "$root/requests.log" || fail "no signature fetched"
grep -q "\[warn\] Update: The manifest's signature is invalid" "$root/err" || { cat "$root/err" >&2; fail "no signature line"; }
exit 0
