# Sourced by the web scripts: installs the browser toolchain when missing and sets up
# emcc with a writable cache of its own (Debian's copy under /usr/share is frozen).
# Defines: web_root, web_cache, web_key, web_prefix, web_jobs.

web_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
web_jobs="${RELAYHAUL_WEB_JOBS:-$(nproc)}"
if [ "$web_jobs" -gt 6 ]; then web_jobs=6; fi

# emscripten for the build, chromium for the tests, dpkg-dev and tcl to unpack and
# prepare the libraries' Debian sources; the header-only libraries come from -dev packages.
"$web_root/scripts/deps.sh" emscripten chromium dpkg-dev tcl \
  nlohmann-json3-dev libtweeny-dev

# emcc's own scripts need acorn and friends from Debian's node module folder.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

web_cache_root="${RELAYHAUL_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/relayhaul-web}"
# The libraries are rebuilt when the compiler, a library's Debian version or the
# recipe changes.
# `sed -n 1p`, not `head`: head leaves early, emcc dies of SIGPIPE, and pipefail ends
# the script without a word.
web_key_text() {
  emcc --version 2>/dev/null | sed -n 1p
  for p in libsdl2-dev libbullet-dev libsqlite3-dev libfreetype-dev zlib1g-dev libsdl2-ttf-dev; do
    printf '%s %s\n' "$p" "$(apt-cache policy "$p" 2>/dev/null | awk '/Candidate:/ {print $2}')"
  done
  cat "$web_root/scripts/web/libs.sh"
}
web_key="$(web_key_text | sha256sum | cut -c1-16)"
web_cache="$web_cache_root/$web_key"
web_prefix="$web_cache/prefix"
mkdir -p "$web_cache"

# emcc's cache: a writable copy of Debian's, one per compiler version.
web_emcache="$web_cache_root/emcache-$(emcc --version 2>/dev/null | sed -n 1p | sha256sum | cut -c1-12)"
if [ ! -f "$web_emcache/.copied" ]; then
  rm -rf "$web_emcache"
  cp -a /usr/share/emscripten/cache "$web_emcache"
  touch "$web_emcache/.copied"
fi
sed -e 's/^FROZEN_CACHE.*/FROZEN_CACHE = False/' /usr/share/emscripten/.emscripten \
  > "$web_cache/emscripten.config"
printf "\nCACHE = '%s'\n" "$web_emcache" >> "$web_cache/emscripten.config"
export EM_CONFIG="$web_cache/emscripten.config"
export EM_CACHE="$web_emcache"
