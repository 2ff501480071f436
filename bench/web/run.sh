#!/usr/bin/env bash
# The browser benchmark on every core, then on two (taskset -c 0,1). Build first:
# bash scripts/web/build.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/scripts/web/tools.sh"
dist="${RELAYHAUL_WEB_BUILD_DIR:-$root/build-web}/dist"
seconds="${1:-10}"
echo "== all cores =="
node "$root/bench/web/fps_bench.mjs" "$dist" "$seconds"
echo "== taskset -c 0,1 =="
taskset -c 0,1 node "$root/bench/web/fps_bench.mjs" "$dist" "$seconds"
