#!/usr/bin/env bash
# Builds everything (warnings as errors) and runs every test; then builds again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the tests once more; runs
# every fuzzer; builds the browser version and plays it in headless Chromium.
# Fails when any build or test fails.
#
# What comes after the first build runs side by side, the tests first: the browser
# build and then its test in the background (the build niced below the tests, the
# test itself, mostly waiting on the page, at their priority), and the sanitizer build
# niced lowest, taking the time the others leave. The fuzzers run alone.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${RELAYHAUL_BUILD_DIR:-$root/build}"
jobs="$(nproc)"
fuzz=1
if [ "${RELAYHAUL_SKIP_FUZZ:-0}" = 1 ]; then fuzz=0; fi
fuzz_option=$([ "$fuzz" = 1 ] && echo ON || echo OFF)
sanitizers=1
if [ "${RELAYHAUL_SKIP_SANITIZERS:-0}" = 1 ]; then sanitizers=0; fi
web=1
if [ "${RELAYHAUL_SKIP_WEB:-0}" = 1 ]; then web=0; fi

# Every tool up front, while nothing else runs: lld links the test programs, clang
# builds the sanitizer run and the fuzzers.
extra=(lld)
if [ "$fuzz" = 1 ] || [ "$sanitizers" = 1 ]; then extra+=(clang libclang-rt-14-dev); fi
"$root/scripts/deps.sh" "${extra[@]}" || echo "could not install ${extra[*]}" >&2
linker=()
if command -v ld.lld >/dev/null 2>&1; then linker=(-DRELAYHAUL_LINKER=lld); fi

# Background steps: each one's output is kept in its log and shown once it is waited
# for; leaving early stops them.
logs="$build-logs"
rm -rf "$logs"
mkdir -p "$logs"
background=()
trap 'for p in "${background[@]}"; do kill -- "-$p" 2>/dev/null || kill "$p" 2>/dev/null || true; done' EXIT
# Runs "$@" in the background under PRIORITY (a `nice` command, or none), its output
# to logs/NAME.log.
start() {
  local name="$1" priority="$2"
  shift 2
  set -m
  $priority "$@" >"$logs/$name.log" 2>&1 &
  set +m
  background+=("$!")
  eval "pid_$name=$!"
}
# Waits for NAME and shows its output; fails the run when it failed.
finish() {
  local name="$1" pid status=0
  eval "pid=\$pid_$name"
  wait "$pid" || status=$?
  echo "== $name (run in the background) =="
  cat "$logs/$name.log"
  if [ "$status" != 0 ]; then
    echo "$name failed: exit $status" >&2
    exit "$status"
  fi
}

# Line tables are all a failing test's backtrace needs here; full debug info would
# make the build a third slower and its links far longer.
"$root/scripts/build.sh" -DRELAYHAUL_WERROR=ON "${linker[@]}" \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"

# The browser build played in headless Chromium (its tools installed when missing; the
# wasm libraries built once into a cache folder outside the clone and reused; the
# icon drawn by the program just built). Its test builds again first, which finds
# nothing left to do.
if [ "$web" = 1 ]; then
  start web "" bash -c 'nice -n 10 "$1/scripts/web/build.sh" \
    && echo "== browser build in headless Chromium ==" && "$1/scripts/web/test.sh"' - "$root"
fi

# The sanitizer build and the fuzzers are one clang build (the libraries carry
# libFuzzer's coverage; clang also builds in half gcc's time). Where clang or its
# libFuzzer runtime cannot be had, the sanitizers build with gcc and the fuzzers are
# skipped, saying so. It builds while the tests above run (niced: the tests come first).
clang=0
if "$root/scripts/fuzz.sh" --check; then clang=1; fi

sanitize="$build-sanitize"
if [ "$sanitizers" = 1 ]; then
  cxx="$(command -v g++)"
  options=()
  if [ "$clang" = 1 ]; then
    cxx="$(command -v clang++)"
    options=("-DRELAYHAUL_FUZZ=$fuzz_option")
  fi
  # A folder configured with the other compiler starts over: CMake cannot switch one.
  if [ -f "$sanitize/CMakeCache.txt" ] \
    && ! grep -qx "CMAKE_CXX_COMPILER:[A-Z]*=$cxx" "$sanitize/CMakeCache.txt"; then
    rm -rf "$sanitize"
  fi
  # -O1 with line tables only: half the compile time of -O2 -g, the same findings.
  start sanitize_build "nice -n 19" env RELAYHAUL_BUILD_DIR="$sanitize" "$root/scripts/build.sh" \
    -DCMAKE_CXX_COMPILER="$cxx" -DRELAYHAUL_WERROR=ON -DRELAYHAUL_SANITIZE=ON \
    -DRELAYHAUL_BENCH=OFF "${options[@]}" "${linker[@]}" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1"
fi

ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 300

if [ "$sanitizers" = 1 ]; then
  finish sanitize_build
  echo "== again under AddressSanitizer and UndefinedBehaviorSanitizer =="
  (
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
    # use_tls=0: the leak checker crashes (signal 11 in its tracer) reading the
    # thread-local blocks the GL driver's libraries leave behind; our code keeps no
    # heap pointer in thread-local storage, so nothing of ours hides there.
    export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0:use_tls=0"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
    # Longest first, by the times of the run above (ctest orders by its cost file, and
    # a fresh folder has none): no long test starts last and runs on alone.
    if [ ! -f "$sanitize/Testing/Temporary/CTestCostData.txt" ]; then
      mkdir -p "$sanitize/Testing/Temporary"
      cp "$build/Testing/Temporary/CTestCostData.txt" "$sanitize/Testing/Temporary/" 2>/dev/null || true
    fi
    # Two tests a core: the leak checker's stop at each test's exit leaves the core idle.
    ctest --test-dir "$sanitize" --output-on-failure --parallel "$((jobs * 2))" --timeout 600
  )
fi

# The browser's test is done before the fuzzers start: they have the cores to
# themselves for their time.
if [ "$web" = 1 ]; then finish web; fi

# Every fuzzer for a short fixed time each, one a core at a time: seven targets at
# 25 s. Any crash fails the run and is kept in fuzz/regressions/.
if [ "$fuzz" = 1 ]; then
  echo "== fuzzers, ${RELAYHAUL_FUZZ_SECONDS:-25} s each =="
  if [ "$sanitizers" = 1 ] && [ "$clang" = 1 ]; then
    export RELAYHAUL_FUZZ_BUILD_DIR="$sanitize"
  fi
  "$root/scripts/fuzz.sh" "${RELAYHAUL_FUZZ_SECONDS:-25}"
fi

