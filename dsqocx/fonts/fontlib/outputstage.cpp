// Output stage choice, the two bitmap sinks (the caller's procedures
// directly, or a glyph built in the glyph cache) and the clip ranges of the
// bitmap modes.
#include <algorithm>
#include <cstring>

#include "fonts/fontlib/pfrcore.h"

namespace dsq {

namespace {

// Each half keeps only its low 16 bits, so negative values survive as two's complement: pack16(-1,
// 2) gives 0x0002FFFF.
uint32_t pack16(int32_t lo, int32_t hi) {
    return static_cast<uint16_t>(lo) | (static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16);
}

// Sums are formed in 64 bits and saturate here, so an extreme position sticks at the int32_t limit
// instead of wrapping round.
int32_t clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Direct sink: rows go to the caller's procedures at the pen position.
void directBegin(PfrCore* core, int32_t escX, int32_t escY, int32_t left, int32_t bottom,
                 int32_t width, int32_t height) {
    core->escX = escX;
    core->escY = escY;
    // Pen and box offset are added before rounding 16.16 to the nearest whole pixel, with halves
    // going up: 0x18000 gives column 2.
    const int32_t column = clamp32((int64_t{core->penX} + left + 0x8000) >> 16);
    const int32_t r0 = clamp32((int64_t{core->penY} + bottom + 0x8000) >> 16);
    core->originColumn = column;
    // One row above the highest bitmap row. Sink rows count down from the top, so with r0 = 5 and
    // height = 10, row 0 lands on 14 and row 9 on 5.
    core->topRow = r0 + height;
    if (core->output.bitmap.beginBitmap)
        core->output.bitmap.beginBitmap(pack16(column, r0), pack16(width, height), core->user);
}

// The run covers x1 up to but not including x2. An empty run or an unset procedure is dropped.
void directRow(PfrCore* core, int32_t row, int32_t x1, int32_t x2) {
    if (x2 <= x1 || core->output.bitmap.rowRun == nullptr) return;
    core->output.bitmap.rowRun(core->topRow - row - 1, core->originColumn + x1,
                               core->originColumn + x2, core->user);
}

void directGrey(PfrCore* core, int32_t row, int32_t x, int32_t count, const uint8_t* values) {
    if (count <= 0 || core->output.bitmap.greyRow == nullptr) return;
    core->output.bitmap.greyRow(core->topRow - row - 1, core->originColumn + x, count, values,
                                core->user);
}

void directEnd(PfrCore* core) {
    if (core->output.bitmap.endBitmap) core->output.bitmap.endBitmap(core->user);
}

// Cache sink: the glyph becomes an entry of the cache.
void cacheBegin(PfrCore* core, int32_t escX, int32_t escY, int32_t left, int32_t bottom,
                int32_t width, int32_t height) {
    GlyphCache* cache = core->glyphCache;
    core->escX = escX;
    core->escY = escY;
    // Cleared for each glyph, because cacheRun, cacheGrey and cacheEnd choose their path by it and
    // would otherwise follow the previous glyph's choice.
    core->directFallback = false;
    // Zero means no entry is under construction. It stays zero when allocation fails, and cacheRow
    // then returns null so the glyph's rows are dropped.
    cache->building = 0;
    width = std::clamp(width, 0, 0xFFFF);
    height = std::clamp(height, 0, 0xFFFF);
    const uint64_t bytes =
        uint64_t{GlyphCacheRowBytes(cache, static_cast<uint32_t>(width))} * height +
        kGlyphEntryHeader;
    // Larger than the whole cache: drawn, not kept, and nothing evicted.
    if (((bytes + 1) & ~uint64_t{1}) + 12 > cache->usable) {
        core->directFallback = true;
        directBegin(core, escX, escY, left, bottom, width, height);
        return;
    }
    uint32_t o;
    // Gives up the oldest entries one by one until the allocator finds room or nothing more can be
    // evicted.
    while ((o = GlyphCacheAlloc(cache, static_cast<uint32_t>(bytes))) == 0)
        if (!GlyphCacheEvictOldest(cache)) break;
    if (o == 0) {
        core->entryMissing = true;
        return;
    }
    GlyphCacheEntry e{};
    e.left = left;
    e.bottom = bottom;
    e.width = static_cast<uint16_t>(width);
    e.height = static_cast<uint16_t>(height);
    e.escX = escX;
    e.escY = escY;
    GlyphCacheStoreEntry(cache, o, e);
    // Runs change only the ink pixels, so the whole bitmap must hold the background before the
    // first row arrives.
    std::memset(reinterpret_cast<uint8_t*>(cache) + o + kGlyphEntryHeader, cache->background,
                bytes - kGlyphEntryHeader);
    // Set last, once header and background are in place, since cacheRow reads the size back from
    // the stored entry.
    cache->building = o;
}

// The bitmap row `row` of the entry being built, or null.
uint8_t* cacheRow(PfrCore* core, int32_t row, GlyphCacheEntry& e, uint32_t& rowBytes) {
    GlyphCache* cache = core->glyphCache;
    if (cache->building == 0) return nullptr;
    e = GlyphCacheEntryAt(cache, cache->building);
    if (row < 0 || row >= e.height) return nullptr;
    rowBytes = GlyphCacheRowBytes(cache, e.width);
    // With rowOrder set, row 0 is stored first; otherwise the rows are stored bottom up, so row 0
    // of a 10-row entry becomes stored row 9.
    const uint32_t r =
        cache->rowOrder ? static_cast<uint32_t>(row) : static_cast<uint32_t>(e.height - row - 1);
    return reinterpret_cast<uint8_t*>(cache) + cache->building + kGlyphEntryHeader + r * rowBytes;
}

void cacheRun(PfrCore* core, int32_t row, int32_t x1, int32_t x2) {
    if (core->directFallback) return directRow(core, row, x1, x2);
    GlyphCacheEntry e;
    uint32_t rowBytes = 0;
    uint8_t* p = cacheRow(core, row, e, rowBytes);
    if (p == nullptr) return;
    // Clipping to the entry's width comes before any byte is touched, as the offsets below are not
    // checked again.
    x1 = std::max(x1, 0);
    x2 = std::min<int32_t>(x2, e.width);
    if (x2 <= x1) return;
    const GlyphCache* cache = core->glyphCache;
    const int32_t d = cache->depth;
    x1 *= d;
    x2 *= d;
    // Pixels become bit positions, and x2 - 1 is the last bit inside the run. At depth 1, pixels 3
    // to 13 give bits 3 to 12: byte 0 from bit 3, and byte 1 up to bit 4.
    const int32_t b1 = x1 >> 3, b2 = (x2 - 1) >> 3;
    const uint8_t s = cache->startMask[x1 & 7], t = cache->endMask[(x2 - 1) & 7];
    // With polarity set, ink is or-ed in, and a run inside one byte needs the overlap of both
    // masks. Otherwise ink is and-ed in, and or-ing the masks keeps every bit that either of them
    // protects.
    if (cache->polarity) {
        if (b1 == b2) {
            p[b1] |= s & t;
            return;
        }
        p[b1] |= s;
        p[b2] |= t;
    } else {
        if (b1 == b2) {
            p[b1] &= s | t;
            return;
        }
        p[b1] &= s;
        p[b2] &= t;
    }
    // Only the bytes strictly between the two edge bytes are filled whole; adjacent edge bytes
    // leave nothing to fill.
    if (b2 > b1 + 1) std::memset(p + b1 + 1, cache->ink, static_cast<size_t>(b2 - b1 - 1));
}

void cacheGrey(PfrCore* core, int32_t row, int32_t x, int32_t count, const uint8_t* values) {
    if (core->directFallback) return directGrey(core, row, x, count, values);
    GlyphCacheEntry e;
    uint32_t rowBytes = 0;
    uint8_t* p = cacheRow(core, row, e, rowBytes);
    if (p == nullptr) return;
    const GlyphCache* cache = core->glyphCache;
    const int32_t d = cache->depth;
    // The largest value at this depth, 15 for depth 4. It masks the input and, without polarity,
    // inverts it, so 3 is stored as 12.
    const uint32_t top = (1u << d) - 1;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t col = x + i;
        if (col < 0 || col >= e.width) continue;
        uint32_t v = values[i] & top;
        if (!cache->polarity) v = top - v;
        const int32_t bit = d * col;
        // A value never straddles a byte for depths 1, 2, 4, 8; others are
        // written bit by bit.
        for (int32_t k = 0; k < d; ++k) {
            // Bits go in from the most significant down. At depth 2, column 5 starts at bit 10, so
            // it uses masks 0x20 and 0x10 of byte 1. Bits are both set and cleared, so the
            // background does not show through.
            const int32_t b = bit + k;
            const uint8_t m = static_cast<uint8_t>(0x80 >> (b & 7));
            if ((v >> (d - 1 - k)) & 1)
                p[b >> 3] |= m;
            else
                p[b >> 3] &= static_cast<uint8_t>(~m);
        }
    }
}

// A finished cache entry needs no closing step; only a glyph that fell back to the direct sink has
// a caller's bitmap to end.
void cacheEnd(PfrCore* core) {
    if (core->directFallback) directEnd(core);
}

}  // namespace

extern "C" {

const PfrBitmapSink kPfrDirectSink = {nullptr, directBegin, directRow, directGrey, directEnd};
const PfrBitmapSink kPfrCacheSink = {nullptr, cacheBegin, cacheRun, cacheGrey, cacheEnd};

// The clip ranges of the current glyph box estimate (modes 1 and 4).
void PfrClipBounds(PfrCore* core) {
    PfrClipRanges& c = core->clip;
    const int16_t* r = core->output.bitmap.clip;
    // An all-zero rectangle means no clipping, and the ranges then open to the full int32_t span.
    c.none = r[0] == 0 && r[1] == 0 && r[2] == 0 && r[3] == 0;
    // Brings box coordinates with P fraction bits to the 16 fraction bits of the clip limits.
    const int32_t shift = 16 - core->xf.P;
    for (int a = 0; a < 2; ++a) {
        if (c.none) {
            c.outLow[a] = c.inLow[a] = INT32_MIN;
            c.outHigh[a] = c.inHigh[a] = INT32_MAX;
            continue;
        }
        // Taking the minimum and maximum lets the rectangle's corners come in either order.
        const int64_t lo = int64_t{std::min(r[a], r[a + 2])} << 16;
        const int64_t hi = int64_t{std::max(r[a], r[a + 2])} << 16;
        const int64_t b0 = int64_t{core->xf.bbox[a]} << shift;
        const int64_t b1 = int64_t{core->xf.bbox[a + 2]} << shift;
        // The out range holds the pen positions where the box can still touch the clip, the in
        // range those where it lies wholly inside. In pixels, clip 0 to 100 and box 10 to 30 give
        // out -30 to 90 and in -10 to 70.
        c.outLow[a] = clamp32(lo - b1);
        c.outHigh[a] = clamp32(hi - b0);
        c.inLow[a] = clamp32(lo - b0);
        c.inHigh[a] = clamp32(hi - b1);
    }
}

// Limits the bitmap of the next rendering at pen (penX, penY) to the clip
// rectangle.
void PfrClipGlyphBounds(PfrCore* core, int32_t penX, int32_t penY) {
    const int16_t* r = core->output.bitmap.clip;
    const int32_t pen[2] = {penX, penY};
    for (int a = 0; a < 2; ++a) {
        // Rounds the pen as directBegin does, then makes the limits relative to it: clip 0 to 100
        // with the pen at 20.5 gives -21 to 79.
        const int32_t origin = clamp32((int64_t{pen[a]} + 0x8000) >> 16);
        core->clipLow[a] = std::min(r[a], r[a + 2]) - origin;
        core->clipHigh[a] = std::max(r[a], r[a + 2]) - origin;
    }
    // PfrBeginBitmap applies the limits while this is set; PfrChooseStages clears it.
    core->clipBox = true;
}

void PfrBeginBitmap(PfrCore* core) {
    PfrRasterState& s = core->raster;
    if (core->clipBox) {
        s.left = std::max(s.left, core->clipLow[0]);
        s.right = std::min(s.right, core->clipHigh[0]);
        s.bottom = std::max(s.bottom, core->clipLow[1]);
        s.top = std::min(s.top, core->clipHigh[1]);
    }
    // An empty intersection collapses to a zero-sized box, and the sink still gets its begin call.
    if (s.right <= s.left || s.top <= s.bottom) s.left = s.right = s.bottom = s.top = 0;
    const PfrTransformState& xf = core->xf;
    // The hint shift is rescaled to 16.16 and moves the position only, after the size is settled
    // in whole pixels. The map codes choose the axis and sign.
    const int64_t shift = int64_t{core->hintShift} << (16 - xf.P);
    int64_t left = int64_t{s.left} << 16, bottom = int64_t{s.bottom} << 16;
    if (xf.mapX == 0) left += shift;
    if (xf.mapX == 1) left -= shift;
    if (xf.mapY == 2) bottom += shift;
    if (xf.mapY == 3) bottom -= shift;
    core->sink->beginBitmap(core, core->escX, core->escY, clamp32(left), clamp32(bottom),
                            s.right - s.left, s.top - s.bottom);
}

// Returns 0 when another pass over the glyph is needed, with the band already moved and the
// buffers reset; otherwise the result of finish, or 1 on error. Bands run from top to bottom.
int32_t PfrNextBand(PfrCore* core, void (*render)(PfrCore*), int32_t (*finish)(PfrCore*),
                    void (*reset)(PfrCore*)) {
    PfrRasterState& s = core->raster;
    if (s.overflow) {
        if (s.high - s.low <= 1) {
            // A band that cannot shrink holds more than the buffers.
            core->stageError = kPfrNoMemory;
            if (core->sink->endBitmap) core->sink->endBitmap(core);
            return 1;
        }
        // The upper half is retried first: rows 0 to 40 become 20 to 40, and the rest follows as
        // later bands.
        s.low = (s.high + s.low) >> 1;
        reset(core);
        return 0;
    }
    render(core);
    ++s.bands;
    // Done at the bitmap's bottom, or when a band made no progress.
    if (s.low <= s.bottom || s.high <= s.low) return finish(core);
    // The next band starts from this one's height and may double. With crossCapacity 1000, 20 rows
    // and nextFree 100, the 80 used are under 250, so the next band gets 40 rows.
    int32_t rows = s.high - s.low;
    // A band that filled under a quarter of the buffers lets the next one
    // grow, so the empty stretches of a tall glyph take few passes.
    if (s.nextFree - rows < core->crossCapacity / 4)
        rows = std::max(rows, std::min(rows * 2, core->crossCapacity - 4));
    s.high = s.low;
    s.low = std::max(s.bottom, s.low - rows);
    reset(core);
    return 0;
}

// The stages of the current output mode and style, the bit depth, the
// sink and the clip ranges. Called by PfrSetupOutput once the transform
// state holds.
int32_t PfrChooseStages(PfrCore* core) {
    const uint16_t mode = core->output.mode;
    const PfrStage* out = nullptr;
    switch (mode) {
        case kPfrOutputBounds:
            out = &kPfrBoundsStage;
            break;
        case kPfrOutputBitmap:
            out = &kPfrMonoStage;
            break;
        case kPfrOutputOutline:
            out = &kPfrOutlineStage;
            break;
        case kPfrOutputGrey:
            out = &kPfrGreyStage;
            break;
        default:
            // Returns before any field is written, so an unknown mode leaves the previous choice
            // in place.
            return kPfrBadMode;
    }
    const uint16_t style = core->transform.style;
    // Styles 1 and 2 put their own stage in front and keep the output stage as the next one; other
    // styles run the output stage alone.
    core->stage = style == 1 ? &kPfrStrokeStage : style == 2 ? &kPfrBoldStage : out;
    core->nextStage = style == 1 || style == 2 ? out : nullptr;
    // Reset before the early return, so the bounds and outline modes are left without a sink or
    // cache.
    core->sink = nullptr;
    core->cacheInUse = false;
    core->clipBox = false;
    if (mode != kPfrOutputBitmap && mode != kPfrOutputGrey) return 0;
    core->bitDepth = mode == kPfrOutputGrey ? core->output.bitmap.greyBits : 1;
    core->sink = &kPfrDirectSink;
    GlyphCache* cache = core->glyphCache;
    const PfrTransformState& xf = core->xf;
    const int64_t w = (int64_t{xf.bbox[2]} - xf.bbox[0]) >> xf.P;
    const int64_t h = (int64_t{xf.bbox[3]} - xf.bbox[1]) >> xf.P;
    if (cache != nullptr && cache->enabled && w < 4096 && h < 4096) {
        // Estimates an entry at half the bytes of the full box: 64 by 64 pixels at depth 1 count
        // as 256 bytes plus the header. The cache is used only if at least minimumCount such
        // entries fit.
        const int64_t e = ((w * h) >> 4) * core->bitDepth + kGlyphEntryHeader;
        if (int64_t{cache->usable} / e >= cache->minimumCount) {
            core->cacheInUse = true;
            if (std::memcmp(core->cacheMatrix, core->output.matrix, sizeof core->cacheMatrix) !=
                    0 ||
                cache->depth != core->bitDepth) {
                // Entries drawn with another matrix or depth cannot serve this output, so they go
                // before the new matrix is recorded.
                GlyphCacheFlush(core);
                std::memcpy(core->cacheMatrix, core->output.matrix, sizeof core->cacheMatrix);
            }
        }
    }
    PfrClipBounds(core);
    return 0;
}

}  // extern "C"

}  // namespace dsq
