# Sourced by the web test and benchmark: puppeteer-core (from npm, once, into the
# cache folder) to drive Debian's Chromium. Sets RELAYHAUL_NODE_TOOLS.
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
if ! command -v npm >/dev/null 2>&1; then "$web_root/scripts/deps.sh" npm; fi
# Version 24 still runs on Debian 12's node 18.
export RELAYHAUL_NODE_TOOLS="$web_cache_root/tools/node_modules"
if [ ! -f "$RELAYHAUL_NODE_TOOLS/puppeteer-core/package.json" ]; then
  mkdir -p "$web_cache_root/tools"
  npm install --no-audit --no-fund --prefix "$web_cache_root/tools" puppeteer-core@24.9.0 >/dev/null
fi
