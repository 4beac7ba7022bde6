#!/usr/bin/env bash
# The full GPU benchmark: every mode id for 180 frames (the first 60 not
# measured), then the table of GPU milliseconds per mode on standard output.
# Runs inside the private test environment (Xvfb with Mesa's software
# renderer) unless a display is given with --display. Not part of CI: it
# takes 9360 frames.
# Usage: scripts/benchmark.sh [--display] [SIZE, default 640x360] [extra options]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
exe=${QUOR_BUILD_DIR:-$top/build}/quorvant
[ -x "$exe" ] || { echo "benchmark: $exe is missing; build first (scripts/build.sh)" >&2; exit 1; }
own_display=1
if [ "${1:-}" = "--display" ]; then own_display=0; shift; fi
size=${1:-640x360}
[ $# -gt 0 ] && shift
args=(--benchmark --fresh --demo --size "$size" "$@")
if [ $own_display -eq 1 ]; then
  exec "$top/scripts/test-env.sh" "$exe" "${args[@]}"
fi
exec "$exe" "${args[@]}"
