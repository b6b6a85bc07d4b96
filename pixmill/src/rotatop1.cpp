// Quarter turns and half turns of bordered pixel buffers.
#include <pixmill/progress.h>
#include <pixmill/props.h>
#include <pixmill/rasterop.h>
#include <pixmill/rotatop.h>

#include <array>
#include <cstring>

#include "pxm_internal.h"

namespace {

using pxm::rasterDepth;

// Builds the table by moving pixel i, counted from the low end of the byte, to the mirrored place
// pixels - 1 - i. At depth 2 the byte 0x1B holds the pixels 0, 1, 2, 3 and maps to 0xE4, which
// holds 3, 2, 1, 0. At depth 8 a byte is a single pixel, so the table is the identity.
constexpr std::array<uint8_t, 256> reversalTable(int depth) {
    std::array<uint8_t, 256> t{};
    int pixels = 8 / depth, mask = (1 << depth) - 1;
    for (int b = 0; b < 256; ++b) {
        int out = 0;
        for (int i = 0; i < pixels; ++i)
            out |= ((b >> (i * depth)) & mask) << ((pixels - 1 - i) * depth);
        t[b] = (uint8_t)out;
    }
    return t;
}

// Reverse the order of the pixels inside a byte at depth 1, 2, 4 and 8.
constexpr std::array<std::array<uint8_t, 256>, 4> kReversal = {reversalTable(1), reversalTable(2),
                                                               reversalTable(4), reversalTable(8)};

// Depths other than 1, 2 and 4 fall through to the last table, the identity one, so the caller has
// to check the depth first.
const uint8_t* reversalFor(int32_t depth) {
    return kReversal[depth == 1 ? 0 : depth == 2 ? 1 : depth == 4 ? 2 : 3].data();
}

// Bytes per row of the pixel words of a row of width pixels.
size_t pixelBytes(int64_t width, int32_t depth) {
    // Rounds up to whole 32-bit words: 33 pixels at depth 1 need two words, hence 8 bytes. The
    // 64-bit width keeps the product from overflowing for wide rows.
    return 4 * (size_t)((width * depth + 31) / 32);
}

using Kernel = void (*)(const uint8_t*, int32_t, uint32_t*, int32_t, const uint32_t*, int32_t,
                        ptrdiff_t, int32_t);

Kernel kernelFor(bool clockwise, int32_t depth) {
    if (clockwise) return depth >= 4 ? pxmRotate90KernelA : pxmRotate90KernelB;
    return depth >= 4 ? pxmRotate270KernelA : pxmRotate270KernelB;
}

// Where a strip walk starts and how it proceeds (what the set-ups give).
struct StripWalk {
    // First source byte and first destination word of the first strip. runStrips then moves src up
    // by stripBytes and dst by one word per strip.
    const uint8_t* src = nullptr;
    uint32_t* dst = nullptr;
    // A strip is r source rows, which become one 32-bit word in each destination row; units is the
    // number of source bytes across a strip.
    int32_t units = 0, strips = 0, r = 0;
    // step is the byte offset handed to the kernel along with units; stripBytes is the distance
    // between the starts of neighbouring strips.
    ptrdiff_t step = 0, stripBytes = 0;
};

// The set-up of a turn of a width x height area whose table already exists.
StripWalk walkFor(bool clockwise, const uint8_t* srcArea, int32_t width, int32_t height,
                  int32_t depth, int32_t srcStride, uint32_t* dstArea, int32_t dstStride) {
    StripWalk w;
    // One destination word holds 32 / depth pixels, and each comes from a different source row: 32
    // rows at depth 1, 4 rows at depth 8.
    w.r = 32 / depth;
    // Whole bytes are turned, so the width is rounded up: 100 pixels at depth 1 give 13 bytes, or
    // 104 destination rows. The surplus rows, at most 7, land outside the image area.
    w.units = (int32_t)(((int64_t)width * depth + 7) / 8);
    // Also rounded up. A height of 100 at depth 1 gives 4 strips, covering 128 rows; the 28
    // surplus rows are read from the border, above the area for a clockwise turn and below it for
    // the other. The surplus is at most r - 1 = 31 rows, so 32 border rows are enough.
    w.strips = (height + w.r - 1) / w.r;
    w.stripBytes = (ptrdiff_t)w.r * srcStride;
    w.src = srcArea;
    w.dst = dstArea;
    if (clockwise) {
        // Clockwise, the bottom source row becomes the left destination column. The walk therefore
        // starts on the last source row and the first destination word, and step is r - 1 rows
        // down plus one byte to the right.
        w.step = (ptrdiff_t)(w.r - 1) * srcStride + 1;
        w.src += (ptrdiff_t)(height - 1) * srcStride;
    } else {
        // Counterclockwise, the left source column becomes the bottom destination row. The walk
        // starts at the top row of the lowest strip and writes from the last destination row, in
        // the word that holds pixel height - 1. Both turns take strips from the bottom up, but
        // here the destination words run from right to left.
        w.step = 1 - (ptrdiff_t)(w.r - 1) * srcStride;
        w.src += (ptrdiff_t)(w.strips - 1) * w.stripBytes;
        auto* d = reinterpret_cast<uint8_t*>(dstArea) + (ptrdiff_t)(width - 1) * dstStride;
        w.dst = reinterpret_cast<uint32_t*>(d) + (height - 1) / w.r;
    }
    return w;
}

// Runs every strip of a walk; with poll, asks the progress routine after
// each strip (14 on a stop).
PxmError runStrips(bool clockwise, StripWalk w, int32_t srcStride, int32_t dstStride,
                   const uint32_t* table, int32_t depth, bool poll) {
    // The walk is passed by value, so advancing it here leaves the caller's copy at the first
    // strip.
    Kernel kernel = kernelFor(clockwise, depth);
    for (int32_t k = 0; k < w.strips; ++k) {
        kernel(w.src, srcStride, w.dst, dstStride, table, w.units, w.step, depth);
        if (poll && ZiReportProgress() != 0) return PXM_ERR_CANCELLED;
        w.src -= w.stripBytes;
        w.dst += clockwise ? 1 : -1;
    }
    return PXM_OK;
}

PxmError copyTurn(bool clockwise, uint32_t* dst, const uint32_t* src, int32_t srcFullWidth,
                  int32_t srcFullHeight, int32_t srcStride, int32_t dstStride, int32_t depth) {
    if (!rasterDepth(depth)) return PXM_ERR_DEPTH;
    // The full sizes include 32 border pixels on each side, so 64 is the smallest legal value and
    // means an empty image area.
    if (!dst || !src || srcFullWidth < 64 || srcFullHeight < 64) return PXM_ERR_BAD_ARG;
    int32_t w = srcFullWidth - 64, h = srcFullHeight - 64;
    // A negative stride turns into a huge size_t and would pass the first two comparisons, which
    // is why the signed tests follow. A destination row is h pixels wide, so dstStride is measured
    // against h.
    if ((size_t)srcStride < pixelBytes(w, depth) || (size_t)dstStride < pixelBytes(h, depth) ||
        srcStride <= 0 || dstStride <= 0)
        return PXM_ERR_BAD_ARG;
    if (w == 0 || h == 0) return PXM_OK;
    // Skips 32 border rows and 32 border pixels; 32 pixels at a given depth take 4 * depth bytes.
    auto* srcArea = reinterpret_cast<const uint8_t*>(src) + (ptrdiff_t)32 * srcStride + 4 * depth;
    auto* dstArea = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) +
                                                (ptrdiff_t)32 * dstStride + 4 * depth);
    StripWalk walk;
    walk.src = srcArea;
    walk.dst = dstArea;
    uint32_t* table = nullptr;
    PxmError err =
        clockwise
            ? pxmRotate90Setup(&walk.src, w, h, depth, srcStride, &walk.dst, dstStride, &table,
                               &walk.units, &walk.strips, &walk.step, &walk.stripBytes, &walk.r)
            : pxmRotate270Setup(&walk.src, w, h, depth, srcStride, &walk.dst, h, dstStride, &table,
                                &walk.units, &walk.strips, &walk.step, &walk.stripBytes, &walk.r);
    if (err != PXM_OK) return err;
    // The result is kept rather than returned at once so that the table is freed after a stop too.
    // A stop leaves the destination partly written.
    err = runStrips(clockwise, walk, srcStride, dstStride, table, depth, true);
    pxmFreeSpreadTable(&table);
    return err;
}

// An in-place quarter turn in progress. Strips are taken from the bottom of
// the image upwards, a batch of scratch-width strips at a time, into the
// scratch; the turned rows collect in a packed block (w rows of p bytes)
// that ends where the buffer's last row begins and grows upwards into the
// source rows already read.
struct InPlaceTurn {
    bool clockwise = true;
    int32_t depth = 1, r = 32, w = 0, h = 0;
    size_t stride = 0;
    uint8_t* base = nullptr;
    uint8_t* scratch32 = nullptr;  // row 32 of the scratch
    size_t scratchStride = 0;
    // The batches use the scratch from its first column, side borders included, so the full width
    // counts here.
    size_t scratchRowBytes = 0;  // full scratch width in bytes
    // Words in a scratch row, which is also the number of strips per full batch, since a strip
    // yields one word per row. A scratch 64 pixels wide at depth 1 takes 2 strips, or 64 source
    // rows, at a time.
    int32_t batchWords = 0;
    uint32_t* table = nullptr;
    StripWalk walk;
    // Fixed for the whole turn. The block grows downwards in address from here, so block + w * p
    // equals blockEnd after each batch.
    uint8_t* blockEnd = nullptr;
    uint8_t* block = nullptr;
    size_t p = 0;
    int32_t done = 0;  // strips moved into the block

    uint8_t* scratchRow(int32_t i) const {
        return scratch32 + (ptrdiff_t)i * (ptrdiff_t)scratchStride;
    }
    // A clockwise batch fills scratch rows from the left and the other turn fills them from the
    // right. A short last batch of 4 bytes in an 8-byte row thus begins at offset 0 or 4.
    size_t batchOffset(size_t bytes) const { return clockwise ? 0 : scratchRowBytes - bytes; }

    // Turns strips done .. done + n - 1 into the scratch.
    void fillScratch(int32_t n) const {
        Kernel kernel = kernelFor(clockwise, depth);
        for (int32_t i = 0; i < n; ++i) {
            // Counts back from the first strip by the strips already in the block, leaving walk
            // itself unchanged for the batches to come.
            const uint8_t* src = walk.src - (ptrdiff_t)(done + i) * walk.stripBytes;
            uint32_t* dst =
                clockwise ? reinterpret_cast<uint32_t*>(scratch32) + i
                          : reinterpret_cast<uint32_t*>(scratchRow(w - 1)) + (batchWords - 1 - i);
            kernel(src, (int32_t)stride, dst, (int32_t)scratchStride, table, walk.units, walk.step,
                   depth);
        }
    }

    // Widens the block by the n strips in the scratch.
    void appendBatch(int32_t n) {
        // Each row gains n words, so the block start drops by add * w bytes. With w = 100, p = 8
        // and n = 1 it drops by 400 and rows become 12 bytes long. That fits into the source rows
        // already read, because r rows of w pixels need at least 4 * w bytes.
        size_t add = 4 * (size_t)n, np = p + add;
        uint8_t* nb = block - add * (size_t)w;
        // Rows move towards lower addresses, so they must go first to last: the new place of row i
        // ends no later than the old row i + 1 begins. New words belong on the right of a
        // clockwise block and on the left of the other, where the old bytes shift by add.
        for (int32_t i = 0; i < w; ++i)
            std::memmove(nb + (size_t)i * np + (clockwise ? 0 : add), block + (size_t)i * p, p);
        for (int32_t i = 0; i < w; ++i)
            std::memcpy(nb + (size_t)i * np + (clockwise ? p : 0), scratchRow(i) + batchOffset(add),
                        add);
        block = nb;
        p = np;
        done += n;
    }

    // Takes the last batch out of the block and turns it back into its
    // source rows, whose border bytes and padding are cleared again.
    void undoBatch() {
        // Finds where the last batch began. All batches but the final one are full, so with 2
        // strips per batch, done = 5 gives prev = 4 and n = 1, while done = 4 gives prev = 2 and n
        // = 2.
        int32_t prev = (done - 1) / batchWords * batchWords, n = done - prev;
        size_t add = 4 * (size_t)n, op = p - add;
        // The words return to the scratch offset they were turned at. This has to come before the
        // block closes up, which overwrites them.
        for (int32_t i = 0; i < w; ++i)
            std::memcpy(scratchRow(i) + batchOffset(add),
                        block + (size_t)i * p + (clockwise ? op : 0), add);
        uint8_t* ob = block + add * (size_t)w;
        // The reverse of appendBatch: rows move to higher addresses, so the last one goes first.
        // Afterwards the block no longer covers the source rows about to be rebuilt.
        for (int32_t i = w - 1; i >= 0; --i)
            std::memmove(ob + (size_t)i * op, block + (size_t)i * p + (clockwise ? 0 : add), op);
        block = ob;
        p = op;
        int32_t turned = n * r;  // source rows of the batch
        // Topmost source row of the batch. It can be negative for a clockwise turn: h = 100, r =
        // 32 and done = 4 give -28. For the other turn the lowest strip can instead reach past h.
        // Such rows are border and are cleared below.
        int32_t y0 = clockwise ? h - done * r : (walk.strips - done) * r;
        const uint8_t* x = scratch32 + batchOffset(add);
        auto* dst = reinterpret_cast<uint32_t*>(base + (ptrdiff_t)(32 + y0) * (ptrdiff_t)stride +
                                                4 * depth);
        // The scratch holds the batch turned one way: turning it the other way
        // gives the source rows back.
        StripWalk back =
            walkFor(!clockwise, x, turned, w, depth, (int32_t)scratchStride, dst, (int32_t)stride);
        // No polling here, because an undo must run to its end.
        runStrips(!clockwise, back, (int32_t)scratchStride, (int32_t)stride, table, depth, false);
        size_t pix = pixelBytes(w, depth), side = 4 * (size_t)depth;
        uint32_t mask = pxm::lastWordMask(w, depth);
        for (int32_t y = y0; y < y0 + turned; ++y) {
            uint8_t* row = base + (ptrdiff_t)(32 + y) * (ptrdiff_t)stride;
            // A border row that was part of a padded strip, so it has no pixels to keep.
            if (y < 0 || y >= h) {
                std::memset(row, 0, stride);
                continue;
            }
            std::memset(row, 0, side);
            // The length cannot wrap below zero, because inPlaceTurn requires a stride that holds
            // the pixel words and both side borders.
            std::memset(row + side + pix, 0, stride - side - pix);
            // The turn back writes whole words, so the bits past pixel w come from scratch rows
            // outside the batch and must be masked off.
            auto* last = reinterpret_cast<uint32_t*>(row + side + pix - 4);
            *last &= mask;
        }
        done = prev;
    }

    // Undoes the batches last to first, as each one has to be at the growing edge of the block
    // when it is taken out. The block also covered the border rows under the image, up to but not
    // including the buffer's last row, so these are cleared at the end.
    void restore() {
        while (done > 0) undoBatch();
        uint8_t* below = base + (size_t)(32 + h) * stride;
        if (blockEnd > below) std::memset(below, 0, (size_t)(blockEnd - below));
    }

    void clearScratch() const {
        // The 8 extra rows on either side catch the surplus rows of a strip, which fall below row
        // w - 1 in a clockwise turn and above row 0 in the other. The scratch must therefore have
        // at least that many rows around its image area.
        for (int32_t y = -8; y < w + 8; ++y) std::memset(scratchRow(y), 0, scratchStride);
    }

    // Lays the finished block out as a bordered image h wide and w high.
    void finish() {
        // The new row is the packed row plus 32 border pixels on each side. For h = 50 at depth 1
        // there are 2 strips, so p = 8 and ns = 16.
        size_t ns = p + 8 * (size_t)depth, side = 4 * (size_t)depth;
        uint8_t* tail = nullptr;
        // Testing the last row is enough: ns is larger than p, so the final places advance faster
        // than the packed rows and the last row has the least room.
        if (block + (size_t)(w - 1) * p > base + (size_t)(w + 31) * ns) {
            // Every destination row lies before its source row.
            for (int32_t i = 0; i < w; ++i)
                std::memmove(base + (size_t)(32 + i) * ns + side, block + (size_t)i * p, p);
            std::memset(base, 0, 32 * ns);
            for (int32_t i = 0; i < w; ++i) {
                uint8_t* row = base + (size_t)(32 + i) * ns;
                std::memset(row, 0, side);
                std::memset(row + side + p, 0, side);
            }
            tail = base + (size_t)(w + 32) * ns;
            uint8_t* bottomEnd = base + (size_t)(w + 64) * ns;
            std::memset(tail, 0, (size_t)(bottomEnd - tail));
            tail = bottomEnd;
        } else {
            // Here a row's final place may lie beyond its packed place, so moving rows first to
            // last could overwrite unread ones. The block goes to the start of the buffer and is
            // spread out from there.
            std::memmove(base, block, (size_t)w * p);
            pxmExpandToBorderedInPlace(reinterpret_cast<uint32_t*>(base), h, w, depth, (int32_t)p);
            tail = base + (size_t)(w + 64) * ns;
        }
        // What the block left beyond the new layout's bottom border.
        if (blockEnd > tail) std::memset(tail, 0, (size_t)(blockEnd - tail));
    }
};

PxmError inPlaceTurn(bool clockwise, uint32_t* scratch, uint32_t* image, int32_t fullWidth,
                     int32_t fullHeight, int32_t scratchFullWidth, int32_t imageStride,
                     int32_t scratchStride, int32_t depth) {
    // A multiple of 32 pixels makes a scratch row a whole number of words at every depth, as the
    // strips need.
    if (scratchFullWidth <= 0 || scratchFullWidth % 32 != 0) return PXM_ERR_BAD_ARG;
    if (!rasterDepth(depth)) return PXM_ERR_DEPTH;
    if (!scratch || !image) return PXM_ERR_BAD_ARG;
    if (fullWidth < 64 || fullHeight < 64) return PXM_ERR_BAD_ARG;
    InPlaceTurn t;
    t.clockwise = clockwise;
    t.depth = depth;
    t.w = fullWidth - 64;
    t.h = fullHeight - 64;
    // Stricter than the copying turn: the side borders must fit into the stride as well, since
    // finish and undoBatch clear them row by row.
    if (imageStride <= 0 || (size_t)imageStride < pixelBytes(t.w, depth) + 8 * (size_t)depth)
        return PXM_ERR_BAD_ARG;
    t.scratchRowBytes = (size_t)scratchFullWidth * (size_t)depth / 8;
    if (scratchStride <= 0 || (size_t)scratchStride < t.scratchRowBytes) return PXM_ERR_BAD_ARG;
    if (t.w == 0 || t.h == 0) return PXM_OK;  // all border: both layouts are clear
    t.stride = (size_t)imageStride;
    t.base = reinterpret_cast<uint8_t*>(image);
    t.scratch32 = reinterpret_cast<uint8_t*>(scratch) + 32 * (size_t)scratchStride;
    t.scratchStride = (size_t)scratchStride;
    t.batchWords = (int32_t)((int64_t)scratchFullWidth * depth / 32);

    const uint8_t* area = t.base + 32 * t.stride + 4 * depth;
    uint32_t* dst = reinterpret_cast<uint32_t*>(t.scratch32);
    t.walk.src = area;
    t.walk.dst = dst;
    PxmError err =
        clockwise ? pxmRotate90Setup(&t.walk.src, t.w, t.h, depth, imageStride, &t.walk.dst,
                                     scratchStride, &t.table, &t.walk.units, &t.walk.strips,
                                     &t.walk.step, &t.walk.stripBytes, &t.walk.r)
                  : pxmRotate270Setup(&t.walk.src, t.w, t.h, depth, imageStride, &t.walk.dst,
                                      scratchFullWidth, scratchStride, &t.table, &t.walk.units,
                                      &t.walk.strips, &t.walk.step, &t.walk.stripBytes, &t.walk.r);
    if (err != PXM_OK) return err;
    t.r = t.walk.r;
    // Leaves the last buffer row out of the block. The border rows below the image give the first
    // batches room before they reach source rows.
    t.blockEnd = t.base + (size_t)(fullHeight - 1) * t.stride;
    t.block = t.blockEnd;

    while (t.done < t.walk.strips) {
        // The last batch may be smaller; undoBatch relies on all earlier ones being full.
        int32_t n = t.walk.strips - t.done < t.batchWords ? t.walk.strips - t.done : t.batchWords;
        t.fillScratch(n);
        // A stop at this point needs no undo for the current batch, as its source rows are still
        // intact and done does not count it yet. After appendBatch the batch is counted, so
        // restore takes it back out.
        bool stop = ZiReportProgress() != 0;
        if (!stop) {
            t.appendBatch(n);
            stop = ZiReportProgress() != 0;
        }
        if (stop) {
            // restore needs both the scratch and the table, so it runs before either is cleared or
            // freed.
            t.restore();
            t.clearScratch();
            pxmFreeSpreadTable(&t.table);
            return PXM_ERR_CANCELLED;
        }
    }
    t.finish();
    t.clearScratch();
    pxmFreeSpreadTable(&t.table);
    return PXM_OK;
}

}  // namespace

extern "C" {

PxmError pxmRotateBuffer90(uint32_t* dst, const uint32_t* src, int32_t srcFullWidth,
                           int32_t srcFullHeight, int32_t srcStride, int32_t dstStride,
                           int32_t depth) {
    return copyTurn(true, dst, src, srcFullWidth, srcFullHeight, srcStride, dstStride, depth);
}

PxmError pxmRotateBuffer270(uint32_t* dst, const uint32_t* src, int32_t srcFullWidth,
                            int32_t srcFullHeight, int32_t srcStride, int32_t dstStride,
                            int32_t depth) {
    return copyTurn(false, dst, src, srcFullWidth, srcFullHeight, srcStride, dstStride, depth);
}

// On success the buffer holds an image h wide and w high whose stride has changed, so the caller
// must update its own record of the layout. On a stop the old layout is back, with its border
// cleared to zero.
PxmError pxmRotateBuffer90InPlace(uint32_t* scratch, uint32_t* image, int32_t fullWidth,
                                  int32_t fullHeight, int32_t scratchFullWidth, int32_t imageStride,
                                  int32_t scratchStride, int32_t depth) {
    return inPlaceTurn(true, scratch, image, fullWidth, fullHeight, scratchFullWidth, imageStride,
                       scratchStride, depth);
}

PxmError pxmRotateBuffer270InPlace(uint32_t* scratch, uint32_t* image, int32_t fullWidth,
                                   int32_t fullHeight, int32_t scratchFullWidth,
                                   int32_t imageStride, int32_t scratchStride, int32_t depth) {
    return inPlaceTurn(false, scratch, image, fullWidth, fullHeight, scratchFullWidth, imageStride,
                       scratchStride, depth);
}

PxmError pxmRotateBuffer180(uint32_t* image, int32_t fullWidth, int32_t fullHeight, int32_t stride,
                            int32_t depth) {
    if (!rasterDepth(depth)) return PXM_ERR_DEPTH;
    if (!image || fullWidth < 64 || fullHeight < 64) return PXM_ERR_BAD_ARG;
    int32_t w = fullWidth - 64, h = fullHeight - 64;
    if (stride <= 0 || (size_t)stride < pixelBytes(w, depth)) return PXM_ERR_BAD_ARG;
    if (w == 0 || h == 0) return PXM_OK;
    int32_t n = (int32_t)pxm::rowWords(w, depth);
    // Bits used in the last word of a row, 0 when it is full: 40 pixels at depth 1 give n = 2 and
    // s = 8.
    int32_t s = (int32_t)(((int64_t)w * depth) % 32);
    const uint8_t* table = reversalFor(depth);
    pxm::Scratch buffer(nullptr, (size_t)(depth + n), 4);
    if (!buffer) return PXM_ERR_NO_MEMORY;
    uint32_t* held = buffer.as<uint32_t>() + depth;
    auto row = [&](int32_t y) {
        return pxm::rowAt(image, (size_t)(32 + y), (size_t)stride) + depth;
    };
    // Swaps rows in pairs from the outside in, reversing each on the way. held keeps the reversed
    // top row while the bottom row replaces it. A stop keeps the pairs already swapped; nothing is
    // turned back.
    for (int32_t t = 0; t < h / 2; ++t) {
        int32_t b = h - 1 - t;
        pxmReverseRowPixels(held, row(t), n, s, table);
        pxmReverseRowPixels(row(t), row(b), n, s, table);
        std::memcpy(row(b), held, 4 * (size_t)n);
        if (ZiReportProgress() != 0) return PXM_ERR_CANCELLED;
    }
    // An odd height leaves a middle row that has no partner: with h = 5 the pairs are 0 and 4, 1
    // and 3, and row 2 is reversed through held.
    if (h % 2) {
        pxmReverseRowPixels(held, row(h / 2), n, s, table);
        std::memcpy(row(h / 2), held, 4 * (size_t)n);
    }
    return PXM_OK;
}

}  // extern "C"

// ---- Image-level turns ----

namespace {

constexpr char kSrcFile[] = "rotatop1";
constexpr uint32_t kTurnDepths = PXM_ACCEPT_DEPTHS_1248;

PxmError checkTurnImage(PxmContext* ctx, const pixr* image) {
    const pixr* primary = nullptr;
    return pxm::checkImage(ctx, image, kTurnDepths, PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_BORDER_32,
                           &primary);
}

PxmError copyTurnImage(PxmContext* ctx, bool clockwise, const pixr* image, pixr** out) {
    PxmError err = checkTurnImage(ctx, image);
    if (err) return PXM_FAIL(ctx, err);
    // The turn reads source rows after it has begun writing, so the output must be neither the
    // image itself nor one that shares its buffer.
    if (*out == image) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (*out && pxm::sharesBuffer(*out, image)) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    const pixr* p0 = pxm::primaryOf(image);
    const int32_t W = p0->width, H = p0->height;
    pxm::CreatedOutput created(ctx, out);
    int32_t dx = 0, dy = 0;
    // Width and height change places, and so do the two resolutions.
    err = pxmPrepareOutputEx(ctx, H, W, p0->depth, p0->yRes, p0->xRes, 32, image->planeCount,
                             p0->colorModel, p0->attribute, out, &dx, &dy, created.flag());
    if (err) return PXM_FAIL(ctx, err);
    auto core = clockwise ? pxmRotateBuffer90 : pxmRotateBuffer270;
    // A smaller output gets the turn through a full-size plane: the cores
    // need spare rows beyond the image area that its border may not hold.
    pixr* full = nullptr;
    if (dx > 0 || dy > 0) {
        // One full-size plane serves all planes in turn, since each is copied to the output before
        // the next is turned.
        err = pxmCreateImage(ctx, H, W, p0->depth, p0->yRes, p0->xRes, 32, &full);
        if (err) return PXM_FAIL(ctx, err);
    }
    for (int32_t i = 0; i < image->planeCount && !err; ++i) {
        const pixr* s = pxm::planeOf(image, i);
        pixr* o = pxm::planeOf(*out, i);
        pixr* target = full ? full : o;
        err = core(target->data, s->data, W + 64, H + 64, (int32_t)s->bytesPerLine,
                   (int32_t)target->bytesPerLine, s->depth);
        if (!err && full)
            err = pxmImageRasterop(ctx, 0, 0, full, PXM_ROP_SRC, 0, 0, o->width, o->height, o);
    }
    // Comes before the error is reported, so the temporary plane is also released when a plane
    // fails.
    pxmDestroyImage(ctx, &full);
    if (!err) err = pxmClearOverhang(ctx, *out, dx, dy);
    if (err) return PXM_FAIL(ctx, err);
    created.keep();
    return PXM_OK;
}

PxmError inPlaceTurnImage(PxmContext* ctx, bool clockwise, pixr* image, pixr* scratch) {
    if (!image || !scratch) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err = checkTurnImage(ctx, image);
    if (err) return PXM_FAIL(ctx, err);
    if (image->planeCount > 1) {
        // Each recursive call handles a single plane and updates that plane's size, resolution and
        // stride. The scratch can be shared because a finished turn leaves it cleared.
        for (int32_t i = 0; i < image->planeCount; ++i) {
            err = inPlaceTurnImage(ctx, clockwise, image->planes[i], scratch);
            if (err) return PXM_FAIL(ctx, err);
        }
        return PXM_OK;
    }
    auto core = clockwise ? pxmRotateBuffer90InPlace : pxmRotateBuffer270InPlace;
    err = core(scratch->data, image->data, image->width + 64, image->height + 64,
               scratch->width + 64, (int32_t)image->bytesPerLine, (int32_t)scratch->bytesPerLine,
               image->depth);
    if (err) return PXM_FAIL(ctx, err);
    // The fields change only after success, because a stopped turn puts the old layout back. The
    // stride is worked out after the swap, as it depends on the new width.
    std::swap(image->width, image->height);
    std::swap(image->xRes, image->yRes);
    uint32_t stride = 0;
    err = pxmCalcBytesPerLine(ctx, image, &stride);
    if (err) return PXM_FAIL(ctx, err);
    image->bytesPerLine = stride;
    return PXM_OK;
}

}  // namespace

extern "C" {

PxmError pxmRotate180(PxmContext* ctx, pixr* image) {
    if (!image) return PXM_FAIL(ctx, PXM_ERR_NULL_IMAGE);
    PxmError err = checkTurnImage(ctx, image);
    if (err) return PXM_FAIL(ctx, err);
    for (int32_t i = 0; i < image->planeCount; ++i) {
        pixr* p = pxm::planeOf(image, i);
        err = pxmRotateBuffer180(p->data, p->width + 64, p->height + 64, (int32_t)p->bytesPerLine,
                                 p->depth);
        if (err) return PXM_FAIL(ctx, err);
    }
    return PXM_OK;
}

PxmError pxmRotate90Copy(PxmContext* ctx, const pixr* image, pixr** out) {
    // out is checked here because copyTurnImage reads *out straight away; *out itself may be null.
    if (!image || !out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    return copyTurnImage(ctx, true, image, out);
}

PxmError pxmRotate270Copy(PxmContext* ctx, const pixr* image, pixr** out) {
    if (!image || !out) return PXM_FAIL(ctx, PXM_ERR_NULL_IMAGE);
    return copyTurnImage(ctx, false, image, out);
}

PxmError pxmRotate90(PxmContext* ctx, pixr* image, pixr* scratch) {
    return inPlaceTurnImage(ctx, true, image, scratch);
}

PxmError pxmRotate270(PxmContext* ctx, pixr* image, pixr* scratch) {
    return inPlaceTurnImage(ctx, false, image, scratch);
}

}  // extern "C"
