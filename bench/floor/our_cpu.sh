#!/usr/bin/env bash
# Our CPU per frame outside the GL driver: profiles one render bench run (perf, call
# chains from DWARF) with swap_times.so preloaded to mark each frame's end, then
# split_profile.py gives the main thread's samples within the timed loop to their
# owners. Run it pinned, e.g.
#   taskset -c 7,14 bash bench/floor/our_cpu.sh build/bench/relayhaul_bench 'Render.*/3/' today
# and the same on the code to compare with, interleaved.
#   bench/floor/our_cpu.sh BENCH FILTER [LABEL] [SAMPLES_PER_SECOND]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bench="$1" filter="$2" label="${3:-$2}" hz="${4:-4000}"
command -v perf >/dev/null || { echo "perf is not installed (apt-get install linux-perf)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cc -O2 -shared -fPIC -o "$work/swap_times.so" "$here/swap_times.c" -ldl
RELAYHAUL_SWAP_TIMES="$work/swaps" LD_PRELOAD="$work/swap_times.so" \
  perf record -q -k CLOCK_MONOTONIC -e cpu-clock -F "$hz" --call-graph dwarf,4096 -o "$work/perf.data" -- \
  "$bench" --benchmark_filter="$filter" >"$work/bench.out" 2>"$work/bench.err" ||
  { cat "$work/bench.err" >&2; exit 1; }
[ -s "$work/swaps" ] || { echo "$label: no frames were swapped" >&2; exit 1; }
grep -oE 'fps=[0-9.]+' "$work/bench.out" | head -1 | sed "s/^/$label: the bench's own /"
perf script -i "$work/perf.data" -F tid,time,ip,sym,dso 2>/dev/null |
  python3 "$here/split_profile.py" "$work/swaps" "$hz" "$label"
