#!/usr/bin/env bash
# Sets up, builds and runs every test inside the private test environment.
# Extra arguments go to ctest (for example -L unit or -R Settings).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUOR_BUILD_DIR:-$top/build}
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
if [ $# -gt 0 ]; then
  exec "$top/scripts/test-env.sh" ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
fi
# The tests that play and record through the sound server run on their own,
# after the rest: timing-sensitive audio must not compete with the software
# renderer of the GL tests for the processors.
"$top/scripts/test-env.sh" bash -c '
  ctest --test-dir "$1" --output-on-failure -j "$(nproc)" -LE device; a=$?
  ctest --test-dir "$1" --output-on-failure -L device; b=$?
  [ $a -eq 0 ] && [ $b -eq 0 ]' _ "$build"
