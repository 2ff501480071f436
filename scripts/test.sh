#!/usr/bin/env bash
# Builds everything (warnings as errors) and runs every test; then builds again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the tests once more.
# Fails when any build or test fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${RELAYHAUL_BUILD_DIR:-$root/build}"
jobs="$(nproc)"

"$root/scripts/build.sh" -DRELAYHAUL_WERROR=ON
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 300

if [ "${RELAYHAUL_SKIP_SANITIZERS:-0}" != "1" ]; then
  echo "== again under AddressSanitizer and UndefinedBehaviorSanitizer =="
  # -O1 with line tables only: half the compile time of -O2 -g, the same findings.
  RELAYHAUL_BUILD_DIR="$build-sanitize" "$root/scripts/build.sh" \
    -DRELAYHAUL_WERROR=ON -DRELAYHAUL_SANITIZE=ON -DRELAYHAUL_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1"
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
  # use_tls=0: the leak checker of this compiler crashes (signal 11 in its tracer)
  # reading the thread-local blocks the GL driver's libraries leave behind; our code
  # keeps no heap pointer in thread-local storage, so nothing of ours hides there.
  export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0:use_tls=0"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  ctest --test-dir "$build-sanitize" --output-on-failure --parallel "$jobs" --timeout 600
fi

# Every fuzzer for a short fixed time each (clang installed when missing; skipped
# where it cannot be): seven targets at 25 s, about 3 minutes. Any crash fails the
# run and is kept in fuzz/regressions/.
if [ "${RELAYHAUL_SKIP_FUZZ:-0}" != "1" ]; then
  echo "== fuzzers, ${RELAYHAUL_FUZZ_SECONDS:-25} s each =="
  "$root/scripts/deps.sh" clang libclang-rt-14-dev || echo "fuzz: could not install clang" >&2
  "$root/scripts/fuzz.sh" "${RELAYHAUL_FUZZ_SECONDS:-25}"
fi

# The browser build played in headless Chromium (its tools installed when missing; the
# wasm libraries built once into a cache folder outside the clone and reused).
if [ "${RELAYHAUL_SKIP_WEB:-0}" != "1" ]; then
  echo "== browser build in headless Chromium =="
  "$root/scripts/web/test.sh"
fi
