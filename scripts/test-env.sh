#!/usr/bin/env bash
# Runs a command inside a private test environment:
#   - HOME and the XDG folders in a fresh temporary folder,
#   - Xvfb with Mesa's software renderer (DISPLAY; screen QUOR_TEST_SCREEN, default 1280x720x24),
#   - a PulseAudio server with a null sink "test_sink" (PULSE_SERVER),
#   - a D-Bus session bus (DBUS_SESSION_BUS_ADDRESS).
# Everything it started is stopped by PID when the command ends, also on failure.
# Usage: scripts/test-env.sh CMD [ARGS...]
set -uo pipefail

root=$(mktemp -d "${TMPDIR:-/tmp}/quor-test.XXXXXX")
# Traversable (not listable) so that tests acting as another user can reach
# the paths they are given.
chmod 711 "$root"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.05; done
    kill -9 "$p" 2>/dev/null
  done
  rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export HOME=$root/home XDG_RUNTIME_DIR=$root/run
export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
export QUOR_TEST_ROOT=$root
# Nothing leaves the machine: a public address that a test did not replace
# by a loopback server goes to a closed loopback port and fails at once.
guard_port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export http_proxy=http://127.0.0.1:$guard_port https_proxy=http://127.0.0.1:$guard_port
export HTTP_PROXY=$http_proxy HTTPS_PROXY=$https_proxy
export no_proxy=localhost,127.0.0.0/8,::1 NO_PROXY=localhost,127.0.0.0/8,::1
# Temporary files of the tests (gtest's TempDir() reads TEST_TMPDIR) stay
# inside this run's folder, so concurrent runs never share a path.
mkdir -p "$root/tmp" && chmod 711 "$root/tmp"
export TEST_TMPDIR=$root/tmp/ TMPDIR=$root/tmp

# Display: Xvfb picks a free display number itself.
if command -v Xvfb >/dev/null; then
  exec {dfd}<> <(:)
  Xvfb -displayfd "$dfd" -screen 0 "${QUOR_TEST_SCREEN:-1280x720x24}" -nolisten tcp -noreset >"$root/xvfb.log" 2>&1 &
  pids+=($!)
  num=""
  # Up to a minute: a loaded machine starts it slowly.
  read -r -t 60 -u "$dfd" num
  exec {dfd}>&-
  if [ -n "$num" ]; then
    export DISPLAY=:$num LIBGL_ALWAYS_SOFTWARE=1
  else
    echo "test-env: Xvfb did not start" >&2
  fi
fi

# Sound server with a null sink; its monitor is the loopback.
if command -v pulseaudio >/dev/null; then
  export PULSE_SERVER=unix:$root/pulse-native
  HOME=$root/pulse-home pulseaudio --daemonize=no --system=false --exit-idle-time=-1 --disallow-exit=yes \
    --realtime=no --high-priority=no --enable-memfd=no --log-target=stderr --log-level=error -n \
    -L "module-native-protocol-unix socket=$root/pulse-native auth-anonymous=1" \
    -L "module-null-sink sink_name=test_sink rate=48000 channels=2" -L module-always-sink \
    >"$root/pulse.log" 2>&1 &
  pids+=($!)
  export QUOR_TEST_PULSE_PID=$!
  for _ in $(seq 600); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl set-default-sink test_sink >/dev/null 2>&1 || echo "test-env: PulseAudio did not start" >&2
fi

# Session bus. Nothing on it is started on demand: a desktop service that a
# browser or a dialog helper would wake up (the desktop portal, for one)
# would take names that tests hand out to their own stand-ins.
if command -v dbus-daemon >/dev/null; then
  cat >"$root/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=$root</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
  out=$(dbus-daemon --config-file="$root/bus.conf" --fork --print-address=1 --print-pid=1 2>/dev/null)
  if [ -n "$out" ]; then
    export DBUS_SESSION_BUS_ADDRESS=$(echo "$out" | sed -n 1p)
    pids+=($(echo "$out" | sed -n 2p))
  fi
fi

"$@"
exit $?
