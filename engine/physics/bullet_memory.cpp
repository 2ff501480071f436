// Bullet's heap, recycled. Bullet frees and allocates again as bodies come near and
// part (a compound pair's child caches, its tables), so a driving step would reach
// malloc now and then; blocks freed here are kept by size and handed out again, so
// a world that has run a while steps without touching the C allocator at all.
//
// Installed once, before main (world.cpp asks for it at load), so no block Bullet
// frees can come from another allocator. Blocks are never given back: a world that
// grew once is likely to grow as far again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#include "engine/physics/bullet_world.h"

namespace engine {
namespace {

constexpr size_t kHeader = 16;  // keeps the block 16-aligned, as Bullet wants
constexpr int kClasses = 13;    // 32 B .. 128 KiB; larger blocks go straight to malloc
constexpr uint32_t kLarge = 0xFFFFFFFFu;

struct Header {
  uint32_t sizeClass;
  uint32_t pad;
  void* raw;  // what the C allocator returned, for large and over-aligned blocks
};
static_assert(sizeof(Header) <= kHeader);

struct FreeBlock {
  FreeBlock* next;
};

class Pool {
 public:
  void* allocate(size_t size, size_t alignment) {
    if (alignment <= kHeader) {
      const int c = classOf(size);
      if (c >= 0) {
        {
          std::lock_guard lock(mutex_);
          if (FreeBlock* b = free_[c]) {
            free_[c] = b->next;
            return b;
          }
        }
        auto* raw = static_cast<char*>(std::malloc(kHeader + classSize(c)));
        if (!raw) return nullptr;
        *reinterpret_cast<Header*>(raw) = {static_cast<uint32_t>(c), 0, raw};
        return raw + kHeader;
      }
    }
    // Large or over-aligned: the header sits just before an aligned block.
    const size_t lead = alignment <= kHeader ? kHeader : alignment;
    void* raw = nullptr;
    if (posix_memalign(&raw, lead < sizeof(void*) ? sizeof(void*) : lead, lead + size) != 0) return nullptr;
    char* block = static_cast<char*>(raw) + lead;
    *reinterpret_cast<Header*>(block - kHeader) = {kLarge, 0, raw};
    return block;
  }

  void release(void* p) {
    if (!p) return;
    auto* h = reinterpret_cast<Header*>(static_cast<char*>(p) - kHeader);
    if (h->sizeClass == kLarge) {
      std::free(h->raw);
      return;
    }
    std::lock_guard lock(mutex_);
    auto* b = static_cast<FreeBlock*>(p);
    b->next = free_[h->sizeClass];
    free_[h->sizeClass] = b;
  }

 private:
  static size_t classSize(int c) { return size_t{32} << c; }
  static int classOf(size_t size) {
    for (int c = 0; c < kClasses; ++c)
      if (size <= classSize(c)) return c;
    return -1;
  }
  std::mutex mutex_;
  FreeBlock* free_[kClasses] = {};
};

// Never destroyed: Bullet may free after static destructors have run.
Pool& pool() {
  static Pool* p = new Pool;
  return *p;
}

void* bulletAllocate(size_t size, int alignment) {
  return pool().allocate(size, alignment > 0 ? static_cast<size_t>(alignment) : kHeader);
}
void bulletFree(void* p) { pool().release(p); }

}  // namespace

bool installBulletMemory() {
  static const bool installed = [] {
    pool();
    btAlignedAllocSetCustomAligned(bulletAllocate, bulletFree);
    return true;
  }();
  return installed;
}

}  // namespace engine
