#!/usr/bin/env bash
# Our frame against the floor, per graphics setting: the render bench captures eight
# frames of each setting along the drive it times, then each round runs the render
# bench (ours) and the floor program replaying those frames in turn back to back on
# the same cores, and the medians are
# printed as frame/floor (our frame time over the floor's). The floor hands its frame
# to the rasteriser where ours did (the captured glFlush calls); each round also runs
# it without them (frame/whole: the floor drawing each frame in one piece). Pin the whole run to the
# cores to measure, e.g.  taskset -c 7,14 bash bench/floor/run.sh
# Build first: cmake --build build --target relayhaul_bench
#   bench/floor/run.sh [ROUNDS] [SETTINGS...]   (3 rounds, settings 0 1 2 3 by default)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${RELAYHAUL_BUILD_DIR:-$root/build}"
bench="$build/bench/relayhaul_bench"
floor="$build/bench/relayhaul_floor"
rounds="${1:-3}"
shift || true
settings=("$@")
[ ${#settings[@]} -gt 0 ] || settings=(0 1 2 3)
floor_seconds="${RELAYHAUL_FLOOR_SECONDS:-5}"
for exe in "$bench" "$floor"; do
  [ -x "$exe" ] || { echo "missing $exe: build the relayhaul_bench target first" >&2; exit 1; }
done
captures="$(mktemp -d)"
trap 'rm -rf "$captures"' EXIT
results="$captures/results"

ours() {  # setting, capture? -> fps of the frame a player sees
  local setting="$1" capture="$2" json="$captures/ours.json"
  if [ "$capture" = yes ]; then
    RELAYHAUL_FRAME_CAPTURE="$captures" "$bench" --benchmark_filter="BM_RenderGameplayDrivingLevel1/$setting/" \
      --benchmark_format=json >"$json" 2>"$captures/ours.err"
  else
    "$bench" --benchmark_filter="BM_RenderGameplayDrivingLevel1/$setting/" \
      --benchmark_format=json >"$json" 2>"$captures/ours.err"
  fi
  local error fps
  error="$(jq -r '.benchmarks[0].error_message // empty' "$json")"
  [ -z "$error" ] || { echo "render bench, setting $setting: $error" >&2; exit 1; }
  fps="$(jq -r '.benchmarks[0].fps' "$json")"
  [ "$fps" != null ] || { echo "render bench, setting $setting: no fps" >&2; exit 1; }
  echo "$fps"
}

floor_run() {  # setting [--no-flushes] -> the floor's figures replaying its capture (fails if not the frame)
  "$floor" "$captures/frame_$1_"*.cap --seconds "$floor_seconds" "${@:2}" || {
    echo "floor, setting $1 failed" >&2; exit 1; }
}

echo "uptime: $(uptime)"
echo "cores: $(taskset -pc $$ | sed 's/.*: //')"
for round in $(seq 1 "$rounds"); do
  for s in "${settings[@]}"; do
    capture=no
    [ "$round" = 1 ] && capture=yes
    o="$(ours "$s" "$capture")"
    line="$(floor_run "$s")"
    f="$(sed -E 's/.* fps=([0-9.]+).*/\1/' <<<"$line")"
    whole="$(floor_run "$s" --no-flushes)"
    w="$(sed -E 's/.* fps=([0-9.]+).*/\1/' <<<"$whole")"
    echo "round $round setting $s: ours $o fps; floor ${line#* * }; in one piece $w fps"
    echo "$s $o $f $w" >>"$results"
  done
done
python3 - "$results" <<'EOF'
import statistics, sys
names = ["high, smooth edges", "high, sharp edges", "low", "low, no scenery"]
rows = {}
for line in open(sys.argv[1]):
    s, o, f, w = line.split()
    rows.setdefault(int(s), []).append((float(o), float(f), float(w)))
print(f"{'setting':<22}{'ours fps':>10}{'floor fps':>11}{'frame/floor':>13}{'whole fps':>11}{'frame/whole':>13}")
for s, runs in sorted(rows.items()):
    ours = statistics.median(r[0] for r in runs)
    floor = statistics.median(r[1] for r in runs)
    whole = statistics.median(r[2] for r in runs)
    ratio = statistics.median(r[1] / r[0] for r in runs)
    ratio_whole = statistics.median(r[2] / r[0] for r in runs)
    print(f"{names[s]:<22}{ours:>10.2f}{floor:>11.2f}{ratio:>13.3f}{whole:>11.2f}{ratio_whole:>13.3f}")
EOF
