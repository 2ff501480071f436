#pragma once

#include <atomic>
#include <fstream>
#include <string>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <benchmark/benchmark.h>

// Counts heap allocations at the C allocator (see alloc_counter.cpp), so a benchmark
// can show that a frame or a step allocates nothing, Bullet's and SQLite's included.
namespace bench_support {
// Resident set size in MiB, from the kernel's own count.
inline double residentMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return -1;
}

inline std::atomic<size_t> allocations{0};
// The same on the calling thread alone: what a stretch of our code allocates while
// the GL driver's own threads allocate beside it.
inline thread_local size_t threadAllocations = 0;
// Bytes of the heap blocks in use, as the C allocator sizes them.
inline std::atomic<int64_t> heapBytes{0};
// While set, every counted allocation also prints its call stack to stderr, to
// find where a loop that should allocate nothing does (RELAYHAUL_ALLOC_TRACE=1).
inline std::atomic<bool> traceAllocations{false};
inline bool traceWanted() { return std::getenv("RELAYHAUL_ALLOC_TRACE") != nullptr; }

// Whose allocations: while attributing (slow: a stack walk each), an allocation made
// on the calling thread whose first caller outside the C and C++ runtimes lies in
// this executable counts in ourAllocations; anything else (the GL driver, SDL, the
// driver's own threads) in allocations only. Start it on the thread to watch, after
// every library is loaded; it sees the libraries loaded when it starts.
inline std::atomic<size_t> ourAllocations{0};
bool startAttributing();
void stopAttributing();
// The attribution works: an allocation of ours counts as ours, one made inside
// another library (SDL's allocator) does not.
bool attributionWorks(benchmark::State& state, void* (*foreignMalloc)(size_t), void (*foreignFree)(void*));

// The counter sees malloc and aligned new; a benchmark that reports allocations
// calls this first so a counter that counts nothing cannot report 0.
inline bool counterWorks(benchmark::State& state) {
  const size_t before = allocations.load();
  void* p = std::malloc(24);
  benchmark::DoNotOptimize(p);
  std::free(p);
  struct alignas(64) Wide {
    char bytes[64];
  };
  auto* w = new Wide;
  benchmark::DoNotOptimize(w);
  delete w;
  if (allocations.load() - before >= 2) return true;
  state.SkipWithError("the allocation counter does not see malloc and aligned new");
  return false;
}
}  // namespace bench_support
