#!/usr/bin/env bash
# Builds the browser version into build-web/dist/ (or $RELAYHAUL_WEB_BUILD_DIR/dist):
# the page, relayhaul.js/.wasm/.data, manifest and icon, service worker, privacy page.
# Installs its tools when missing and builds the wasm libraries once into a cache
# folder outside the clone (scripts/web/libs.sh).
set -euo pipefail
shopt -s inherit_errexit
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/libs.sh"
source "$here/env.sh"
root="$web_root"
out="${RELAYHAUL_WEB_BUILD_DIR:-$root/build-web}"
generator=()
if [ ! -f "$out/wasm/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi

emcmake cmake -S "$root" -B "$out/wasm" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DRELAYHAUL_WEB_PREFIX="$web_prefix" -DRELAYHAUL_WERROR=ON >/dev/null
cmake --build "$out/wasm" -j "$web_jobs"

# The icon is the game's own drawing: the desktop program writes it.
host="${RELAYHAUL_BUILD_DIR:-$root/build}/relayhaul"
if [ ! -x "$host" ]; then
  "$root/scripts/deps.sh"
  cmake -S "$root" -B "$out/host" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DRELAYHAUL_BENCH=OFF >/dev/null
  cmake --build "$out/host" -j "$web_jobs" --target relayhaul
  host="$out/host/relayhaul"
fi

dist="$out/dist"
rm -rf "$dist"
mkdir -p "$dist"
cp "$out/wasm/relayhaul.js" "$out/wasm/relayhaul.wasm" "$out/wasm/relayhaul.data" "$dist/"
cp "$root/web/index.html" "$root/web/page.js" "$root/web/manifest.webmanifest" \
  "$root/web/privacy-policy.html" "$dist/"
"$host" --write-icon "$dist/icon.png"

# The service worker keeps exactly these files, under a name that changes with them.
files=(index.html page.js relayhaul.js relayhaul.wasm relayhaul.data manifest.webmanifest
       icon.png privacy-policy.html)
version="$(cd "$dist" && cat "${files[@]}" | sha256sum | cut -c1-16)"
list="[\"./\"$(printf ', "%s"' "${files[@]}")]"
sed -e "s|@VERSION@|$version|" -e "s|@FILES@|$list|" "$root/web/sw.js" > "$dist/sw.js"

echo "web build: $dist ($(du -sh "$dist" | cut -f1); $(cat "$dist"/relayhaul.wasm "$dist"/relayhaul.data | gzip -6 | wc -c | awk '{printf "%.2f MB", $1/1048576}') of wasm and data gzipped)"
