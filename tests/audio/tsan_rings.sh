#!/bin/sh
# Builds the sample-ring and demo-producer tests with ThreadSanitizer and
# runs them. First argument: the output folder (default build-tsan); the rest
# go to the test. A quick check of these two alone: CI runs every unit test
# under ThreadSanitizer (.ci/run).
set -eu
src=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-"$src/build-tsan"}
[ $# -gt 0 ] && shift
cxx=${CXX:-c++}
mkdir -p "$out"
$cxx -std=c++20 -O1 -g -fsanitize=thread -fno-omit-frame-pointer -Wall -Wextra -Wno-tsan \
  -I"$src/src" "$src/src/audio/SampleBuffer.cpp" "$src/src/audio/DemoSignal.cpp" \
  "$src/tests/audio/test_rings.cpp" "$src/tests/audio/test_demo.cpp" \
  -lgtest -lgtest_main -pthread -o "$out/tsan_rings"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "$out/tsan_rings" "$@"
