#!/usr/bin/env bash
# Builds the browser version (scripts/web/build.sh) and plays it in headless Chromium
# (tests/web/web_test.mjs). Installs puppeteer-core from npm into the cache folder
# outside the clone when missing. Pictures go to build-web/test-shots/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/build.sh"
source "$here/tools.sh"
out="${RELAYHAUL_WEB_BUILD_DIR:-$web_root/build-web}"
node "$web_root/tests/web/web_test.mjs" "$out/dist" "$out/test-shots"
