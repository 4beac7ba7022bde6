#!/usr/bin/env bash
# Which start scripts install the npm test tools: scripts/run.sh (set up,
# build, start) does not, scripts/test.sh and a plain scripts/setup.sh do.
# Runs copies of the real scripts beside stand-ins for the build, the test
# environment, the program, dpkg (everything installed) and npm/node, which
# record that they were called. Usage: setup_test.sh SOURCE_DIR
set -uo pipefail
src=$1
root=$(mktemp -d "${TMPDIR:-/tmp}/setup-test.XXXXXX")
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$root/calls" ] && sed 's/^/  called: /' "$root/calls" >&2; exit 1; }

top=$root/top
mkdir -p "$top/scripts" "$top/tests/tools" "$root/bin" "$root/build"
cp "$src/scripts/run.sh" "$src/scripts/setup.sh" "$src/scripts/test.sh" "$src/scripts/packages.txt" "$top/scripts/"
cp "$src/tests/tools/package.json" "$top/tests/tools/"
stub() {  # name, exit code: a program that notes its call
  printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\nexit %s\n' "$1" "$root" "$2" >"$3"
  chmod +x "$3"
}
stub build.sh 0 "$top/scripts/build.sh"
stub test-env.sh 0 "$top/scripts/test-env.sh"
stub quorvant 0 "$root/build/quorvant"
stub npm 0 "$root/bin/npm"
stub node 1 "$root/bin/node"  # 1: the tools are not at their pinned versions yet
stub apt-get 1 "$root/bin/apt-get"
stub sudo 1 "$root/bin/sudo"
stub pactl 0 "$root/bin/pactl"
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$root/bin/dpkg-query"
chmod +x "$root/bin/dpkg-query"
export PATH=$root/bin:$PATH QUOR_BUILD_DIR=$root/build

run() {  # expected exit code, script and arguments; leaves the calls in $root/calls
  local want=$1; shift
  rm -f "$root/calls"
  "$@" >"$root/out" 2>&1
  local rc=$?
  [ "$rc" -eq "$want" ] || { cat "$root/out" >&2; fail "$* exited $rc, expected $want"; }
}
npm_called() { grep -q '^npm install' "$root/calls" 2>/dev/null; }

run 0 "$top/scripts/run.sh"
grep -q '^quorvant' "$root/calls" || fail "run.sh did not start the program"
npm_called && fail "run.sh installed the npm test tools"
grep -qE '^(node|npm|apt-get|sudo)' "$root/calls" && fail "run.sh asked for npm or packages"

run 0 "$top/scripts/setup.sh" --no-test-tools
[ -f "$root/calls" ] && fail "setup.sh --no-test-tools called something"

run 0 "$top/scripts/setup.sh"
npm_called || fail "setup.sh left out the npm test tools"

run 0 "$top/scripts/test.sh" -L unit
npm_called || fail "test.sh left out the npm test tools"
grep -q '^test-env.sh ctest' "$root/calls" || fail "test.sh ran no tests"

run 2 "$top/scripts/setup.sh" --bogus
grep -q -- "--bogus" "$root/out" || fail "an unknown setup option was not named"
echo ok
