#pragma once

#include <atomic>
#include <cstddef>

// Counts heap allocations, so a benchmark can show that a frame allocates nothing.
namespace bench_support {
inline std::atomic<size_t> allocations{0};
}
