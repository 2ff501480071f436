#!/usr/bin/env bash
# Fuzzes every file the game reads with libFuzzer: builds the fuzzers (the main build
# with clang, the sanitizers and RELAYHAUL_FUZZ) into build-fuzz/ (or
# $RELAYHAUL_FUZZ_BUILD_DIR; a folder already configured with the fuzzers, such as the
# test command's sanitizer build, is built as it is) and runs each target for SECONDS
# (default 60), as many at once as there are cores ($RELAYHAUL_FUZZ_JOBS), seeded from
# the game's own files and the kept regression inputs. A crash is written to
# fuzz/regressions/<target>/ (keep it: the ordinary tests replay every file there) and
# the script fails.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#   scripts/fuzz.sh --check    (exit 0 when clang can build the fuzzers here)
# Targets: scene (the scene loader), scene_screens (a scene with its 2D layer and its
# frame drawn offscreen where a GL context can be had),
# heightfield, roads, scenery, settings, recording (a script replayed through a session).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${RELAYHAUL_FUZZ_BUILD_DIR:-$root/build-fuzz}"

can_build() {
  if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz: clang++ is not installed; skipping the fuzzers" >&2
    return 1
  fi
  local probe status=0
  probe="$(mktemp -d)"
  printf 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }\n' >"$probe/p.cpp"
  if ! clang++ -fsanitize=fuzzer "$probe/p.cpp" -o "$probe/p" >/dev/null 2>&1; then
    echo "fuzz: clang++ has no libFuzzer runtime (libclang-rt-*-dev); skipping the fuzzers" >&2
    status=1
  fi
  rm -rf "$probe"
  return "$status"
}
if [ "${1:-}" = "--check" ]; then
  can_build
  exit
fi

seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(scene scene_screens heightfield roads scenery settings recording)

can_build || exit 0
if ! grep -qs '^RELAYHAUL_FUZZ:BOOL=ON$' "$build/CMakeCache.txt"; then
  # A folder of the fuzzers' former project of their own starts over.
  if grep -qsx "CMAKE_HOME_DIRECTORY:INTERNAL=$root/fuzz" "$build/CMakeCache.txt"; then
    rm -rf "$build"
  fi
  generator=()
  if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
    generator=(-G Ninja)
  fi
  "$root/scripts/deps.sh"
  # -O1 with line tables: the usual flags for libFuzzer, and a quick build.
  cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="$(command -v clang++)" -DRELAYHAUL_SANITIZE=ON -DRELAYHAUL_FUZZ=ON \
    -DRELAYHAUL_BENCH=OFF -DBUILD_TESTING=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" >/dev/null
fi
cmake --build "$build" --target relayhaul_fuzzers --parallel "${RELAYHAUL_JOBS:-$(nproc)}"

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

fuzz_one() {
  local target="$1" binary="$2" corpus="$build/corpus/$1"
  mkdir -p "$corpus" "$(kept "$target")"
  seed "$target" "$corpus"
  local flags=()
  case "$target" in scene | scene_screens) flags=(-dict="$root/fuzz/scene.dict") ;; esac
  "$binary" "$corpus" "${flags[@]}" \
    -max_total_time="$seconds" \
    -max_len=65536 \
    -timeout=20 \
    -rss_limit_mb=4096 \
    -print_final_stats=1 \
    -artifact_prefix="$(kept "$target")/"
}

for target in "${targets[@]}"; do
  binary="$build/fuzz/${target}_fuzz"
  [ "$target" = scene ] && binary="$build/fuzz/scene_loader_fuzz"
  if [ ! -x "$binary" ]; then
    echo "fuzz: no target '$target'" >&2
    exit 2
  fi
done

# One target a core, each for its full time; each one's output is shown when it ends.
logs="$build/fuzz-logs"
rm -rf "$logs"
mkdir -p "$logs"
trap 'kill $(jobs -p) 2>/dev/null || true' INT TERM
jobs_at_once="${RELAYHAUL_FUZZ_JOBS:-$(nproc)}"
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_at_once" ]; do wait -n || true; done
  binary="$build/fuzz/${target}_fuzz"
  [ "$target" = scene ] && binary="$build/fuzz/scene_loader_fuzz"
  echo "== fuzz $target, $seconds s =="
  (
    status=0
    fuzz_one "$target" "$binary" >"$logs/$target.log" 2>&1 || status=$?
    echo "$status" >"$logs/$target.status"
    echo "== fuzz $target: exit $status =="
    if [ "$status" != 0 ]; then cat "$logs/$target.log"; else grep -E '^(stat::|Done|INFO: Loaded)' "$logs/$target.log" || true; fi
  ) &
done
wait

status=0
for target in "${targets[@]}"; do
  if [ "$(cat "$logs/$target.status" 2>/dev/null)" != 0 ]; then
    echo "fuzz: $target failed (its output: $logs/$target.log)" >&2
    status=1
  fi
done
exit "$status"
