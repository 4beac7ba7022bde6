#!/usr/bin/env bash
# Installs every Debian package that building, running and testing needs,
# then the npm test tools of tests/tools. Does nothing when all of them are
# already installed. With --no-test-tools the npm tools are left out: running
# the program needs neither npm nor the npm registry.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
test_tools=1
for arg in "$@"; do
  case $arg in
  --no-test-tools) test_tools=0 ;;
  *) echo "setup: unknown option $arg (known: --no-test-tools)" >&2; exit 2 ;;
  esac
done
mapfile -t wanted < <(grep -v '^\s*#' "$here/packages.txt" | sed '/^\s*$/d')
missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
install_test_tools() {
  # The reference parsers and API types the lyrics tests compare against and
  # the independent cipher of the relay tests and the browser driver of the
  # phone page tests (it uses the system's chromium and downloads none), at
  # the exact versions of tests/tools/package.json (no lock file is kept),
  # all of which run on Debian 12's own nodejs.
  local tools log
  [ "$test_tools" -eq 1 ] || return 0
  tools=$(cd "$here/../tests/tools" && pwd)
  if ! command -v npm >/dev/null 2>&1; then
    "${sudo[@]}" apt-get install -y -q npm >/dev/null
  fi
  # Installed already at the pinned versions: nothing to do (an older
  # node_modules with other versions is brought in line).
  if (cd "$tools" && node -e '
      const fs = require("fs");
      const deps = require("./package.json").dependencies;
      for (const [name, version] of Object.entries(deps)) {
        let got = null;
        try { got = JSON.parse(fs.readFileSync("node_modules/" + name + "/package.json", "utf8")).version; } catch (e) {}
        if (got !== version) process.exit(1);
      }' 2>/dev/null); then
    return 0
  fi
  log="$tools/npm.log"
  # Quiet when it works; on failure the reasons npm gave and what to do.
  if ! (cd "$tools" && PUPPETEER_SKIP_DOWNLOAD=1 npm install --no-package-lock --no-audit --no-fund >"$log" 2>&1); then
    {
      echo "setup: installing the npm test tools in tests/tools failed ($(node --version 2>/dev/null || echo 'no node'), npm $(npm --version 2>/dev/null || echo '?'))."
      grep -E '^npm (ERR!|error)' "$log" | grep -vE '^npm (ERR!|error) +at |^npm (ERR!|error) +[a-z]+: ' | head -n 8
      echo "setup: npm's whole output is in $log. The tools come from the npm registry: check that it can be"
      echo "setup: reached (npm ping; proxy and registry settings in /etc/npmrc or ~/.npmrc), that node is Debian's"
      echo "setup: nodejs 18 or newer, then run scripts/setup.sh again."
    } >&2
    return 1
  fi
  rm -f "$log"
}
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
if [ ${#missing[@]} -eq 0 ]; then
  install_test_tools
  exit 0
fi
echo "setup: installing ${#missing[@]} packages: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q >/dev/null
"${sudo[@]}" apt-get install -y -q "${missing[@]}" >/dev/null
install_test_tools
