#!/usr/bin/env bash
# Regenerates the README's screenshots (docs/screens/*.png) with the game itself:
# a window on SDL's offscreen driver (no display needed), 960x540, a fresh store,
# playing scripts/screens/tour.txt.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/docs/screens}"
bin="$root/build/relayhaul"
if [[ ! -x "$bin" ]]; then
  cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
  cmake --build "$root/build" --target relayhaul -j6
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out" "$work/config/relayhaul"
echo '{"windowWidth": 960, "windowHeight": 540}' >"$work/config/relayhaul/settings.json"
sed "s|OUT|$out|g" "$root/scripts/screens/tour.txt" >"$work/tour.txt"
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$work/config" \
  "$bin" --jsonl --data-dir "$work/data" --script "$work/tour.txt" >"$work/log.jsonl"
ls "$out"/*.png
