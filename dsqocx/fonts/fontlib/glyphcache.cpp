// The glyph cache: rendered glyph bitmaps kept in one caller block, found
// by font handle and code through 128 buckets, aged newest to oldest, and
// carved from the ends of free blocks kept in address order.
#include <cstddef>
#include <cstring>

#include "fonts/fontlib/pfrcore.h"

namespace dsq {

namespace {

struct FreeBlock {
    uint32_t next, previous, size;
};
constexpr uint32_t kFreeHeader = sizeof(FreeBlock);

uint8_t* base(GlyphCache* cache) {
    return reinterpret_cast<uint8_t*>(cache);
}
const uint8_t* base(const GlyphCache* cache) {
    return reinterpret_cast<const uint8_t*>(cache);
}

FreeBlock freeAt(const GlyphCache* cache, uint32_t o) {
    FreeBlock b;
    std::memcpy(&b, base(cache) + o, sizeof b);
    return b;
}
void storeFree(GlyphCache* cache, uint32_t o, const FreeBlock& b) {
    std::memcpy(base(cache) + o, &b, sizeof b);
}
void setFreeNext(GlyphCache* cache, uint32_t o, uint32_t next) {
    std::memcpy(base(cache) + o, &next, 4);
}
void setFreePrevious(GlyphCache* cache, uint32_t o, uint32_t previous) {
    std::memcpy(base(cache) + o + 4, &previous, 4);
}

uint32_t entryBytes(const GlyphCache* cache, const GlyphCacheEntry& e) {
    return (GlyphCacheRowBytes(cache, e.width) * e.height + kGlyphEntryHeader + 1) & ~1u;
}

}  // namespace

extern "C" {

uint32_t GlyphCacheRowBytes(const GlyphCache* cache, uint32_t width) {
    const uint32_t unit = 8u * cache->alignment;
    return (uint32_t{cache->depth} * width + unit - 1) / unit * cache->alignment;
}

// Lays a cache out in `block`; null when the block is under 580 bytes.
GlyphCache* GlyphCacheCreate(void* block, uint32_t size) {
    if (block == nullptr || size < kGlyphCacheMinimum) return nullptr;
    auto* cache = static_cast<GlyphCache*>(block);
    std::memset(cache, 0, sizeof *cache);
    cache->usable = size - kGlyphCacheHeader;
    GlyphCacheSetParams(cache, 1, 4, 1, 4, 1, 1);
    cache->freeList = kGlyphCacheHeader;
    storeFree(cache, kGlyphCacheHeader, FreeBlock{0, 0, cache->usable});
    return cache;
}

// Stores the parameters and the masks of the polarity. An alignment of 0
// counts as 1.
void GlyphCacheSetParams(GlyphCache* cache, int32_t enabled, uint16_t minimum, uint8_t polarity,
                         uint16_t alignment, uint8_t rowOrder, uint8_t depth) {
    cache->enabled = enabled != 0;
    cache->minimumCount = minimum;
    cache->polarity = polarity != 0;
    cache->alignment = alignment == 0 ? 1 : alignment;
    cache->rowOrder = rowOrder != 0;
    cache->depth = depth < 1 ? 1 : (depth > 8 ? 8 : depth);
    for (int i = 0; i < 8; ++i) {
        const uint8_t start = static_cast<uint8_t>(0xFF >> i);
        const uint8_t end = static_cast<uint8_t>(0xFF << (7 - i));
        cache->startMask[i] = cache->polarity ? start : static_cast<uint8_t>(~start);
        cache->endMask[i] = cache->polarity ? end : static_cast<uint8_t>(~end);
    }
    cache->background = cache->polarity ? 0x00 : 0xFF;
    cache->ink = cache->polarity ? 0xFF : 0x00;
}

// Empties the cache and takes the core's bit depth.
void GlyphCacheFlush(PfrCore* core) {
    GlyphCache* cache = core->glyphCache;
    if (cache == nullptr) return;
    std::memset(cache->bucket, 0, sizeof cache->bucket);
    cache->newest = cache->oldest = 0;
    cache->building = 0;
    cache->freeList = kGlyphCacheHeader;
    storeFree(cache, kGlyphCacheHeader, FreeBlock{0, 0, cache->usable});
    if (core->bitDepth >= 1 && core->bitDepth <= 8)
        cache->depth = static_cast<uint8_t>(core->bitDepth);
    core->cacheFilled = false;
}

// The last `bytes` (rounded up to even) of the first free block that keeps
// at least a free block's header; 0 when none has room.
uint32_t GlyphCacheAlloc(GlyphCache* cache, uint32_t bytes) {
    const uint32_t request = (bytes + 1) & ~1u;
    for (uint32_t o = cache->freeList; o != 0;) {
        FreeBlock b = freeAt(cache, o);
        if (b.size >= request && b.size - request >= kFreeHeader) {
            b.size -= request;
            storeFree(cache, o, b);
            return o + b.size;
        }
        o = b.next;
    }
    return 0;
}

// Returns `bytes` at `offset` to the free list in address order, merged
// with the free blocks it touches.
void GlyphCacheFree(GlyphCache* cache, uint32_t offset, uint32_t bytes) {
    bytes = (bytes + 1) & ~1u;
    uint32_t previous = 0, next = cache->freeList;
    while (next != 0 && next < offset) {
        previous = next;
        next = freeAt(cache, next).next;
    }
    FreeBlock b{next, previous, bytes};
    if (next != 0 && offset + bytes == next) {
        const FreeBlock n = freeAt(cache, next);
        b.size += n.size;
        b.next = n.next;
    }
    if (previous != 0) {
        FreeBlock p = freeAt(cache, previous);
        if (previous + p.size == offset) {
            p.size += b.size;
            p.next = b.next;
            storeFree(cache, previous, p);
            if (b.next) setFreePrevious(cache, b.next, previous);
            return;
        }
        setFreeNext(cache, previous, offset);
    } else {
        cache->freeList = offset;
    }
    storeFree(cache, offset, b);
    if (b.next) setFreePrevious(cache, b.next, offset);
}

// Drops the oldest entry; false when the cache holds none.
bool GlyphCacheEvictOldest(GlyphCache* cache) {
    const uint32_t o = cache->oldest;
    if (o == 0) return false;
    const GlyphCacheEntry e = GlyphCacheEntryAt(cache, o);
    if (e.previous) {
        GlyphCacheEntry p = GlyphCacheEntryAt(cache, e.previous);
        p.next = e.next;
        GlyphCacheStoreEntry(cache, e.previous, p);
    } else {
        cache->bucket[GlyphCacheBucketOf(e.font, e.code)] = e.next;
    }
    if (e.next) {
        GlyphCacheEntry n = GlyphCacheEntryAt(cache, e.next);
        n.previous = e.previous;
        GlyphCacheStoreEntry(cache, e.next, n);
    }
    GlyphCacheUnlinkAge(cache, e);
    GlyphCacheFree(cache, o, entryBytes(cache, e));
    return true;
}

uint32_t GlyphCacheGet(PfrCore* core, uint16_t font, uint16_t code, int32_t* rc) {
    GlyphCache* cache = core->glyphCache;
    *rc = 0;
    if (const uint32_t o = GlyphCacheFind(cache, font, code)) {
        GlyphCacheTouch(cache, o);
        return o;
    }
    cache->building = 0;
    core->entryMissing = false;
    const PfrBitmapSink* saved = core->sink;
    core->sink = &kPfrCacheSink;
    *rc = PfrMakeChar(core, code, 0);
    core->sink = saved;
    const uint32_t o = cache->building;
    cache->building = 0;
    if (*rc != 0) {
        if (o) GlyphCacheFree(cache, o, entryBytes(cache, GlyphCacheEntryAt(cache, o)));
        return 0;
    }
    if (o == 0) {
        if (core->entryMissing) *rc = kPfrNoChar;
        return 0;
    }
    GlyphCacheEntry e = GlyphCacheEntryAt(cache, o);
    e.font = font;
    e.code = code;
    const uint32_t b = GlyphCacheBucketOf(font, code);
    e.previous = 0;
    e.next = cache->bucket[b];
    if (e.next) {
        GlyphCacheEntry n = GlyphCacheEntryAt(cache, e.next);
        n.previous = o;
        GlyphCacheStoreEntry(cache, e.next, n);
    }
    cache->bucket[b] = o;
    GlyphCacheLinkNewest(cache, o, e);
    GlyphCacheStoreEntry(cache, o, e);
    core->cacheFilled = true;
    return o;
}

}  // extern "C"

}  // namespace dsq
