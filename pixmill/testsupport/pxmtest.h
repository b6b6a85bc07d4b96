// Test support for the image library: a stand-in for the image module's
// progress poll, contexts whose allocators fail on demand, and per-pixel
// helpers that address pixels the slow, obvious way.
#pragma once

#include <pixmill/context.h>
#include <pixmill/pixr.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace pxmtest {

// Progress stand-in. By default every poll answers "go on".
void progressGoOn();
// The first n polls answer 0, every later poll answers 1.
void progressStopAfter(long n);
long progressPolls();

// Allocator bookkeeping shared by both sets of a test context.
struct AllocStats {
    long calls = 0;       // allocation calls (alloc, calloc, realloc) so far
    long failAt = 0;      // the failAt-th call fails (1-based); 0 = never
    long liveBlocks = 0;  // blocks handed out and not yet freed
    long frees = 0;
    size_t lastBytes = 0;              // size of the last successful allocation
    size_t largestBytes = 0;           // size of the largest one
    std::vector<std::string> reports;  // error lines received
};

// A context whose routines count blocks and fail the n-th allocation call;
// uninitialised blocks are filled with 0xA5. The error lines go into
// stats.reports. The second form keeps records and pixels apart.
PxmContext* makeContext(AllocStats& stats);
PxmContext* makeContext(AllocStats& records, AllocStats& pixels);
void destroyContext(PxmContext*& ctx);

// Fails the 1st, 2nd, ... allocation call of run() in turn until it
// succeeds. Every failing run must return `expected` and leave no block
// allocated; undo() releases what a successful run made. Returns "" when all
// held, else a description of the first fault.
template <typename Run, typename Undo>
std::string injectFailures(AllocStats& stats, Run run, Undo undo, PxmError expected = 1) {
    for (long n = 1; n < 100000; ++n) {
        long live = stats.liveBlocks;
        stats.failAt = stats.calls + n;
        PxmError err = run();
        stats.failAt = 0;
        if (err == 0) {
            undo();
            return "";
        }
        if (err != expected)
            return "allocation " + std::to_string(n) + " failed: got " + std::to_string(err);
        if (stats.liveBlocks != live)
            return "allocation " + std::to_string(n) +
                   " failed: " + std::to_string(stats.liveBlocks - live) + " blocks left";
    }
    return "never succeeded";
}

// Error-line callback that appends to a std::vector<std::string>.
void collectReports(uintptr_t user, const char* text);

// Slow per-pixel access to a single-plane image (x, y in image coordinates;
// negative or beyond-size positions reach into the border).
uint32_t getPixel(const pixr* img, int x, int y);
void setPixel(pixr* img, int x, int y, uint32_t value);
// Same on a raw buffer row with the library's bit order.
uint32_t getRowPixel(const uint32_t* row, int x, int depth);
void setRowPixel(uint32_t* row, int x, int depth, uint32_t value);

// Fills the image area with random pixels (density = chance of a set bit for
// depth 1; any value for deeper images); border and padding stay 0.
void fillRandom(pixr* img, std::mt19937& rng, double density = 0.5);
// True when the border and the row padding of every plane are 0.
bool borderAndPaddingClear(const pixr* img);
// Pixel-for-pixel equality of the image areas (sizes and depths must agree).
bool sameImage(const pixr* a, const pixr* b);

}  // namespace pxmtest
