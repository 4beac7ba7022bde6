#!/usr/bin/env bash
# Builds the libFuzzer target for the JSON reader with clang (AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs it for a minute, or for the number
# of seconds given as the first argument. The normal build builds the target
# too (as a plain program), so that it keeps linking; CI never runs it.
# A crash leaves its input in build-fuzz/ and ends the script with an error.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${QUOR_FUZZ_DIR:-$top/build-fuzz}
seconds=${1:-60}
mkdir -p "$out/corpus"
cp -n "$top"/fuzz/seeds/* "$out/corpus/" 2>/dev/null || true
"$top/fuzz/build_target.sh" json_fuzz "$out/json_fuzz"
cd "$out"
./json_fuzz -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -dict="$top/fuzz/json.dict" -print_final_stats=1 corpus
