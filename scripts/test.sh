#!/usr/bin/env bash
# Sets up, builds and runs every test inside the private test environment.
# Extra arguments go to ctest (for example -L unit or -R Settings).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUOR_BUILD_DIR:-$top/build}
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
"$top/scripts/test-env.sh" ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
