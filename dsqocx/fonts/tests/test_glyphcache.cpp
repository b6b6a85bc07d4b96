// The glyph cache (layout, bit masks, buckets, free blocks), cached draws
// through the entry points, flushing, and clipping.
#include <gtest/gtest.h>

#include <cstring>

#include "fonts/tests/rastercheck.h"

namespace {

using namespace dsq;
using namespace dsqtest;

// Owns the raw memory of one cache and the cache built inside it. Member order matters: bytes must
// be initialised before cache, because the cache is created in that buffer. The pointer refers
// into bytes, so a copied Block would still point at the first one's memory.
struct Block {
    std::vector<uint8_t> bytes;
    GlyphCache* cache;
    explicit Block(uint32_t size) : bytes(size), cache(GlyphCacheCreate(bytes.data(), size)) {}
};

// Walks the free list by byte offsets from the start of the cache, where offset 0 ends the list.
// Each free block starts with three 32-bit words; the first is the next offset and the third its
// size. They are read with memcpy, so the offset needs no particular alignment.
uint32_t freeBlocks(const GlyphCache* cache, uint32_t* total = nullptr) {
    uint32_t n = 0, sum = 0;
    for (uint32_t o = cache->freeList; o != 0;) {
        uint32_t f[3];
        std::memcpy(f, reinterpret_cast<const uint8_t*>(cache) + o, sizeof f);
        ++n;
        sum += f[2];
        o = f[0];
    }
    if (total) *total = sum;
    return n;
}

// Pins the creation limit: 579 bytes give no cache, 580 leave 12 usable. Offset 0 is the failure
// result of an allocation, which even a 2-byte request gets here.
TEST(GlyphCacheLayout, SmallestBlocks) {
    Block none(579);
    EXPECT_EQ(nullptr, none.cache);
    Block tiny(580);
    ASSERT_NE(nullptr, tiny.cache);
    EXPECT_EQ(12u, tiny.cache->usable);
    EXPECT_EQ(0u, GlyphCacheAlloc(tiny.cache, kGlyphEntryHeader));
    EXPECT_EQ(0u, GlyphCacheAlloc(tiny.cache, 2));
}

// A core record of its own for the cache sink.
struct SinkCore {
    std::unique_ptr<PfrCore> core{new PfrCore{}};
    Block block{4096};
    SinkCore() { core->glyphCache = block.cache; }
};

TEST(GlyphCacheSink, PolarityZeroRowOrderZeroRun) {
    SinkCore s;
    // The last four values are polarity 0, alignment 1, row order 0 and one bit per pixel, so a
    // 16-pixel row takes exactly two bytes.
    GlyphCacheSetParams(s.block.cache, 1, 4, 0, 1, 0, 1);
    kPfrCacheSink.beginBitmap(s.core.get(), 0, 0, 0, 0, 16, 2);
    // building is the offset of the entry being filled. Its image follows the entry header, hence
    // the sum below.
    const uint32_t o = s.block.cache->building;
    ASSERT_NE(0u, o);
    kPfrCacheSink.rowRun(s.core.get(), 1, 3, 11);
    const uint8_t* bits = s.block.bytes.data() + o + kGlyphEntryHeader;
    // Row 1 (the lower) comes first in increasing device y.
    EXPECT_EQ(0xE0, bits[0]);
    EXPECT_EQ(0x1F, bits[1]);
    EXPECT_EQ(0xFF, bits[2]);
    EXPECT_EQ(0xFF, bits[3]);
    // Polarity 1, row order 1: the same run sets the bits.
    GlyphCacheSetParams(s.block.cache, 1, 4, 1, 1, 1, 1);
    kPfrCacheSink.beginBitmap(s.core.get(), 0, 0, 0, 0, 16, 2);
    // The offset is read again because the second bitmap has an entry of its own.
    const uint8_t* b2 = s.block.bytes.data() + s.block.cache->building + kGlyphEntryHeader;
    kPfrCacheSink.rowRun(s.core.get(), 1, 3, 11);
    kPfrCacheSink.rowRun(s.core.get(), 0, 5, 6);
    // Row order 1 puts row 0 first, where column 5 alone is bit 2, or 0x04. Row 1 now holds 0x1F
    // and 0xE0, the complement of the bytes above.
    EXPECT_EQ(0x04, b2[0]);
    EXPECT_EQ(0x1F, b2[2]);
    EXPECT_EQ(0xE0, b2[3]);
}

TEST(GlyphCacheLists, SharedBucketAndMergingFreeBlocks) {
    SinkCore s;
    GlyphCache* c = s.block.cache;
    // Two keys in bucket 16: font 0 code 16 and font 1 code 0.
    for (uint16_t font : {0, 1}) {
        kPfrCacheSink.beginBitmap(s.core.get(), 0, 0, 0, 0, 8, 8);
        const uint32_t o = c->building;
        // The sink only builds the entry here, so the test links it by hand. Entries are edited as
        // local copies, and a change counts only once GlyphCacheStoreEntry writes it back.
        GlyphCacheEntry e = GlyphCacheEntryAt(c, o);
        e.font = font;
        e.code = font == 0 ? 16 : 0;
        // The new entry goes to the front of its bucket, and the former head must point back to
        // it. After both turns the chain is font 1, then font 0.
        e.next = c->bucket[16];
        if (e.next) {
            GlyphCacheEntry n = GlyphCacheEntryAt(c, e.next);
            n.previous = o;
            GlyphCacheStoreEntry(c, e.next, n);
        }
        c->bucket[16] = o;
        // The second list orders entries by age across buckets. The first entry becomes oldest as
        // well as newest, which makes font 0 the one evicted below.
        e.older = c->newest;
        if (c->newest) {
            GlyphCacheEntry n = GlyphCacheEntryAt(c, c->newest);
            n.newer = o;
            GlyphCacheStoreEntry(c, c->newest, n);
        } else {
            c->oldest = o;
        }
        c->newest = o;
        GlyphCacheStoreEntry(c, o, e);
    }
    EXPECT_NE(0u, GlyphCacheFind(c, 0, 16));
    EXPECT_NE(0u, GlyphCacheFind(c, 1, 0));
    EXPECT_NE(GlyphCacheFind(c, 0, 16), GlyphCacheFind(c, 1, 0));
    EXPECT_EQ(0u, GlyphCacheFind(c, 1, 16));

    // Three blocks; freeing the outer two leaves the middle one between two
    // free blocks; evicting it leaves one free block of the whole space.
    Block b(2000);
    const uint32_t x = GlyphCacheAlloc(b.cache, 100), y = GlyphCacheAlloc(b.cache, 100),
                   z = GlyphCacheAlloc(b.cache, 100);
    ASSERT_TRUE(x && y && z);
    GlyphCacheFree(b.cache, x, 100);
    GlyphCacheFree(b.cache, z, 100);
    // Two and not three: one of the freed outer blocks has joined the space that was never
    // allocated.
    EXPECT_EQ(2u, freeBlocks(b.cache));
    GlyphCacheFree(b.cache, y, 100);
    uint32_t total = 0;
    EXPECT_EQ(1u, freeBlocks(b.cache, &total));
    // The sizes must add up to the whole usable space, so no bytes are lost in splitting, rounding
    // or merging.
    EXPECT_EQ(b.cache->usable, total);
    // Evicting the oldest of the two entries above gives back its space.
    uint32_t before = 0, after = 0;
    freeBlocks(c, &before);
    EXPECT_TRUE(GlyphCacheEvictOldest(c));
    EXPECT_EQ(0u, GlyphCacheFind(c, 0, 16));
    EXPECT_NE(0u, GlyphCacheFind(c, 1, 0));
    freeBlocks(c, &after);
    // An 8 x 8 bitmap takes 32 bytes here, since each row is padded to 4 bytes; the header comes
    // back with it.
    EXPECT_EQ(before + 8 * 4 + kGlyphEntryHeader, after);
}

// DejaVu at 24 pixels per em with a cache of 64 KiB.
struct Cached : Ours {
    // Failures are reported with EXPECT because ASSERT returns from the function, which a
    // constructor does not allow. The canvas depth must match the grey bits given in the output
    // spec.
    explicit Cached(uint32_t cacheSize = 65536, const int16_t* clip = nullptr, int16_t bits = 8) {
        EXPECT_EQ(0, openFontCore(dejavuRenderSet(), 200, false, cacheSize, &canvas, h));
        EXPECT_EQ(0, FontCoreSelectFont(h.core, 0));
        const int32_t m[4] = {24 << 16, 0, 0, 24 << 16};
        const FontCoreOutputSpec spec = canvasSpec(kPfrOutputGrey, bits, m, clip);
        EXPECT_EQ(0, FontCoreSetOutput(h.core, &spec));
        canvas.depth = bits;
    }
};

TEST(GlyphCacheDraw, CachedDrawMatchesTheRendering) {
    Cached cached;
    Ours direct;
    int32_t m[4] = {24 << 16, 0, 0, 24 << 16};
    openDejaVu(direct, kPfrOutputGrey, 8, m);
    ASSERT_TRUE(cached.h.core->cacheInUse);
    // Pens in 16.16 pixels: the origin, (3.5, -1.25), and x just below one half with y exactly one
    // half. The fractions check that cached bitmaps are placed with the same rounding as direct
    // drawing.
    const int32_t pens[3][2] = {{0, 0}, {0x38000, -0x14000}, {0x7FFF, 0x8000}};
    // The second 'A' comes after other glyphs have been stored, so it tests an entry that has
    // company.
    for (uint32_t code : {'A', 'g', '@', 'A'}) {
        for (const auto& pen : pens) {
            cached.canvas.clear();
            direct.canvas.clear();
            int32_t cx = pen[0], cy = pen[1], dx = pen[0], dy = pen[1];
            ASSERT_EQ(0, FontCoreDrawChar(cached.h.core, code, &cx, &cy));
            ASSERT_EQ(0, FontCoreDrawChar(direct.h.core, code, &dx, &dy));
            EXPECT_EQ(1, cached.canvas.cached);
            EXPECT_EQ(0, cached.canvas.runs + cached.canvas.greys);
            EXPECT_EQ(direct.canvas.px, cached.canvas.px) << code;
            EXPECT_EQ(direct.canvas.lastPosition, cached.canvas.lastPosition) << code;
            EXPECT_EQ(direct.canvas.lastSize, cached.canvas.lastSize) << code;
            EXPECT_EQ(dx, cx);
            EXPECT_EQ(dy, cy);
        }
    }
    // A change of polarity, alignment or row order empties the cache.
    GlyphCache* c = cached.h.cache;
    ASSERT_NE(0u, c->newest);
    // Each triple is polarity, alignment and row order, and differs from the usual 1, 4, 1 in one
    // value.
    static const uint16_t kChanges[][3] = {{0, 4, 1}, {1, 2, 1}, {1, 4, 0}};
    for (const auto& p : kChanges) {
        int32_t x = 0, y = 0;
        ASSERT_EQ(0, FontCoreDrawChar(cached.h.core, 'A', &x, &y));
        ASSERT_NE(0u, c->newest);
        ASSERT_EQ(0, FontCoreSetCacheParams(cached.h.core, 1, 0xFFFF, p[0], p[1], p[2]));
        EXPECT_EQ(0u, c->newest);
        // Restoring the usual values lets the next turn again change a single one of the three;
        // 'A' is redrawn there because the cache was emptied.
        ASSERT_EQ(0, FontCoreSetCacheParams(cached.h.core, 1, 4, 1, 4, 1));
    }
}

// A glyph larger than the whole cache is drawn directly and the cache
// kept: a glyph filling the whole font box needs twice the estimate.
TEST(GlyphCacheDraw, GlyphLargerThanTheCacheIsDrawnDirectly) {
    SimpleGlyph big, small;
    // 2000 units at 16 pixels per 1000 units make 32 x 32 pixels, or 1024 bytes at 8 bits. The
    // small glyph is only 1.6 pixels wide and high.
    big.contours = {rectContour(-1000, -1000, 1000, 1000, true)};
    small.contours = {rectContour(0, 0, 100, 100, true)};
    const std::vector<uint8_t> block =
        assemblePfr(smallFontBlock({GlyphDef::simple(big), GlyphDef::simple(small)}));
    Ours o;
    openFixture(o, block, kPfrOutputGrey, 8, 16, 200, kGlyphCacheMinimum + 700);
    ASSERT_EQ(0, FontCoreSetCacheParams(o.h.core, 1, 1, 1, 4, 1));
    const int32_t m[4] = {16 << 16, 0, 0, 16 << 16};
    const FontCoreOutputSpec spec = canvasSpec(kPfrOutputGrey, 8, m);
    ASSERT_EQ(0, FontCoreSetOutput(o.h.core, &spec));
    ASSERT_TRUE(o.h.core->cacheInUse);
    int32_t x = 0, y = 0;
    ASSERT_EQ(0, FontCoreDrawChar(o.h.core, 'b', &x, &y));
    EXPECT_EQ(1, o.canvas.cached);
    // Remembers the small glyph's entry, to show later that the failed attempt to store the big
    // one evicted nothing.
    const uint32_t kept = o.h.cache->newest;
    ASSERT_NE(0u, kept);
    o.canvas.clear();
    x = y = 0;
    ASSERT_EQ(0, FontCoreDrawChar(o.h.core, 'a', &x, &y));
    EXPECT_EQ(0, o.canvas.cached);
    EXPECT_EQ(1, o.canvas.begins);
    EXPECT_EQ(32u * 32u, o.canvas.px.size());
    // The pen still advances by the set width: 500 units at this size are 8 pixels, or 524288.
    EXPECT_EQ(500 * 16 * 65536 / 1000, x);
    EXPECT_EQ(kept, o.h.cache->newest);
    EXPECT_NE(0u, GlyphCacheFind(o.h.cache, o.h.core->currentHandle, 'b'));
}

TEST(Clipping, OutsideAdvancesPartlyInsideIsClippedStringsSkipped) {
    // Left, bottom, right and top in pixels; the right and top edges are exclusive, as the filter
    // below has it.
    const int16_t clip[4] = {-100, -100, 200, 100};
    Cached c(65536, clip);
    Ours whole;
    int32_t m[4] = {24 << 16, 0, 0, 24 << 16};
    openDejaVu(whole, kPfrOutputGrey, 8, m);
    PfrCore* core = c.h.core;
    int32_t adv = 0, ay = 0;
    ASSERT_EQ(0, FontCoreGetCharAdvance(core, 'H', &adv, &ay));

    // Wholly outside horizontally: only the pen moves.
    int32_t x = 300 << 16, y = 5 << 16;
    ASSERT_EQ(0, FontCoreDrawChar(core, 'H', &x, &y));
    EXPECT_EQ((300 << 16) + adv, x);
    EXPECT_EQ(0, c.canvas.begins + c.canvas.cached);
    // Wholly outside vertically: nothing, and the pen stays.
    x = 5 << 16;
    y = 200 << 16;
    ASSERT_EQ(0, FontCoreDrawChar(core, 'H', &x, &y));
    EXPECT_EQ(5 << 16, x);
    EXPECT_EQ(0, c.canvas.begins + c.canvas.cached);
    const uint8_t text[] = "HH";
    // The pen is still at y = 200, above the rectangle, so the string leaves it where it was.
    ASSERT_EQ(0, FontCoreDrawString(core, 0, 0, text, &x, &y));
    EXPECT_EQ(5 << 16, x);
    EXPECT_EQ(0, c.canvas.begins + c.canvas.cached);
    // Partly inside: drawn within the rectangle, not cached.
    x = 190 << 16;
    y = 90 << 16;
    ASSERT_EQ(0, FontCoreDrawChar(core, 'H', &x, &y));
    EXPECT_EQ(0, c.canvas.cached);
    EXPECT_EQ(0u, c.h.cache->newest);
    ASSERT_FALSE(c.canvas.px.empty());
    int32_t wx = 190 << 16, wy = 90 << 16;
    whole.canvas.clear();
    ASSERT_EQ(0, FontCoreDrawChar(whole.h.core, 'H', &wx, &wy));
    // The expected picture is the unclipped rendering with the pixels outside the rectangle
    // removed.
    Pixels expect;
    for (const auto& [k, v] : whole.canvas.px)
        if (k.first >= -100 && k.first < 200 && k.second >= -100 && k.second < 100) expect[k] = v;
    EXPECT_EQ(expect, c.canvas.px);
    // Without this, the comparison could also pass when the glyph had not crossed an edge at all.
    EXPECT_LT(c.canvas.px.size(), whole.canvas.px.size());
    // Wholly inside: cached.
    x = 0;
    y = 0;
    ASSERT_EQ(0, FontCoreDrawChar(core, '.', &x, &y));
    // The canvas was not cleared since the start, so a count of 1 also shows that no earlier draw
    // used the cache.
    EXPECT_EQ(1, c.canvas.cached);
    EXPECT_NE(0u, c.h.cache->newest);
}

}  // namespace
