#!/usr/bin/env bash
# Builds the libFuzzer target for the phone remote's request parser and
# search folding with clang (AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs it for a minute, or for the number of seconds given as the first
# argument. The normal build builds the target too (as a plain program),
# so that it keeps linking; CI never runs it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${QUOR_FUZZ_DIR:-$top/build-fuzz}
seconds=${1:-60}
mkdir -p "$out/remote-corpus"
printf 'GET /api/state?k=a%%2Bb&x=1+2 HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc' >"$out/remote-corpus/get"
printf 'M\xc3\xbcller & AC/DC \xe2\x80\x99 \xc4' >"$out/remote-corpus/fold"
"$top/fuzz/build_target.sh" remote_fuzz "$out/remote_fuzz"
cd "$out"
./remote_fuzz -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 remote-corpus
