#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdint>

// Our loop against its floor, interleaved in one run: each iteration runs a block of
// the floor and a block of ours, each timed on this thread's CPU clock (what other
// processes on a busy machine do to the wall clock stays out). Reports both per
// step and "vs_floor", ours over the floor; run with Repetitions(3) for the median.
namespace bench_support {

inline double threadCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

template <class Ours, class Floor>
void interleaved(benchmark::State& state, int64_t stepsPerBlock, Ours&& ours, Floor&& floor) {
  double oursNs = 0, floorNs = 0;
  int64_t steps = 0;
  for (auto _ : state) {
    double t0 = threadCpuNs();
    for (int64_t i = 0; i < stepsPerBlock; ++i) floor();
    double t1 = threadCpuNs();
    for (int64_t i = 0; i < stepsPerBlock; ++i) ours();
    double t2 = threadCpuNs();
    floorNs += t1 - t0;
    oursNs += t2 - t1;
    steps += stepsPerBlock;
    state.SetIterationTime((t2 - t1) * 1e-9);
  }
  if (steps == 0 || floorNs <= 0) {
    state.SkipWithError("nothing was measured");
    return;
  }
  state.counters["ours_ns"] = oursNs / static_cast<double>(steps);
  state.counters["floor_ns"] = floorNs / static_cast<double>(steps);
  state.counters["vs_floor"] = oursNs / floorNs;
}

}  // namespace bench_support
