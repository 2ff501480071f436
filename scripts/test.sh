#!/usr/bin/env bash
# Builds everything (warnings as errors) and runs every test; fails when any test fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${RELAYHAUL_BUILD_DIR:-$root/build}"
"$root/scripts/build.sh" -DRELAYHAUL_WERROR=ON
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 300
