#!/usr/bin/env bash
# Click-to-ring latency of the loopback capture beside a raw monitor
# recording of the same click (the reference), inside the private test
# environment's sound server. Usage: bench/capture_latency.sh [CLICKS]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target bench_capture_latency -j8 >/dev/null
exec scripts/test-env.sh build/bench/bench_capture_latency "$@"
