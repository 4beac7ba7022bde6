#!/usr/bin/env bash
# Installs every Debian package that building, running and testing needs.
# Does nothing when all of them are already installed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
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
  # the exact versions of tests/tools/package.json (no lock file is kept).
  local tools="$here/../tests/tools"
  if ! command -v npm >/dev/null 2>&1; then
    "${sudo[@]}" apt-get install -y -q npm >/dev/null
  fi
  if [ ! -d "$tools/node_modules/clrc" ] || [ ! -d "$tools/node_modules/lrc-kit" ] ||
     [ ! -d "$tools/node_modules/lrclib-api" ] || [ ! -d "$tools/node_modules/@noble/ciphers" ] ||
     [ ! -d "$tools/node_modules/puppeteer-core" ] || [ ! -d "$tools/node_modules/changelog-parser" ]; then
    (cd "$tools" && PUPPETEER_SKIP_DOWNLOAD=1 npm install --no-package-lock --no-audit --no-fund --silent >/dev/null)
  fi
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
