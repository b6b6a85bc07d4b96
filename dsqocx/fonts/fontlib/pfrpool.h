// The core's pool inside the granted block, and the sizes of what is laid
// out in it: the memory needs are worked out from the same sizes that the
// core layout takes, so that every plan the needs promise opens.
#ifndef DSQ_FONTS_FONTLIB_PFRPOOL_H
#define DSQ_FONTS_FONTLIB_PFRPOOL_H

#include <cstdint>
#include <cstring>

#include "fonts/fontlib/pfrcore.h"

#if defined(DSQ_POOL_REDZONES)
#include <sanitizer/asan_interface.h>
#endif

namespace dsq {

// Allocations are aligned for the pointers the records hold.
inline constexpr uintptr_t kPfrAlign = 8;
// With DSQ_POOL_REDZONES (fuzz builds) every allocation is followed by
// poisoned bytes, so that a read beyond a table inside the pool is caught.
#if defined(DSQ_POOL_REDZONES)
inline constexpr uint32_t kPfrRedZone = 16;
#else
inline constexpr uint32_t kPfrRedZone = 0;
#endif
// The outline stage's point stack needs room for a curve and its start.
inline constexpr uint32_t kPfrMinCrossings = 8;

inline constexpr uint64_t pfrAligned(uint64_t n) {
    return (n + kPfrAlign - 1) & ~(kPfrAlign - 1);
}
// Pool bytes one allocation of n bytes takes.
inline constexpr uint64_t pfrPoolBytes(uint64_t n) {
    return pfrAligned(n) + kPfrRedZone;
}

// Takes `bytes` from the pool, zero-filled unless `zero` is false (buffers
// that are always written before they are read).
inline void* pfrPoolTake(PfrCore* core, uint64_t bytes, bool zero = true) {
    const uint64_t need = pfrPoolBytes(bytes);
    if (need > static_cast<uint64_t>(core->poolEnd - core->poolNext)) return nullptr;
    uint8_t* p = core->poolNext;
    core->poolNext += need;
    if (zero) std::memset(p, 0, bytes);
#if defined(DSQ_POOL_REDZONES)
    __asan_poison_memory_region(p + bytes, need - bytes);
#endif
    return p;
}

// The work tables sized by the header maxima, in the order they are laid
// out: blue values, their copy for the font information, blue zones, then
// per axis (x, y) oru values, device values, order, breakpoints, slopes and
// offsets of the interpolation table.
inline constexpr int kPfrTableCount = 15;
inline void pfrTableSizes(const PfrHeaderSummary& s, uint64_t sizes[kPfrTableCount]) {
    const uint64_t b = s.maxBlue;
    sizes[0] = 2 * b;
    sizes[1] = 2 * b;
    sizes[2] = 4 * 3 * (b / 2);
    for (int a = 0; a < 2; ++a) {
        const uint64_t n = a == 0 ? s.maxX : s.maxY;
        uint64_t* t = sizes + 3 + 6 * a;
        t[0] = 2 * n;
        t[1] = 2 * n;
        t[2] = 2 * n;
        t[3] = 2 * (n + 1);
        t[4] = 4 * (n + 1);
        t[5] = 8 * (n + 1);
    }
}

// Everything laid out before the memory mode is chosen: the record (with the
// block's alignment), the source records, the directory and the tables.
inline uint64_t pfrFixedBytes(uint16_t sources, const PfrHeaderSummary& s) {
    uint64_t sizes[kPfrTableCount];
    pfrTableSizes(s, sizes);
    uint64_t f = (kPfrAlign - 1) + pfrAligned(sizeof(PfrCore)) +
                 pfrPoolBytes(uint64_t{sources} * sizeof(PfrSourceRecord)) +
                 pfrPoolBytes(s.directoryBytes);
    for (uint64_t size : sizes) f += pfrPoolBytes(size);
    // Room for the alignment of the three sections.
    return f + 3 * (kPfrAlign - 1 + kPfrRedZone);
}

// What the font-ID tables take: the physical font table, the hash buckets
// and the created-font slots.
inline uint64_t pfrIdTableReserve(uint32_t physicals) {
    return uint64_t{25} * physicals + 1485 + 3 * kPfrRedZone;
}

inline bool pfrAllocTables(PfrCore* core, const PfrHeaderSummary& s) {
    uint64_t sizes[kPfrTableCount];
    pfrTableSizes(s, sizes);
    void* t[kPfrTableCount];
    for (int i = 0; i < kPfrTableCount; ++i) {
        t[i] = pfrPoolTake(core, sizes[i]);
        if (t[i] == nullptr) return false;
    }
    core->blues = static_cast<int16_t*>(t[0]);
    core->bluesOut = static_cast<int16_t*>(t[1]);
    core->zones = static_cast<int32_t*>(t[2]);
    for (int a = 0; a < 2; ++a) {
        PfrAxisHints& h = core->axis[a];
        void** p = t + 3 + 6 * a;
        h.oru = static_cast<int16_t*>(p[0]);
        h.device = static_cast<int16_t*>(p[1]);
        h.order = static_cast<int16_t*>(p[2]);
        h.breakpoint = static_cast<int16_t*>(p[3]);
        h.slope = static_cast<int32_t*>(p[4]);
        h.offset = static_cast<int64_t*>(p[5]);
        h.capacity = a == 0 ? s.maxX : s.maxY;
    }
    return true;
}

}  // namespace dsq

#endif
