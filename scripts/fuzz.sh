#!/usr/bin/env bash
# Fuzzes every file the game reads with libFuzzer: builds fuzz/ with clang into
# build-fuzz/ (or $RELAYHAUL_FUZZ_BUILD_DIR) and runs each target for SECONDS (default
# 60), one after the other, seeded from the game's own files and the kept regression
# inputs. A crash is written to fuzz/regressions/<target>/ (keep it: the ordinary
# tests replay every file there) and the script fails.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# Targets: scene (the scene loader), scene_screens (a scene with its 2D layer and its
# frame drawn offscreen where a GL context can be had),
# heightfield, roads, scenery, settings, recording (a script replayed through a session).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${RELAYHAUL_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(scene scene_screens heightfield roads scenery settings recording)

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is not installed; skipping the fuzzers" >&2
  exit 0
fi
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }\n' >"$probe/p.cpp"
if ! clang++ -fsanitize=fuzzer "$probe/p.cpp" -o "$probe/p" >/dev/null 2>&1; then
  echo "fuzz: clang++ has no libFuzzer runtime (libclang-rt-*-dev); skipping the fuzzers" >&2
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

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
# The GL driver's own allocations, as in the tests (scene_screens draws through it).
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0:use_tls=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# Seeds: the game's own files of that kind, and what was kept from earlier runs.
seed() {
  local target="$1" corpus="$2"
  case "$target" in
    scene | scene_screens) cp "$root"/scenes/[0-9]*.json "$corpus/" 2>/dev/null || true ;;
    heightfield)
      # The first byte chooses the format: even binary, odd JSON.
      { printf '\0'; cat "$root"/scenes/terrain_*.bin; } >"$corpus/shipped.bin" 2>/dev/null || true
      printf '\1{"columns": 2, "rows": 2, "spacing": 4, "heightScale": 0.01, "heights": "AAABAAIAAwA="}' >"$corpus/small.json"
      ;;
    roads) cp "$root"/scenes/roads_*.json "$corpus/" 2>/dev/null || true ;;
    scenery)
      cp "$root"/scenes/scenery_*.json "$corpus/" 2>/dev/null || true
      printf '{"kinds": [{"name": "a", "mesh": "m", "colliders": [{"box": [0, 1, 0, 1, 1, 1]}], "paints": [[0.5, 0.5, 0.5]]}], "instances": [[0, 1, 2, 3, 45, 1.2, 0]]}' >"$corpus/small.json"
      ;;
    settings)
      printf '{"windowWidth": 1280, "windowHeight": 720, "fullscreen": false, "frameRateCap": 60, "masterVolume": 1, "musicVolume": 0.7, "effectsVolume": 1, "keys": {"throttle": ["W", "Up"], "left": ["A", "Left"], "brake": ["Space"]}}\n' >"$corpus/settings.json"
      ;;
    recording)
      printf 'prefs set Policy int 1\nframes 30\npress Play\nframes 200\nkey left down\ndrive 1 0.5 0\nmouse 640 360 down\nmouse 640 360 up\ndump TimerBg\n' >"$corpus/menu.txt"
      printf 'prefs set levelConditions int 1\nframes 60\ndrive 1 0 0\nwait 1\ncall GamePlayScript.btnPause\ntouch 1 100 100 began\nads fill off\nnet none\nquit\n' >"$corpus/gameplay.txt"
      ;;
  esac
  cp "$(kept "$target")"/* "$corpus/" 2>/dev/null || true
}
# Where a target's crashes are kept: both scene targets read scene files.
kept() { echo "$root/fuzz/regressions/${1/scene_screens/scene}"; }

status=0
for target in "${targets[@]}"; do
  binary="$build/${target}_fuzz"
  [ "$target" = scene ] && binary="$build/scene_loader_fuzz"
  if [ ! -x "$binary" ]; then
    echo "fuzz: no target '$target'" >&2
    exit 2
  fi
  corpus="$build/corpus/$target"
  mkdir -p "$corpus" "$(kept "$target")"
  seed "$target" "$corpus"
  flags=()
  case "$target" in scene | scene_screens) flags=(-dict="$root/fuzz/scene.dict") ;; esac
  echo "== fuzz $target, $seconds s =="
  if ! "$binary" "$corpus" "${flags[@]}" \
    -max_total_time="$seconds" \
    -max_len=65536 \
    -timeout=20 \
    -rss_limit_mb=4096 \
    -print_final_stats=1 \
    -artifact_prefix="$(kept "$target")/"; then
    status=1
  fi
done
exit "$status"
