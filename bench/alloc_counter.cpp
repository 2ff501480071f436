// Counts every heap allocation of the process at the C allocator, so what Bullet,
// SQLite and the C++ runtime (plain and aligned new go through these) allocate
// counts as much as our own code. Defined in the executable, these take the place
// of the C library's for every shared library too; the real work is glibc's.
// It also keeps the bytes in use (as glibc sizes each block), for memory benchmarks.
#include <malloc.h>
#include <execinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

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
inline void count() {
  bench_support::allocations.fetch_add(1, std::memory_order_relaxed);
  if (bench_support::traceAllocations.load(std::memory_order_relaxed)) trace();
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
