#!/usr/bin/env bash
# Fuzzes the scene loader with libFuzzer: builds fuzz/ with clang into build-fuzz/ (or
# $RELAYHAUL_FUZZ_BUILD_DIR), seeds from scenes/ and the kept regression inputs, and
# runs for SECONDS (default 60). A crash is written to fuzz/regressions/ (keep it:
# the ordinary tests replay every file there) and the script fails.
#   scripts/fuzz.sh [SECONDS] [extra libFuzzer flags...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${RELAYHAUL_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
shift || true

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is not installed; skipping the scene fuzzer" >&2
  exit 0
fi
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }\n' >"$probe/p.cpp"
if ! clang++ -fsanitize=fuzzer "$probe/p.cpp" -o "$probe/p" >/dev/null 2>&1; then
  echo "fuzz: clang++ has no libFuzzer runtime (libclang-rt-*-dev); skipping the scene fuzzer" >&2
  exit 0
fi
generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
  generator=(-G Ninja)
fi
# -O1 with line tables: the usual flags for libFuzzer, and a quick build.
cmake -S "$root/fuzz" -B "$build" "${generator[@]}" -DCMAKE_CXX_COMPILER=clang++ \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" >/dev/null
cmake --build "$build" --parallel "${RELAYHAUL_JOBS:-$(nproc)}"

corpus="$build/corpus"
mkdir -p "$corpus"
cp "$root"/scenes/[0-9]*.json "$corpus/" 2>/dev/null || true
cp "$root"/fuzz/regressions/* "$corpus/" 2>/dev/null || true

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
"$build/scene_loader_fuzz" "$corpus" \
  -dict="$root/fuzz/scene.dict" \
  -max_total_time="$seconds" \
  -max_len=65536 \
  -timeout=20 \
  -rss_limit_mb=4096 \
  -print_final_stats=1 \
  -artifact_prefix="$root/fuzz/regressions/" \
  "$@"
