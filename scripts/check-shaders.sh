#!/usr/bin/env bash
# Offline check of every shader stage as the program assembles it, on both
# paths (4.3+ with compute shaders, 4.1 with transform feedback), with
# glslangValidator (package glslang-tools). No GPU needed.
#   scripts/check-shaders.sh [BUILD_DIR | path/to/quor_dump_shaders]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
arg=${1:-$here/build}
if [ -x "$arg" ] && [ ! -d "$arg" ]; then
  dump=$arg
else
  dump=$arg/tests/render/quor_dump_shaders
fi
if [ ! -x "$dump" ]; then
  echo "check-shaders: $dump fehlt (cmake --build BUILD --target quor_dump_shaders)" >&2
  exit 2
fi
command -v glslangValidator >/dev/null || { echo "check-shaders: glslangValidator fehlt (glslang-tools)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$dump" "$work"

# One validator run per stage, eight at a time; each failure leaves its log.
check_one() {
  file=$1
  case "$file" in
    *.vert) stage=vert ;;
    *.frag) stage=frag ;;
    *.comp) stage=comp ;;
    *) exit 0 ;;
  esac
  if ! log=$(glslangValidator -S "$stage" "$file" 2>&1); then
    path=$(basename "$(dirname "$file")")
    { echo "FEHLER [$path] $(basename "$file"):"; echo "$log" | grep -v "^$file\$" | sed 's/^/  /'; } >"$file.failed"
  fi
}
export -f check_one
find "$work/45" "$work/41" -type f | xargs -P 8 -I{} bash -c 'check_one "$1"' _ {}

total=$(find "$work/45" "$work/41" -type f ! -name '*.failed' | wc -l)
failed=$(find "$work" -name '*.failed' | wc -l)
find "$work" -name '*.failed' -exec cat {} +
echo "check-shaders: $total Stufen geprüft, $failed fehlerhaft"
[ "$failed" -eq 0 ] && [ "$total" -gt 0 ]
