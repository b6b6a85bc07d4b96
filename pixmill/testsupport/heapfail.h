// Makes the library's C-heap allocations (its cores' working storage and
// the blocks raw cores hand out) fail on demand, for tests built with the
// library's internal headers. While one lives, every such allocation is
// counted and the failAt-th one (1-based; 0 = never) returns null.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "pxm_internal.h"

namespace pxmtest {

struct HeapFailure {
    static inline long calls = 0, failAt = 0;
    static void* alloc(size_t n) { return ++calls == failAt ? nullptr : std::malloc(n); }
    explicit HeapFailure(long at) {
        calls = 0;
        failAt = at;
        pxm::heapAlloc = alloc;
    }
    ~HeapFailure() { pxm::heapAlloc = std::malloc; }
    HeapFailure(const HeapFailure&) = delete;
    HeapFailure& operator=(const HeapFailure&) = delete;
};

}  // namespace pxmtest
