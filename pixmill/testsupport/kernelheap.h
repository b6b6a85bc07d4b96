// Failure injection for the standard-heap allocations of the raw kernels
// (tables, scratch images, tone curves). Their blocks go back to std::free,
// so leaks show in the leak checker rather than in a count.
#pragma once

#include <pixmill/context.h>

#include <cstdlib>
#include <string>

#include "kernel_internal.h"

namespace pxmtest {

class KernelHeap {
  public:
    // While alive, the failAt-th allocation (1-based; 0 = none) fails.
    KernelHeap() { pxm::kernelCalloc = &KernelHeap::calloc; }
    ~KernelHeap() { pxm::kernelCalloc = std::calloc; }
    KernelHeap(const KernelHeap&) = delete;
    KernelHeap& operator=(const KernelHeap&) = delete;

    static long calls() { return calls_; }
    static void failAt(long n) {
        calls_ = 0;
        failAt_ = n;
    }

    // Fails the 1st, 2nd, ... allocation of run() in turn until it
    // succeeds; every failing run must return `expected`. undo() releases
    // what the successful run made. "" when all held.
    template <typename Run, typename Undo>
    std::string inject(Run run, Undo undo, PxmError expected = PXM_ERR_NO_MEMORY) {
        for (long n = 1; n < 1000; ++n) {
            failAt(n);
            const PxmError err = run();
            failAt(0);
            if (err == PXM_OK) {
                undo();
                return n > 1 ? "" : "no allocation to fail";
            }
            if (err != expected)
                return "allocation " + std::to_string(n) + " failed: got " + std::to_string(err);
        }
        return "never succeeded";
    }

  private:
    static void* calloc(size_t count, size_t size) {
        if (failAt_ && ++calls_ == failAt_) return nullptr;
        return std::calloc(count, size);
    }
    static inline long calls_ = 0;
    static inline long failAt_ = 0;
};

}  // namespace pxmtest
