#!/usr/bin/env bash
# Builds the game and runs it in a window (1280x720, from the main menu). With no
# display it plays the headless demo and says so.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${RELAYHAUL_BUILD_DIR:-$root/build}"
"$root/scripts/build.sh"
if [ "$#" -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: playing the headless demo session."
  exec "$build/relayhaul" --headless --demo
fi
exec "$build/relayhaul" "$@"
