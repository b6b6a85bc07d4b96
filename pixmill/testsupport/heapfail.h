// Makes the library's C-heap allocations (its cores' working storage and
// the blocks raw cores hand out) fail on demand, for tests built with the
// library's internal headers. While one lives, every such allocation is
// counted and the failAt-th one (1-based; 0 = never) returns null.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string>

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

// Fails the 1st, 2nd, ... C-heap allocation of run() in turn until a run
// succeeds; every failing run must return `expected`. undo() releases what
// the successful run made. "" when all held (leaks show in the leak
// checker: C-heap blocks are not counted).
template <typename Run, typename Undo>
std::string injectHeapFailures(Run run, Undo undo, PxmError expected = PXM_ERR_NO_MEMORY) {
    for (long n = 1; n < 1000; ++n) {
        PxmError err;
        {
            HeapFailure failing(n);
            err = run();
        }
        if (err == PXM_OK) {
            undo();
            return n > 1 ? "" : "no allocation to fail";
        }
        if (err != expected)
            return "allocation " + std::to_string(n) + " failed: got " + std::to_string(err);
    }
    return "never succeeded";
}

}  // namespace pxmtest
