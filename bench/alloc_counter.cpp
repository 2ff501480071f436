// Counts every heap allocation of the process at the C allocator, so what Bullet,
// SQLite and the C++ runtime (plain and aligned new go through these) allocate
// counts as much as our own code. Defined in the executable, these take the place
// of the C library's for every shared library too; the real work is glibc's.
// It also keeps the bytes in use (as glibc sizes each block), for memory benchmarks.
#include <malloc.h>
#include <execinfo.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bench_support.h"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

namespace {
inline void* taken(void* p) {
  if (p)
    bench_support::heapBytes.fetch_add(static_cast<int64_t>(malloc_usable_size(p)),
                                       std::memory_order_relaxed);
  return p;
}
inline void given(void* p) {
  if (p)
    bench_support::heapBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)),
                                       std::memory_order_relaxed);
}
void trace() {
  thread_local bool inside = false;  // backtrace itself may allocate the first time
  if (inside) return;
  inside = true;
  void* frames[24];
  backtrace_symbols_fd(frames, backtrace(frames, 24), STDERR_FILENO);
  static const char kEnd[] = "--\n";
  (void)!write(STDERR_FILENO, kEnd, sizeof kEnd - 1);
  inside = false;
}
// Address ranges of this executable and of the runtimes whose frames sit between a
// caller and the allocator (libc, libstdc++, libgcc_s, libm, the loader).
struct Range {
  uintptr_t begin, end;
};
constexpr int kMaxRanges = 64;
Range ownRanges[kMaxRanges];
Range runtimeRanges[kMaxRanges];
int ownCount = 0, runtimeCount = 0;
std::atomic<bool> attributing{false};
thread_local bool watchedThread = false;

bool within(const Range* ranges, int n, uintptr_t a) {
  for (int i = 0; i < n; ++i)
    if (a >= ranges[i].begin && a < ranges[i].end) return true;
  return false;
}

bool isRuntime(const char* name) {
  const char* base = std::strrchr(name, '/');
  base = base ? base + 1 : name;
  for (const char* lib : {"libc.so", "libstdc++.so", "libgcc_s.so", "libm.so", "ld-linux"})
    if (std::strncmp(base, lib, std::strlen(lib)) == 0) return true;
  return false;
}

int noteObject(dl_phdr_info* info, size_t, void*) {
  const bool own = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
  const bool runtime = !own && isRuntime(info->dlpi_name);
  if (!own && !runtime) return 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
    Range r{info->dlpi_addr + ph.p_vaddr, info->dlpi_addr + ph.p_vaddr + ph.p_memsz};
    if (own && ownCount < kMaxRanges) ownRanges[ownCount++] = r;
    if (runtime && runtimeCount < kMaxRanges) runtimeRanges[runtimeCount++] = r;
  }
  return 0;
}

__attribute__((noinline)) void attribute() {
  thread_local bool inside = false;
  if (inside || !watchedThread) return;
  inside = true;
  void* frames[32];
  const int n = backtrace(frames, 32);
  // frames[0] is here, frames[1] the allocator this was called from.
  for (int i = 2; i < n; ++i) {
    const auto a = reinterpret_cast<uintptr_t>(frames[i]);
    if (within(runtimeRanges, runtimeCount, a)) continue;
    if (within(ownRanges, ownCount, a)) bench_support::ourAllocations.fetch_add(1, std::memory_order_relaxed);
    break;
  }
  inside = false;
}

// Inlined into each allocator, so that a stack walk from attribute() finds the
// allocator one frame up and its caller two.
__attribute__((always_inline)) inline void count() {
  bench_support::allocations.fetch_add(1, std::memory_order_relaxed);
  ++bench_support::threadAllocations;
  if (bench_support::traceAllocations.load(std::memory_order_relaxed)) trace();
  if (attributing.load(std::memory_order_relaxed)) attribute();
}
}  // namespace

void* malloc(size_t n) {
  count();
  return taken(__libc_malloc(n));
}
void* calloc(size_t n, size_t size) {
  count();
  return taken(__libc_calloc(n, size));
}
void* realloc(void* p, size_t n) {
  count();
  // Sized before the call: a block realloc frees is gone afterwards.
  const int64_t before = p ? static_cast<int64_t>(malloc_usable_size(p)) : 0;
  void* q = __libc_realloc(p, n);
  if (q || n == 0) {
    bench_support::heapBytes.fetch_sub(before, std::memory_order_relaxed);
    taken(q);
  }
  return q;
}
void free(void* p) {
  given(p);
  __libc_free(p);
}
void* memalign(size_t alignment, size_t n) {
  count();
  return taken(__libc_memalign(alignment, n));
}
void* aligned_alloc(size_t alignment, size_t n) {
  count();
  return taken(__libc_memalign(alignment, n));
}
int posix_memalign(void** out, size_t alignment, size_t n) {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  count();
  void* p = taken(__libc_memalign(alignment, n));
  if (!p && n) return ENOMEM;
  *out = p;
  return 0;
}
}  // extern "C"

namespace bench_support {

bool startAttributing() {
  void* warm[2];
  backtrace(warm, 2);  // loads the unwinder now, not inside an allocation
  ownCount = runtimeCount = 0;
  dl_iterate_phdr(noteObject, nullptr);
  watchedThread = true;
  attributing = ownCount > 0 && runtimeCount > 0;
  return attributing;
}

void stopAttributing() {
  attributing = false;
  watchedThread = false;
}

bool attributionWorks(benchmark::State& state, void* (*foreignMalloc)(size_t), void (*foreignFree)(void*)) {
  if (!startAttributing()) {
    state.SkipWithError("cannot tell our allocations from the libraries'");
    return false;
  }
  const size_t ours = ourAllocations.load(), all = allocations.load();
  auto* mine = new int[25];  // ours, through libstdc++'s operator new
  benchmark::DoNotOptimize(mine);
  delete[] mine;
  const size_t oursAfterMine = ourAllocations.load();
  void* theirs = foreignMalloc(100);
  benchmark::DoNotOptimize(theirs);
  foreignFree(theirs);
  const bool works = oursAfterMine - ours == 1 && ourAllocations.load() == oursAfterMine &&
                     allocations.load() - all == 2;
  stopAttributing();
  if (!works) state.SkipWithError("the allocation attribution miscounts a known allocation");
  return works;
}

}  // namespace bench_support
