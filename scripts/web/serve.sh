#!/usr/bin/env bash
# Serves build-web/dist/ (or $RELAYHAUL_WEB_BUILD_DIR/dist) on 127.0.0.1:PORT (8080)
# and prints the address to open. Build it first: bash scripts/web/build.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
dist="${RELAYHAUL_WEB_BUILD_DIR:-$root/build-web}/dist"
port="${1:-8080}"
if [ ! -f "$dist/index.html" ]; then
  echo "error: no browser build in $dist; run: bash scripts/web/build.sh" >&2
  exit 1
fi
exec python3 "$root/scripts/web/serve.py" "$dist" "$port"
