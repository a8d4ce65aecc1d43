#!/usr/bin/env bash
# Starts the amplifier simulator and the program connected to it, for a
# try without an amplifier. The program runs with preferences, data and
# cache folders of its own (in a temporary folder, removed afterwards), so
# nothing it makes lands in your home folder; the preferences name the simulator's
# pseudo-terminal and the Operate tab, so it opens on the live panel; your
# own preferences are not touched. Options are passed to vla2200-sim
# (for example --speed 115200).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -x build/vla2200-utility ] || [ ! -x build/tools/ampsim/vla2200-sim ]; then
  bash scripts/deps.sh
  bash scripts/build.sh vla2200-utility vla_bundle vla2200-sim
fi

work=$(mktemp -d)
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

build/tools/ampsim/vla2200-sim "$@" >"$work/sim.out" 2>&1 &
sim_pid=$!
pty=""
for _ in $(seq 100); do
  pty=$(sed -n 's/^pty: //p' "$work/sim.out")
  [ -n "$pty" ] && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$pty" ]; then
  echo "vla2200-sim did not start:" >&2
  cat "$work/sim.out" >&2
  exit 1
fi
echo "vla2200-sim: pseudo-terminal $pty, TCP port $(sed -n 's/^tcp: //p' "$work/sim.out")"

mkdir -p "$work/config" "$work/data" "$work/cache"
printf 'PortName\n%s\nTab\n2\n' "$pty" >"$work/config/VLA2200UtilPrefs"
XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
  VLA2200_EXTRA_PORTS="$pty" ./build/vla2200-utility
