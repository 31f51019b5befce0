#!/usr/bin/env bash
# Builds and starts the program. Without --usb it talks to the virtual writer.
# Usage: scripts/run.sh [--usb] [program arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/utf8-locale.sh

writer=sim
if [[ "${1:-}" == "--usb" ]]; then
  writer=usb
  shift
fi
bash scripts/deps.sh run
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target Tolvarex_AP
if [[ "$writer" == sim ]]; then
  export TOLVAREX_WRITER=sim
  export TOLVAREX_SIM_STATE="${TOLVAREX_SIM_STATE:-$PWD/build/release/virtual-writer.state}"
else
  unset TOLVAREX_WRITER
fi
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  # No screen to show the window on: start it off-screen, report the start-up and stop.
  echo "No display found: starting Tolvarex_AP off-screen to check that it comes up."
  export QT_QPA_PLATFORM=offscreen
  exec ./build/release/app/Tolvarex_AP --startup-time "$@"
fi
exec ./build/release/app/Tolvarex_AP "$@"
