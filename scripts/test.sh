#!/usr/bin/env bash
# Builds everything (warnings as errors) and runs every test; then builds again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the tests once more; runs
# every fuzzer; builds the browser version and plays it in headless Chromium.
# Fails when any build or test fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${RELAYHAUL_BUILD_DIR:-$root/build}"
jobs="$(nproc)"
fuzz=1
if [ "${RELAYHAUL_SKIP_FUZZ:-0}" = 1 ]; then fuzz=0; fi
fuzz_option=$([ "$fuzz" = 1 ] && echo ON || echo OFF)

"$root/scripts/build.sh" -DRELAYHAUL_WERROR=ON
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 300

# The sanitizer build and the fuzzers are one clang build (the libraries carry
# libFuzzer's coverage; clang also builds in half gcc's time). Where clang or its
# libFuzzer runtime cannot be had, the sanitizers build with gcc and the fuzzers are
# skipped, saying so.
if [ "$fuzz" = 1 ] || [ "${RELAYHAUL_SKIP_SANITIZERS:-0}" != "1" ]; then
  "$root/scripts/deps.sh" clang libclang-rt-14-dev || echo "could not install clang" >&2
fi
clang=0
if "$root/scripts/fuzz.sh" --check; then clang=1; fi

sanitize="$build-sanitize"
if [ "${RELAYHAUL_SKIP_SANITIZERS:-0}" != "1" ]; then
  echo "== again under AddressSanitizer and UndefinedBehaviorSanitizer =="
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
  RELAYHAUL_BUILD_DIR="$sanitize" "$root/scripts/build.sh" -DCMAKE_CXX_COMPILER="$cxx" \
    -DRELAYHAUL_WERROR=ON -DRELAYHAUL_SANITIZE=ON -DRELAYHAUL_BENCH=OFF "${options[@]}" \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1"
  (
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
    # use_tls=0: the leak checker crashes (signal 11 in its tracer) reading the
    # thread-local blocks the GL driver's libraries leave behind; our code keeps no
    # heap pointer in thread-local storage, so nothing of ours hides there.
    export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0:use_tls=0"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
    ctest --test-dir "$sanitize" --output-on-failure --parallel "$jobs" --timeout 600
  )
fi

# Every fuzzer for a short fixed time each, one a core at a time: seven targets at
# 25 s. Any crash fails the run and is kept in fuzz/regressions/.
if [ "$fuzz" = 1 ]; then
  echo "== fuzzers, ${RELAYHAUL_FUZZ_SECONDS:-25} s each =="
  if [ "${RELAYHAUL_SKIP_SANITIZERS:-0}" != "1" ] && [ "$clang" = 1 ]; then
    export RELAYHAUL_FUZZ_BUILD_DIR="$sanitize"
  fi
  "$root/scripts/fuzz.sh" "${RELAYHAUL_FUZZ_SECONDS:-25}"
fi

# The browser build played in headless Chromium (its tools installed when missing; the
# wasm libraries built once into a cache folder outside the clone and reused).
if [ "${RELAYHAUL_SKIP_WEB:-0}" != "1" ]; then
  echo "== browser build in headless Chromium =="
  "$root/scripts/web/test.sh"
fi
