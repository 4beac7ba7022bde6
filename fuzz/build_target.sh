#!/usr/bin/env bash
# Builds one fuzz target of fuzz/CMakeLists.txt with clang as a libFuzzer
# binary (AddressSanitizer and UndefinedBehaviorSanitizer) and copies it to
# the given path. The run scripts build through here, from the same source
# lists as the normal build, so that a target that links there links here.
#   fuzz/build_target.sh TARGET OUTPUT
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
target=$1
output=$2
tree=${QUOR_FUZZ_BUILD:-$top/build-fuzz/cmake}
cmake -S "$top" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQUOR_LIBFUZZER=ON -DQUOR_BENCH=OFF -DQUOR_HEADLESS_ONLY=ON >/dev/null
cmake --build "$tree" --target "$target" >/dev/null
mkdir -p "$(dirname "$output")"
cp "$tree/fuzz/$target" "$output"
