#!/usr/bin/env bash
# Sets up, builds and starts the visualizer. Without a sound server it shows
# the demo signal. Extra arguments go to the program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# The npm test tools are the test command's: starting needs no npm.
"$top/scripts/setup.sh" --no-test-tools
"$top/scripts/build.sh"
args=("$@")
if [ ${#args[@]} -eq 0 ] && ! pactl info >/dev/null 2>&1; then
  args=(--demo)
fi
exec "${QUOR_BUILD_DIR:-$top/build}/quorvant" "${args[@]}"
