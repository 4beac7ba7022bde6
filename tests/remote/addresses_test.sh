#!/usr/bin/env bash
# The pairing addresses on real interfaces: inside a private network
# namespace (unshare -rn), veth pairs carry the addresses; one pair is down,
# loopback is up. Nothing is ever sent to these addresses.
set -euo pipefail
tool=$1
if [[ ${1:-} != --inside ]]; then
  if ! unshare -rn true 2>/dev/null; then
    echo "unshare -rn is not permitted here: skipped"; exit 77
  fi
  exec unshare -rn "$0" --inside "$tool"
fi
tool=$2
ip link set lo up
pair() {  # name address up|down
  ip link add "$1a" type veth peer name "$1b"
  ip addr add "$2/24" dev "$1a"
  if [[ $3 == up ]]; then ip link set "$1a" up; ip link set "$1b" up; fi
}
pair v1 10.0.0.5 up
pair v2 192.168.1.20 up
pair v3 172.20.1.2 up
pair v4 169.254.1.1 up
pair v5 192.168.7.7 down
pair v6 8.8.4.4 up
# The peers' carrier comes up asynchronously.
for i in $(seq 50); do
  [[ $(cat /sys/class/net/v3a/operstate 2>/dev/null) == up ]] && break
  sleep 0.05
done
got=$("$tool")
want=$'192.168.1.20\n10.0.0.5\n172.20.1.2'
if [[ $got != "$want" ]]; then
  echo "unexpected addresses:"; echo "$got"; exit 1
fi
echo ok
