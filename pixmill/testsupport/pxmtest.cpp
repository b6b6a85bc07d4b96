/*
 * Gives tests a context whose memory use is counted and can be made to fail, and pixel access for
 * filling, checking and comparing images. The allocation callbacks receive the address of an
 * AllocStats as their user value, so that object must outlive the context. The image helpers reach
 * pixels through rowOf and the two row functions, which hold the word layout in one place. Images
 * with several planes are handled plane by plane.
 */
#include "pxmtest.h"

#include <cstdlib>
#include <cstring>

namespace pxmtest {
namespace {

AllocStats& statsOf(uintptr_t user) {
    return *reinterpret_cast<AllocStats*>(user);
}

// Allocations of all three kinds share one running count. Only the call whose number equals failAt
// fails, later ones succeed again, and 0 turns failing off.
bool shouldFail(AllocStats& s) {
    ++s.calls;
    return s.failAt != 0 && s.calls == s.failAt;
}

void made(AllocStats& s, size_t bytes) {
    s.lastBytes = bytes;
    if (bytes > s.largestBytes) s.largestBytes = bytes;
}

void* tAlloc(size_t size, uintptr_t, uintptr_t user) {
    AllocStats& s = statsOf(user);
    if (shouldFail(s)) return nullptr;
    // Size 0 still asks for one byte, so a null result means failure and nothing else.
    void* p = std::malloc(size ? size : 1);
    if (p) {
        ++s.liveBlocks;
        made(s, size);
        // A non-zero pattern makes code show up that relies on fresh memory being 0.
        std::memset(p, 0xA5, size);
    }
    return p;
}
void* tCalloc(size_t count, size_t size, uintptr_t, uintptr_t user) {
    AllocStats& s = statsOf(user);
    if (shouldFail(s)) return nullptr;
    void* p = std::calloc(count ? count : 1, size ? size : 1);
    if (p) {
        ++s.liveBlocks;
        made(s, count * size);
    }
    return p;
}
// A refused or failed call leaves the old block valid and still counted as live.
void* tRealloc(void* block, size_t size, uintptr_t, uintptr_t user) {
    AllocStats& s = statsOf(user);
    if (shouldFail(s)) return nullptr;
    void* p = std::realloc(block, size ? size : 1);
    // Only a call without an old block creates one; resizing leaves the number of live blocks
    // unchanged.
    if (p && !block) ++s.liveBlocks;
    if (p) made(s, size);
    return p;
}
void tFree(void* block, uintptr_t, uintptr_t user) {
    // Freeing null changes no counter, so frees matches real blocks.
    if (!block) return;
    AllocStats& s = statsOf(user);
    --s.liveBlocks;
    ++s.frees;
    std::free(block);
}

}  // namespace

// For use as a report callback whose user value is the address of a vector of strings.
void collectReports(uintptr_t user, const char* text) {
    reinterpret_cast<std::vector<std::string>*>(user)->push_back(text);
}

static void collectIntoStats(uintptr_t user, const char* text) {
    statsOf(user).reports.push_back(text);
}

// The first set of allocators counts into pixels and the second into records, which also collects
// the reports. Both objects are held by address.
PxmContext* makeContext(AllocStats& records, AllocStats& pixels) {
    PxmContext* ctx = nullptr;
    uintptr_t r = reinterpret_cast<uintptr_t>(&records);
    uintptr_t p = reinterpret_cast<uintptr_t>(&pixels);
    if (pxmCreateContext(tAlloc, tCalloc, tRealloc, tFree, p, tAlloc, tCalloc, tRealloc, tFree, r,
                         collectIntoStats, r, &ctx) != 0)
        return nullptr;
    return ctx;
}

PxmContext* makeContext(AllocStats& stats) {
    return makeContext(stats, stats);
}

void destroyContext(PxmContext*& ctx) {
    pxmDestroyContext(&ctx);
}

// x counts from the start of the row, border included, and depth must divide 32. At depth 8, x = 5
// is the second byte from the top of word 1, so the shift is 16.
uint32_t getRowPixel(const uint32_t* row, int x, int depth) {
    int perWord = 32 / depth;
    uint32_t w = row[x / perWord];
    int shift = 32 - depth * (x % perWord + 1);
    // Depth 32 needs its own mask, since shifting a 32-bit value by 32 is undefined.
    return (w >> shift) & ((depth == 32) ? 0xFFFFFFFFu : ((1u << depth) - 1));
}

void setRowPixel(uint32_t* row, int x, int depth, uint32_t value) {
    int perWord = 32 / depth;
    uint32_t& w = row[x / perWord];
    int shift = 32 - depth * (x % perWord + 1);
    uint32_t mask = ((1u << depth) - 1) << shift;
    // Bits of value above the depth are cut off, so neighbouring pixels are not disturbed.
    w = (w & ~mask) | ((value << shift) & mask);
}

// data starts at the top of the border, so y may run from -border.
static const uint32_t* rowOf(const pixr* img, int y) {
    const uint8_t* base = reinterpret_cast<const uint8_t*>(img->data);
    return reinterpret_cast<const uint32_t*>(base +
                                             (size_t)(y + (int)img->border) * img->bytesPerLine);
}

uint32_t getPixel(const pixr* img, int x, int y) {
    return getRowPixel(rowOf(img, y), x + (int)img->border, img->depth);
}

void setPixel(pixr* img, int x, int y, uint32_t value) {
    setRowPixel(const_cast<uint32_t*>(rowOf(img, y)), x + (int)img->border, img->depth, value);
}

// density is the share of set pixels at depth 1 and has no effect at other depths. The border and
// padding are left as they are.
static void fillPlane(pixr* img, std::mt19937& rng, double density) {
    std::bernoulli_distribution bit(density);
    uint32_t maxv = (1u << img->depth) - 1;
    std::uniform_int_distribution<uint32_t> val(0, maxv);
    for (int y = 0; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x)
            setPixel(img, x, y, img->depth == 1 ? (bit(rng) ? 1u : 0u) : val(rng));
}

void fillRandom(pixr* img, std::mt19937& rng, double density) {
    if (img->planeCount > 1) {
        for (int p = 0; p < img->planeCount; ++p) fillPlane(img->planes[p], rng, density);
    } else {
        fillPlane(img, rng, density);
    }
}

static bool planeClear(const pixr* img) {
    int b = (int)img->border;
    int fullW = img->width + 2 * b;
    int fullH = img->height + 2 * b;
    int wordsPerRow = (int)(img->bytesPerLine / 4);
    // Counts whole words, so the padding behind the right border is checked along with the border.
    int pixPerRow = wordsPerRow * 32 / img->depth;
    for (int y = 0; y < fullH; ++y) {
        const uint32_t* row = rowOf(img, y - b);
        for (int x = 0; x < pixPerRow; ++x) {
            bool inside = y >= b && y < b + img->height && x >= b && x < b + img->width;
            if (!inside && getRowPixel(row, x, img->depth) != 0) return false;
        }
    }
    (void)fullW;
    return true;
}

bool borderAndPaddingClear(const pixr* img) {
    if (img->planeCount > 1) {
        for (int p = 0; p < img->planeCount; ++p)
            if (!planeClear(img->planes[p])) return false;
        return true;
    }
    return planeClear(img);
}

// Compares pixel by pixel, so differences in border, padding or stride do not matter.
static bool samePlane(const pixr* a, const pixr* b) {
    if (a->width != b->width || a->height != b->height || a->depth != b->depth) return false;
    for (int y = 0; y < a->height; ++y)
        for (int x = 0; x < a->width; ++x)
            if (getPixel(a, x, y) != getPixel(b, x, y)) return false;
    return true;
}

bool sameImage(const pixr* a, const pixr* b) {
    if (a->planeCount != b->planeCount) return false;
    if (a->planeCount > 1) {
        for (int p = 0; p < a->planeCount; ++p)
            if (!samePlane(a->planes[p], b->planes[p])) return false;
        return true;
    }
    return samePlane(a, b);
}

}  // namespace pxmtest
