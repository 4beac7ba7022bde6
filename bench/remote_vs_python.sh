#!/bin/sh
# The phone remote's figures beside Python in the same run:
#  1. "/api/state" (10 queue entries) from the program's LAN server and from
#     Python's http.server serving the same bytes, with wrk on 127.0.0.1 at
#     one and eight connections: requests per second and p99 latency;
#  2. library search over 100,000 tracks beside the same search in Python.
#   bench/remote_vs_python.sh [build dir, default build]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
bin="$build/bench/bench_remote"
[ -x "$bin" ] || cmake --build "$build" --target bench_remote
work=$(mktemp -d)
fifo="$work/keep"
mkfifo "$fifo"
cleanup() {
  [ -n "${ours:-}" ] && kill "$ours" 2>/dev/null || true
  [ -n "${py:-}" ] && kill "$py" 2>/dev/null || true
  exec 3>&- 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
pyport=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"$bin" serve "$port" "$work/www" <"$fifo" >"$work/ready" &
ours=$!
exec 3>"$fifo"
for _ in $(seq 100); do grep -q ready "$work/ready" 2>/dev/null && break; sleep 0.05; done
/usr/bin/python3 -m http.server "$pyport" --bind 127.0.0.1 --directory "$work/www" >/dev/null 2>&1 &
py=$!
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$pyport/api/state" && break; sleep 0.05; done

measure() {  # url connections -> "requests/s p99_ms"
  wrk -t1 -c"$2" -d5s --latency "$1" 2>/dev/null | awk '
    /Requests\/sec/ {rps=$2}
    /^ +99%/ {v=$2; if (v ~ /us$/) {sub(/us/,"",v); v=v/1000} else if (v ~ /ms$/) {sub(/ms/,"",v)} else if (v ~ /s$/) {sub(/s/,"",v); v=v*1000}; p99=v}
    END {print rps, p99}'
}
printf '%-4s %12s %10s %12s %10s %7s\n' conns ours_req/s ours_p99ms python_req/s py_p99ms ratio
for c in 1 8; do
  set -- $(measure "http://127.0.0.1:$port/api/state?k=benchbenchbench1" $c)
  o_rps=$1; o_p99=$2
  set -- $(measure "http://127.0.0.1:$pyport/api/state" $c)
  p_rps=$1; p_p99=$2
  printf '%-4s %12s %10s %12s %10s %6.1fx\n' "$c" "$o_rps" "$o_p99" "$p_rps" "$p_p99" "$(echo "$o_rps / $p_rps" | bc -l)"
done

set -- $("$bin" search "$work/tracks.tsv")
ours_s=$1; ours_hits=$2
set -- $(/usr/bin/python3 "$root/bench/remote_search_oracle.py" "$work/tracks.tsv")
py_s=$1; py_hits=$2
printf 'search 100000 tracks, 10 queries: ours %ss (%s hits), python %ss (%s hits), ratio %.1fx\n' \
  "$ours_s" "$ours_hits" "$py_s" "$py_hits" "$(echo "$py_s / $ours_s" | bc -l)"
