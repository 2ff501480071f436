#!/usr/bin/env bash
# Builds SDL2, Bullet, SQLite, zlib, FreeType and SDL2_ttf for wasm from Debian's source
# packages, once, into the cache folder outside the clone (see env.sh). A later run
# with the same compiler, versions and recipe reuses them.
set -euo pipefail
shopt -s inherit_errexit
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

if [ -f "$web_prefix/.complete" ]; then
  echo "web libraries: reusing $web_prefix"
  exit 0
fi
echo "web libraries: building into $web_prefix (once; takes minutes)"

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
# Serialises apt on machines shared by several builds; harmless elsewhere.
apt_locked() { flock /tmp/apt.lock $sudo "$@"; }

# deb-src entries for the same suites as the deb entries, in whichever format the
# machine uses (deb822 .sources or a one-line sources.list).
enable_deb_src() {
  if grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  local changed=0
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    grep -qE '^Types:.*\bdeb\b' "$f" || continue
    sed -E 's/^Types:.*$/Types: deb-src/' "$f" \
      | $sudo tee "/etc/apt/sources.list.d/relayhaul-src-$(basename "$f")" >/dev/null
    changed=1
  done
  if [ -f /etc/apt/sources.list ] && grep -qE '^deb ' /etc/apt/sources.list; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' \
      | $sudo tee /etc/apt/sources.list.d/relayhaul-src.list >/dev/null
    changed=1
  fi
  if [ "$changed" = 0 ]; then
    echo "error: no deb entries found to mirror as deb-src" >&2
    exit 1
  fi
}

# Sources are kept across recipe changes: they only depend on the archive.
src="$web_cache_root/src"
build="$web_cache/build"
rm -rf "$web_prefix" "$build"
mkdir -p "$src" "$build" "$web_prefix/lib" "$web_prefix/include"

fetch() { # fetch SOURCE-PACKAGE -> prints the unpacked folder
  local pkg="$1" dir
  dir="$(find "$src" -maxdepth 1 -type d -name "$pkg-[0-9]*" | head -n 1)"
  if [ -z "$dir" ]; then
    # The newest version first; a mirror missing its files (a security update not
    # mirrored, say) falls back to the next version the archive lists.
    local got=0 v
    for v in "" $(apt-cache showsrc "$pkg" | awk '/^Version:/ {print $2}' | sort -rV | uniq); do
      rm -f "$src/${pkg}"_*
      if (cd "$src" && apt-get source --download-only -q "$pkg${v:+=$v}" >"$src/$pkg.fetch.log" 2>&1); then
        got=1
        break
      fi
    done
    if [ "$got" = 0 ]; then
      echo "error: could not fetch the source of $pkg:" >&2
      cat "$src/$pkg.fetch.log" >&2
      return 1
    fi
    (cd "$src" && dpkg-source -x --no-check "$(ls "${pkg}"_*.dsc | head -n 1)" >/dev/null)
    dir="$(find "$src" -maxdepth 1 -type d -name "$pkg-[0-9]*" | head -n 1)"
  fi
  [ -n "$dir" ] || { echo "error: $pkg did not unpack" >&2; return 1; }
  echo "$dir"
}

need_fetch=0
for p in libsdl2 bullet sqlite3 libsdl2-ttf freetype zlib; do
  if [ -z "$(find "$src" -maxdepth 1 -type d -name "$p-[0-9]*" | head -n 1)" ]; then need_fetch=1; fi
done
if [ "$need_fetch" = 1 ]; then
  enable_deb_src
  apt_locked apt-get update -q >/dev/null
fi

sdl_dir="$(fetch libsdl2)"
bullet_dir="$(fetch bullet)"
sqlite_dir="$(fetch sqlite3)"
ttf_dir="$(fetch libsdl2-ttf)"
freetype_dir="$(fetch freetype)"
zlib_dir="$(fetch zlib)"

cflags="-O2"
cm=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$web_prefix"
    -DCMAKE_PREFIX_PATH="$web_prefix" -DCMAKE_FIND_ROOT_PATH="$web_prefix"
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cflags")
# SDL2 spends minutes in serial configure checks: it runs beside the others.
half=$(( web_jobs > 1 ? web_jobs / 2 : 1 ))

build_sdl2() {
  emcmake cmake -S "$sdl_dir" -B "$build/sdl2" "${cm[@]}" \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_PTHREADS=OFF >"$build/sdl2.log" 2>&1
  cmake --build "$build/sdl2" -j "$half" >>"$build/sdl2.log" 2>&1
  cmake --install "$build/sdl2" >>"$build/sdl2.log" 2>&1
}

build_rest() {
  # zlib: its CMakeLists wants a Windows resource file Debian leaves out; the C files suffice.
  mkdir -p "$build/zlib"
  (cd "$build/zlib"
   for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast \
            inflate inftrees trees uncompr zutil; do
     emcc $cflags -DHAVE_UNISTD_H -DHAVE_STDARG_H -c "$zlib_dir/$c.c" -o "$c.o"
   done
   emar rcs "$web_prefix/lib/libz.a" ./*.o)
  cp "$zlib_dir/zlib.h" "$zlib_dir/zconf.h" "$web_prefix/include/"

  # FreeType against that zlib, or its own copy clashes with it at link.
  emcmake cmake -S "$freetype_dir" -B "$build/freetype" "${cm[@]}" \
    -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON \
    -DZLIB_LIBRARY="$web_prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$web_prefix/include" \
    >"$build/freetype.log" 2>&1
  cmake --build "$build/freetype" -j "$half" >>"$build/freetype.log" 2>&1
  cmake --install "$build/freetype" >>"$build/freetype.log" 2>&1

  # SQLite: Debian ships the full tree; configure (natively, needs tclsh) makes the
  # single-file form, which emcc compiles.
  mkdir -p "$build/sqlite"
  (cd "$build/sqlite" && "$sqlite_dir/configure" >configure.log 2>&1 && make sqlite3.c >make.log 2>&1
   emcc $cflags -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -c sqlite3.c -o sqlite3.o
   emar rcs "$web_prefix/lib/libsqlite3.a" sqlite3.o
   cp sqlite3.h sqlite3ext.h "$web_prefix/include/")

  emcmake cmake -S "$bullet_dir" -B "$build/bullet" "${cm[@]}" \
    -DBUILD_BULLET2_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF \
    -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF -DBUILD_BULLET3=OFF \
    -DUSE_GLUT=OFF -DINSTALL_LIBS=ON -DUSE_DOUBLE_PRECISION=OFF >"$build/bullet.log" 2>&1
  cmake --build "$build/bullet" -j "$half" >>"$build/bullet.log" 2>&1
  cmake --install "$build/bullet" >>"$build/bullet.log" 2>&1
}

trap 'kill $(jobs -p) 2>/dev/null || true' INT TERM
# Each in a subshell of its own so that errexit holds inside.
build_sdl2 & sdl_pid=$!
build_rest & rest_pid=$!
sdl_ok=1 rest_ok=1
wait "$sdl_pid" || sdl_ok=0
wait "$rest_pid" || rest_ok=0
if [ "$sdl_ok" = 0 ] || [ "$rest_ok" = 0 ]; then
  echo "error: a web library failed to build; logs in $build/*.log" >&2
  tail -n 30 "$build"/*.log >&2 || true
  exit 1
fi

emcmake cmake -S "$ttf_dir" -B "$build/sdl2_ttf" "${cm[@]}" \
  -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF \
  -DSDL2_DIR="$web_prefix/lib/cmake/SDL2" >"$build/sdl2_ttf.log" 2>&1 \
  && cmake --build "$build/sdl2_ttf" -j "$web_jobs" >>"$build/sdl2_ttf.log" 2>&1 \
  && cmake --install "$build/sdl2_ttf" >>"$build/sdl2_ttf.log" 2>&1 \
  || { echo "error: SDL2_ttf failed; log in $build/sdl2_ttf.log" >&2; tail -n 30 "$build/sdl2_ttf.log" >&2; exit 1; }

rm -rf "$build"
touch "$web_prefix/.complete"
echo "web libraries: ready in $web_prefix"
