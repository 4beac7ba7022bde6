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
# The relay tests seal phone requests with an independent implementation
# from npm; its exact version is in tests/remote/relay-peer/package-lock.json.
install_relay_peer() {
  local peer="$here/../tests/remote/relay-peer"
  if command -v npm >/dev/null && [ ! -d "$peer/node_modules/@noble/ciphers" ]; then
    (cd "$peer" && npm ci --no-audit --no-fund --silent) || echo "setup: npm ci failed; the relay tests will skip" >&2
  fi
}
if [ ${#missing[@]} -eq 0 ]; then install_relay_peer; exit 0; fi
echo "setup: installing ${#missing[@]} packages: ${missing[*]}" >&2
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q >/dev/null
"${sudo[@]}" apt-get install -y -q "${missing[@]}" >/dev/null
install_relay_peer
