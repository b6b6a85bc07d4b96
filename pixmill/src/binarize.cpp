// Binarization of grey pages. Tiled thresholding: every strip is cut into
// tiles whose thresholds come from a reduced copy, are evened out across
// neighbours and thresholded; picture regions may be error-diffused.
#include <pixmill/binarize.h>
#include <pixmill/ccs.h>
#include <pixmill/fill.h>
#include <pixmill/fthresh.h>
#include <pixmill/halftone.h>
#include <pixmill/logicops.h>
#include <pixmill/morph.h>
#include <pixmill/props.h>
#include <pixmill/rasterop.h>
#include <pixmill/rect.h>
#include <pixmill/reduce.h>
#include <pixmill/resconv.h>
#include <pixmill/thrshold.h>

#include <algorithm>
#include <cstdlib>

#include "kernel_internal.h"
#include "pxm_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// Turns 4- or 8-bit grey pages into 1-bit images in two ways, each run as start, strips from top
// to bottom, then finish. The tiled way gives each strip a row of tile thresholds, collects the
// bits in a threshold buffer, and in a diffusion buffer when pictures are diffused, and composes
// both into the output when the buffer is full or the page ends. The adaptive way finds contrasty
// areas on a copy of about 100 dpi, builds a map of thresholds from them and compares the page
// with that map. A run's record carries the state between strips, and a failed strip blocks the
// following ones.
constexpr char kSrcFile[] = "binarize";

// pxmBinarizeImage cuts pages into strips of this height, and strip() takes a lower strip for the
// last one of the page and composes at once.
constexpr int32_t kStripRows = 64;
// Limits the height of one strip and also sets the rows of the run's buffers before enlargement:
// six strips of 64 rows fill them exactly.
constexpr int32_t kMaxStripRows = 384;
// A tile's own threshold mark: plain paper.
constexpr int32_t kFlat = -2;

// Resolutions are 16.16 fixed point; adding half a unit before the shift rounds to the nearest
// dpi, so 199.5 counts as 200 and reaches the 200 dpi settings.
int32_t wholeDpi(uint32_t res) {
    return (int32_t)((res + 32768u) >> 16);
}

// Three halves rounds down: 64 gives 96, 65 gives 97. Sizes enlarged piece by piece therefore add
// up to the enlarged whole only while every piece but the last is even, which the tile widths of
// 32 and 64 guarantee across the page.
int32_t enlarged(int32_t n, int32_t mode) {
    return mode == PXM_ENLARGE_THREE_HALVES ? (3 * n) / 2 : mode == PXM_ENLARGE_DOUBLE ? 2 * n : n;
}

// Owns an image of one call.
struct Image {
    // Kept because the destructor needs the context to destroy the image.
    PxmContext* ctx;
    // Null means there is nothing to destroy. Its address is handed to the calls that create
    // images, so that a result is owned from the moment it exists and early returns need no
    // cleanup.
    pixr* p = nullptr;
    explicit Image(PxmContext* c) : ctx(c) {}
    ~Image() {
        if (p) pxmDestroyImage(ctx, &p);
    }
    // A copy would own the same image and destroy it a second time.
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
};

// Frees what the run owns, but not the output, which stays with the caller. pxmBinarizeStart also
// calls it on a half-built record, hence the test before each image.
void freeParts(PxmContext* ctx, PxmBinarizer* b) {
    // The diffusion state goes first, since ending it needs the diffusion buffer and its size.
    if (b->diffusion) pxmFloydStripFinish(ctx, b->diffusionBuffer->width,
                                          b->diffusionBuffer->height, &b->diffusion,
                                          b->diffusionBuffer);
    if (b->diffusionBuffer) pxmDestroyImage(ctx, &b->diffusionBuffer);
    if (b->thresholdBuffer) pxmDestroyImage(ctx, &b->thresholdBuffer);
    if (b->enlargedStrip) pxmDestroyImage(ctx, &b->enlargedStrip);
    pxm::freeRecord(ctx, b->enlargementTable);
    b->enlargementTable = nullptr;
}

// Enlarges src into dst (already of the enlarged size of src's rows).
PxmError enlarge(const PxmBinarizer* b, const pixr* src, int32_t rows, pixr* dst) {
    // The output size follows from the rows really used, not from src's height, so a buffer taller
    // than needed will do for dst.
    const int32_t outW = enlarged(src->width, b->enlargement);
    const int32_t outH = enlarged(rows, b->enlargement);
    if (rows > src->height || outW > dst->width || outH > dst->height) return PXM_ERR_BAD_ARG;
    // Both expanders start at the image data, which begins with the border. The sizes therefore
    // include 32 border pixels on each side, the added 64.
    if (b->enlargement == PXM_ENLARGE_THREE_HALVES)
        return pxmExpandGreyThreeHalves(src->data, src->width + 64, rows + 64,
                                        (int32_t)src->bytesPerLine, src->depth, dst->data,
                                        outW + 64, outH + 64, (int32_t)dst->bytesPerLine,
                                        dst->depth, b->enlargementTable);
    return pxmExpandGreyDouble(src->data, src->width + 64, rows + 64, (int32_t)src->bytesPerLine,
                               src->depth, dst->data, outW + 64, outH + 64,
                               (int32_t)dst->bytesPerLine, dst->depth, b->enlargementTable);
}

// Error diffusion of the strip's rows into the diffusion buffer from row p.
PxmError diffuse(PxmContext* ctx, PxmBinarizer* b, pixr* strip, int32_t rows, int32_t p) {
    // Without enlargement the strip itself is diffused; otherwise s is switched to the enlarged
    // copy below.
    pixr* s = strip;
    const int32_t e = enlarged(rows, b->enlargement);
    if (b->enlargement != PXM_ENLARGE_NONE) {
        // Strips of more than 64 rows need a taller enlarged strip.
        if (b->enlargedStrip->height < e) {
            // The buffer starts with the enlarged height of 64 rows. At three halves that is 96
            // rows, while a strip of 128 rows needs 192. It grows when needed and is not shrunk
            // again, so later strips may use only its upper part.
            pxmDestroyImage(ctx, &b->enlargedStrip);
            if (PxmError err = pxmCreateImage(ctx, b->outputWidth, e, b->depth, b->resolution,
                                              b->resolution, 32, &b->enlargedStrip))
                return err;
        }
        if (PxmError err = enlarge(b, strip, rows, b->enlargedStrip)) return err;
        s = b->enlargedStrip;
    }
    // k counts rows within this strip, p + k rows within the buffer. The two differ as soon as the
    // buffer already holds earlier strips.
    int32_t k = 0;
    // The diffusion state is made on the first strip and lives until freeParts, so the error
    // carried from row to row crosses strip edges without a seam.
    if (!b->diffusion) {
        if (PxmError err = pxmFloydStripStart(ctx, s, 0, 0, s->width, b->tone, &b->firstRunCount,
                                              &b->diffusion))
            return err;
        // A first strip with enough rows has its first run done in one call, and the loop below
        // goes on after it. On a page lower than that, k stays 0 and each row goes through the
        // loop.
        if ((uint32_t)e >= b->firstRunCount) {
            if (PxmError err = pxmFloydStripFirst(ctx, p, s, 0, 0, b->diffusion, b->diffusionBuffer))
                return err;
            k = (int32_t)b->firstRunCount;
        }
    }
    for (; k < e; ++k)
        if (PxmError err = pxmFloydStripNext(ctx, p + k, s, 0, k, b->diffusion, b->diffusionBuffer))
            return err;
    return PXM_OK;
}

// The minimum contrast of an edge in 8-bit levels, scaled to 4-bit ones (a
// 4-bit tile never differs by 64 levels).
int32_t minContrast(const PxmBinarizer* b) {
    // At 4 bits the scaled values are (64 + 8) >> 4 = 4 and (28 + 8) >> 4 = 2 levels. strip() uses
    // the same limit to tell plain paper from marks, so changing it moves both decisions.
    const int32_t c = wholeDpi(b->resolution) >= 200 ? 64 : 28;
    return b->depth == 8 ? c : (c + 8) >> 4;
}

// Threshold of every tile of the strip (-1: none) before evening out.
PxmError tileThresholds(PxmContext* ctx, const PxmBinarizer* b, pixr* strip, int32_t* th,
                        int32_t n) {
    // The reduction is 4 from 300 dpi on, else 2; it is reached by one or two halvings of the
    // strip.
    const int32_t R = b->pictureReduction;
    const int32_t rows = strip->height;
    std::fill(th, th + n, -1);
    // Fewer rows than the reduction leave no reduced row to look at. All tiles stay at -1, and
    // strip() then decides from the full-size levels.
    if (rows < R) return PXM_OK;
    Image half(ctx), reduced(ctx);
    if (PxmError err = pxmConvertResolution(ctx, strip, 200, 100, &half.p)) return err;
    // red only points at an image owned by half or reduced, so it must not be destroyed here.
    pixr* red = half.p;
    if (R == 4) {
        if (PxmError err = pxmConvertResolution(ctx, half.p, 200, 100, &reduced.p)) return err;
        red = reduced.p;
    }
    const int32_t dpi = wholeDpi(b->resolution);
    const int32_t contrast = minContrast(b);
    const int32_t top = (1 << b->depth) - 1;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t x = k * b->tileWidth;
        const int32_t t = std::min(b->tileWidth, b->width - x);
        // The tile in reduced coordinates: at reduction 4 the third 64-pixel tile starts at 128 /
        // 4 = 32 and is 16 wide.
        PxmRect area{};
        area.x = x / R, area.y = 0, area.width = t / R, area.height = rows / R;
        // A narrow last tile can vanish: on a page 130 wide its 2 pixels reduce to 2 / 4 = 0
        // columns. It keeps -1 and gets its threshold later from its neighbours.
        if (area.width < 1 || area.height < 1 || area.x + area.width > red->width ||
            area.height > red->height)
            continue;
        if (PxmError err = pxmEdgeThreshold(ctx, red, &area, contrast, &th[k])) return err;
        // Below 200 dpi a found threshold is raised by a third and capped at the greatest level:
        // at 8 bits 100 becomes 133, and 200 would become 266 but stops at 255. -1 is left out, as
        // it is a mark and not a level.
        if (dpi < 200 && th[k] != -1) th[k] = std::min((133 * th[k]) / 100, top);
    }
    return PXM_OK;
}

#if defined(__SSE2__)
// The least and greatest bytes of the whole 16-byte groups of [first,
// first + bytes) in every row, into mn and mx.
void byteRange16(const uint8_t* base, size_t stride, int32_t rows, int32_t first, int32_t bytes,
                 uint8_t* mn, uint8_t* mx) {
    // Starting from the caller's values lets the result carry on an earlier range, and leaves it
    // unchanged when there is no whole group.
    __m128i lo = _mm_set1_epi8((char)*mn), hi = _mm_set1_epi8((char)*mx);
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* row = base + (size_t)y * stride + first;
        // Bytes after the last whole group are not read; tileRange passes a multiple of 16 and
        // takes the rest itself.
        for (int32_t i = 0; i + 16 <= bytes; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
            lo = _mm_min_epu8(lo, v), hi = _mm_max_epu8(hi, v);
        }
    }
    alignas(16) uint8_t l[16], h[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(l), lo);
    _mm_store_si128(reinterpret_cast<__m128i*>(h), hi);
    for (int j = 0; j < 16; ++j) *mn = std::min(*mn, l[j]), *mx = std::max(*mx, h[j]);
}
#endif

// The darkest and lightest level of tile k of the strip.
void tileRange(const PxmBinarizer* b, const pixr* strip, int32_t k, int32_t* lo, int32_t* hi) {
    // The last tile ends at the page width, so border pixels do not count towards its range.
    const int32_t x0 = k * b->tileWidth;
    const int32_t x1 = std::min(x0 + b->tileWidth, b->width);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(pxm::originOf(strip));
    // The range starts inverted, so the first pixel read sets both ends.
    uint8_t mn = 255, mx = 0;
    // Tiles start on a word; whole words are taken as bytes in any order,
    // the pixels of a last partial word one by one.
    const int32_t perByte = b->depth == 8 ? 1 : 2;
    // Bytes in whole words: a 64-pixel tile has 64 at 8 bits and 32 at 4 bits. If 6 pixels remain
    // at 8 bits, 4 are taken as a word and 2 singly.
    const int32_t whole = ((x1 - x0) / (4 * perByte)) * 4;
    const int32_t first = x0 / perByte;
    int32_t done = 0;  // bytes of every row already taken
#if defined(__SSE2__)
    // Only 8-bit rows can be compared bytewise; a 4-bit byte holds two pixels, which must be split
    // first.
    if (pxm::kernelSimd && b->depth == 8) {
        done = whole / 16 * 16;
        byteRange16(base, strip->bytesPerLine, strip->height, first, done, &mn, &mx);
    }
#endif
    for (int32_t y = 0; y < strip->height; ++y) {
        const uint8_t* row = base + (size_t)y * strip->bytesPerLine;
        if (b->depth == 8) {
            for (int32_t i = first + done; i < first + whole; ++i)
                mn = std::min(mn, row[i]), mx = std::max(mx, row[i]);
            // Pixels lie in 32-bit words with the first pixel in the highest byte, so pixel x is
            // byte x ^ 3: pixels 68 and 69 are bytes 71 and 70. Reading bytes in plain order here
            // would take pixels past the page edge.
            for (int32_t x = x0 + whole; x < x1; ++x)
                mn = std::min(mn, row[x ^ 3]), mx = std::max(mx, row[x ^ 3]);
        } else {
            for (int32_t i = first; i < first + whole; ++i) {
                const uint8_t h = row[i] >> 4, l = row[i] & 15;
                mn = std::min(mn, std::min(h, l)), mx = std::max(mx, std::max(h, l));
            }
            for (int32_t x = x0 + 2 * whole; x < x1; ++x) {
                // Even pixels are the high nibble: pixel 5 is in byte 2 ^ 3 = 1, in the low
                // nibble.
                const uint8_t v = (row[(x >> 1) ^ 3] >> ((x & 1) ? 0 : 4)) & 15;
                mn = std::min(mn, v), mx = std::max(mx, v);
            }
        }
    }
    *lo = mn, *hi = mx;
}

// The 32 pixels of an 8-bit row from byte i at most t, as a word of bits
// (pixel 0 in the top bit).
uint32_t atMost32(const uint8_t* row, int32_t t) {
#if defined(__SSE2__)
    // SSE2 has no unsigned byte comparison for "at most"; instead a byte is at most t exactly when
    // the minimum of the two is the byte itself. The cast keeps the bits, so t must lie in 0 ..
    // 255.
    const __m128i l = _mm_set1_epi8((char)t);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16));
    const uint32_t m = (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(a, l), a)) |
                       ((uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(c, l), c)) << 16);
    // Bit j is byte j, which holds pixel j ^ 3: reversing the bytes and the
    // nibbles of each puts pixel 0 on top.
    const uint32_t r = __builtin_bswap32(m);
    return ((r >> 4) & 0x0F0F0F0Fu) | ((r & 0x0F0F0F0Fu) << 4);
#else
    uint32_t bits = 0;
    for (int32_t x = 0; x < 32; ++x) bits |= (uint32_t)(row[x ^ 3] <= t) << (31 - x);
    return bits;
#endif
}

// Thresholding of an 8-bit strip without enlargement straight into the
// threshold buffer at row p: the bits of every tile with a threshold in
// [0, 255], those past the page width left clear. The same bits as tile
// copies thresholded one by one.
void thresholdTiles8(const PxmBinarizer* b, const pixr* strip, const int32_t* th, int32_t n,
                     int32_t p) {
    const auto* base = reinterpret_cast<const uint8_t*>(pxm::originOf(strip));
    pixr* T = b->thresholdBuffer;
    uint32_t* out = pxm::originOf(T);
    // Tile widths are multiples of 32, so each tile starts on a word of the output row and words
    // are never shared between tiles.
    const int32_t w = b->width, tw = b->tileWidth;
    for (int32_t y = 0; y < strip->height; ++y) {
        const uint8_t* row = base + (size_t)y * strip->bytesPerLine;
        uint32_t* o = pxm::rowAt(out, (size_t)(p + y), T->bytesPerLine);
        for (int32_t k = 0; k < n; ++k) {
            // The skipped tile's words are not written; they are clear because compose() empties
            // the buffer after each block.
            if (th[k] < 0) continue;
            const int32_t x0 = k * tw, x1 = std::min(x0 + tw, w);
            for (int32_t x = x0; x < x1; x += 32) {
                // The border past the last pixel holds 32 bytes: the last
                // group reads into it, and its bits are cleared.
                uint32_t bits = atMost32(row + x, th[k]);
                // Happens only in the last tile. With 6 pixels left, the shift by 26 keeps the top
                // 6 bits. The loop condition rules out 0 pixels left, so the shift stays below 32.
                if (x1 - x < 32) bits &= ~0u << (32 - (x1 - x));
                // Stores the whole word without merging, which the word-aligned tiles allow.
                o[x >> 5] = bits;
            }
        }
    }
}

// Thresholds every tile of the strip into the threshold buffer at row p.
PxmError thresholdTiles(PxmContext* ctx, const PxmBinarizer* b, pixr* strip, const int32_t* th,
                        int32_t n, int32_t p) {
    // The direct way handles plain 8-bit strips whose marks are -1 or a level that fits a byte.
    // Other strips go through tile copies below, with the same result where both apply.
    if (pxm::kernelSimd && b->depth == 8 && b->enlargement == PXM_ENLARGE_NONE &&
        std::all_of(th, th + n, [](int32_t t) { return t >= -1 && t <= 255; })) {
        thresholdTiles8(b, strip, th, n, p);
        return PXM_OK;
    }
    const int32_t rows = strip->height;
    const int32_t e = enlarged(rows, b->enlargement);
    const uint32_t xr = strip->xRes, yr = strip->yRes;
    // The three images are reused from tile to tile, and their owners free them on every return.
    Image tile(ctx), big(ctx), bits(ctx);
    if (PxmError err = pxmCreateImage(ctx, b->tileWidth, rows, b->depth, xr, yr, 32, &tile.p))
        return err;
    pixr* src = tile.p;
    if (b->enlargement != PXM_ENLARGE_NONE) {
        if (PxmError err =
                pxmCreateImage(ctx, b->enlargedTileWidth, e, b->depth, xr, yr, 32, &big.p))
            return err;
        src = big.p;
    }
    // Output column of the current tile, summed from the enlarged widths. At three halves with
    // 32-pixel tiles and a page 100 wide, the tiles start at 0, 48, 96 and 144, and the last adds
    // 6 to reach 150.
    int32_t outX = 0;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t x = k * b->tileWidth;
        const int32_t t = std::min(b->tileWidth, b->width - x);
        const int32_t et = enlarged(t, b->enlargement);
        // The skipped tile must still move outX on, or the tiles after it would land too far left.
        if (th[k] == -1) {  // nothing to set
            outX += et;
            continue;
        }
        // A narrow last tile fills only t columns of the copy; the rest still shows the tile
        // before. This does not reach the buffer, since just et columns are copied on.
        if (PxmError err = pxmImageRasterop(ctx, x, 0, strip, PXM_ROP_SRC, 0, 0, t, rows, tile.p))
            return err;
        if (src != tile.p)
            if (PxmError err = enlarge(b, tile.p, rows, big.p)) return err;
        if (PxmError err = pxmThresholdImage(ctx, src, 0, th[k], PXM_THRESH_INSIDE, &bits.p))
            return err;
        if (PxmError err = pxmImageRasterop(ctx, 0, 0, bits.p, PXM_ROP_SRC, outX, p, et, e,
                                            b->thresholdBuffer))
            return err;
        outX += et;
    }
    return PXM_OK;
}

// The picture mask of the threshold buffer, as large as the buffer (clear
// where no region was found).
PxmError pictureMask(PxmContext* ctx, const PxmBinarizer* b, pixr** full) {
    const int32_t dpi = wholeDpi(b->resolution);
    // The limits for a region grow with the resolution, so that about the same size on paper
    // counts as a picture at each of them.
    int32_t red = 1, line = 2, minW = 33, minH = 5;
    if (dpi >= 300)
        red = 4, line = 6, minW = 90, minH = 15;
    else if (dpi >= 200)
        red = 2, line = 3, minW = 45, minH = 8;
    PxmRect* rects = nullptr;
    Image mask(ctx);
    PxmError err = pxmFindHalftoneRegions(ctx, b->thresholdBuffer, red, line, 1, minW, minH,
                                          &rects, &mask.p);
    // Only the mask is wanted. The list is freed before the error test, so that a failed search
    // does not leak it either.
    if (rects) pxmDestroyRectList(ctx, &rects);
    if (err) return err;
    const pixr* tb = b->thresholdBuffer;
    // The full-size mask goes into the caller's image, which also owns it if the step after this
    // one fails.
    if ((err = pxmCreateImage(ctx, tb->width, tb->height, 1, tb->xRes, tb->yRes, 32, full)))
        return err;
    // Without a found region there may be no mask image; the new blank one then stands for "no
    // pictures".
    if (mask.p) err = pxmCombineBinaryImages(ctx, mask.p, PXM_COMBINE_COPY, *full);
    return err;
}

// Composes n buffer rows into the output from rows written.
PxmError compose(PxmContext* ctx, PxmBinarizer* b, int32_t n) {
    pixr* T = b->thresholdBuffer;
    pixr* D = b->diffusionBuffer;
    pixr* out = b->output;
    const int32_t w = b->outputWidth, y = b->rowsWritten;
    // The mask is taken from the threshold buffer before anything is erased from it, because the
    // pictures' dots there are what the search looks at.
    Image M(ctx);
    if (b->picturesDiffused)
        if (PxmError err = pictureMask(ctx, b, &M.p)) return err;
    PxmError err = PXM_OK;
    if (!b->picturesDiffused) {
        // Text only: the output gets the thresholded bits alone.
        if (b->removeSpecks && (err = pxmRemoveSpecks(ctx, T, 2, &T))) return err;
    } else if (b->textThresholded) {
        // Text and pictures: diffused bits are kept inside the picture mask and thresholded bits
        // outside it. Specks are removed after the pictures are erased, so the clean-up sees text
        // only.
        if ((err = pxmCombineBinaryImages(ctx, M.p, PXM_COMBINE_AND, D))) return err;
        if ((err = pxmImageRasterop(ctx, 0, 0, D, PXM_ROP_SRC, 0, y, w, n, out))) return err;
        if ((err = pxmCombineBinaryImages(ctx, M.p, PXM_COMBINE_ERASE, T))) return err;
        if (b->removeSpecks && (err = pxmRemoveSpecks(ctx, T, 4, &T))) return err;
    } else {
        // Diffusion with sharp text: the page is diffused except near edges. Dilation XOR erosion
        // of the thresholded bits gives a band along each edge, a second dilation widens it, and
        // picture regions are taken out of it. Inside the band the thresholded bits replace the
        // diffused ones, elsewhere the diffused ones stay.
        Image G(ctx), E(ctx), G2(ctx);
        if ((err = pxmDilate(ctx, T, b->square, &G.p))) return err;
        if ((err = pxmErode(ctx, T, b->square, &E.p))) return err;
        if ((err = pxmCombineBinaryImages(ctx, E.p, PXM_COMBINE_XOR, G.p))) return err;
        if ((err = pxmDilate(ctx, G.p, b->square, &G2.p))) return err;
        if ((err = pxmCombineBinaryImages(ctx, M.p, PXM_COMBINE_ERASE, G2.p))) return err;
        if ((err = pxmCombineBinaryImages(ctx, G2.p, PXM_COMBINE_ERASE, D))) return err;
        if ((err = pxmImageRasterop(ctx, 0, 0, D, PXM_ROP_SRC, 0, y, w, n, out))) return err;
        if ((err = pxmCombineBinaryImages(ctx, G2.p, PXM_COMBINE_AND, T))) return err;
    }
    // The two layers do not overlap by now, so OR joins them. This must follow the plain copy of
    // the diffused rows, which would overwrite it. In text-only runs nothing is copied first, so
    // bits that a given output already holds remain set.
    if ((err = pxmImageRasterop(ctx, 0, 0, T, PXM_ROP_OR, 0, y, w, n, out))) return err;
    b->rowsWritten += n;
    // The whole buffer is cleared, not just n rows: tiles without a threshold are never written,
    // and old bits would show through there in the next block.
    return pxmImageRasterop(ctx, 0, 0, nullptr, PXM_ROP_CLEAR, 0, 0, T->width, T->height, T);
}

// Shared check of the tiled and adaptive strips and of pxmBinarizeImage: 4 or 8 bits, one plane, a
// border of 32 and attribute 0. The attribute is read only once the image has passed.
PxmError checkGrey(PxmContext* ctx, pixr* image) {
    pixr* p = nullptr;
    PxmError err = pxm::checkImage(ctx, image, PXM_ACCEPT_DEPTH_4 | PXM_ACCEPT_DEPTH_8,
                                   PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32, &p);
    if (!err && image->attribute != 0) err = PXM_ERR_SOURCE_ATTRIBUTE;
    return err;
}

// Does one strip of the tiled way: diffuses it if asked, finds and evens out the tile thresholds,
// writes the bits into the buffer, and composes when the buffer is full or the page ends. Row
// counts here are output rows, after enlargement.
PxmError strip(PxmContext* ctx, PxmBinarizer* b, pixr* s) {
    const int32_t r = s->height;
    const int32_t e = enlarged(r, b->enlargement);
    // A strip is not split across two buffer loads, so heights must add up to 384 exactly or reach
    // the page end. Three strips of 128 rows work; after three of 100 rows a fourth would need 400
    // and is refused.
    if (b->rowsReceived + e > b->outputHeight || b->bufferFill + e > b->bufferRows)
        return PXM_ERR_STRIP;
    // Both layers write at the same buffer row, so that compose() can match them bit by bit.
    const int32_t p = b->bufferFill;
    if (b->picturesDiffused)
        if (PxmError err = diffuse(ctx, b, s, r, p)) return err;
    // Rounded up, so a narrow rest gets a tile of its own: 1000 pixels in tiles of 64 give 16
    // tiles, the last 40 wide.
    const int32_t n = (b->width + b->tileWidth - 1) / b->tileWidth;
    pxm::Scratch scratch(ctx, 2 * (size_t)n, sizeof(int32_t));
    if (!scratch) return PXM_ERR_NO_MEMORY;
    int32_t* th = scratch.as<int32_t>();
    // One block serves two arrays: th is evened out and filled, own keeps each tile's local limit
    // from before that.
    int32_t* own = th + n;
    if (PxmError err = tileThresholds(ctx, b, s, th, n)) return err;
    // Two guards for paper whose level changes across the page, where a
    // threshold carried from elsewhere may lie above the local paper: a tile
    // without an edge on the reduced strip whose levels also lie within the
    // minimum contrast at full size is plain paper and stays clear, and a
    // tile never takes a threshold above its own (its edges' on the reduced
    // strip or, for marks too small to survive the reduction, the middle of
    // its levels at full size).
    for (int32_t k = 0; k < n; ++k) {
        own[k] = th[k];
        if (th[k] != -1) continue;
        int32_t lo = 0, hi = 0;
        tileRange(b, s, k, &lo, &hi);
        // At 300 dpi and 8 bits, levels 200 .. 220 differ by 20, less than 64, so the tile is
        // plain paper. Levels 40 .. 220 give the middle, 130.
        own[k] = hi - lo < minContrast(b) ? kFlat : (lo + hi) / 2;
    }
    // Evening out comes before filling, since it marks outliers as -1 for the fill to replace. The
    // local limits follow last; applied sooner, they would spread to neighbouring tiles. After the
    // fill no -1 is left, so the minimum below compares real levels.
    pxmEvenTileThresholds(th, n, b->depth == 4 ? 1 : 16);
    pxmFillTileThresholds(th, n, b->depth);
    for (int32_t k = 0; k < n; ++k)
        if (own[k] == kFlat)
            th[k] = -1;
        else
            th[k] = std::min(th[k], own[k]);
    if (PxmError err = thresholdTiles(ctx, b, s, th, n, p)) return err;
    b->bufferFill += e;
    // A strip below 64 rows ends the page, as does reaching the output height. Without this test
    // the rows of a partly filled buffer would not get to the output.
    const bool last = r < kStripRows || b->rowsReceived + e >= b->outputHeight;
    if (b->bufferFill == b->bufferRows || last) {
        const int32_t rows = std::min(b->outputHeight - b->rowsWritten, b->bufferFill);
        if (PxmError err = compose(ctx, b, rows)) return err;
        b->bufferFill = 0;
    }
    b->rowsReceived += e;
    return PXM_OK;
}

// The page reduced to about 100 dpi (H is the page itself below 150 dpi).
PxmError reduceTo100(PxmContext* ctx, pixr* g, int32_t dpi, pixr** h) {
    *h = nullptr;
    // A null result tells the caller to use the page itself.
    if (dpi < 150) return PXM_OK;
    // Above 300 dpi two halvings are used: 400 becomes 100 and 600 becomes 150. From 250 to 300
    // one reduction by three is used, from 150 to 249 one halving.
    if (dpi > 300) {
        Image half(ctx);
        if (PxmError err = pxmConvertResolution(ctx, g, 200, 100, &half.p)) return err;
        return pxmConvertResolution(ctx, half.p, 200, 100, h);
    }
    return dpi >= 250 ? pxmConvertResolution(ctx, g, 300, 100, h)
                      : pxmConvertResolution(ctx, g, 200, 100, h);
}

// Areas whose 2 x 2 contrast exceeds the limit, at half of H's scale.
PxmError contrastAreas(PxmContext* ctx, pixr* h, int32_t limit, PxmRect** rects) {
    // The minimum and maximum of each 2 x 2 block are subtracted to give its contrast.
    // Thresholding marks the blocks from 0 to the limit, so the inversion is needed to get those
    // above it. With a limit of 30, a block of 200, 190, 120 and 198 has contrast 80 and is kept.
    // The caller owns the list of rectangles.
    Image mn(ctx), mx(ctx), c(ctx), l(ctx);
    PxmError err = pxmReduceGreyCascade(ctx, h, 1, PXM_GREY_MIN, 0, 0, 0, &mn.p);
    if (!err) err = pxmReduceGreyCascade(ctx, h, 1, PXM_GREY_MAX, 0, 0, 0, &mx.p);
    if (!err) err = pxmSubtractImages(ctx, mx.p, mn.p, &c.p);
    if (!err) err = pxmThresholdImage(ctx, c.p, 0, limit, PXM_THRESH_INSIDE, &l.p);
    if (!err) err = pxmInvertImage(ctx, l.p, &l.p);
    if (!err) err = pxmFindComponentRects(ctx, l.p, 2, 2, rects);
    return err;
}

// Widens an 8-bit image's edges into its border: 4 columns each side, then
// 2 rows above and below over columns -2 .. w - 1.
void widenEdges(pixr* h) {
    uint8_t* base = reinterpret_cast<uint8_t*>(h->data);
    const int32_t w = h->width, ht = h->height;
    // Coordinates count from the first page pixel, so -1 is a border pixel; 32 leads from the
    // start of the data to the page, and the ^ 3 follows the byte order within words.
    auto at = [&](int32_t x, int32_t y) -> uint8_t& {
        return base[(size_t)(y + 32) * h->bytesPerLine + (size_t)((x + 32) ^ 3)];
    };
    // Columns first: the row copies below start at column -2 and so read border pixels written
    // here, which fills the left corners too.
    for (int32_t y = 0; y < ht; ++y)
        for (int32_t i = 1; i <= 4; ++i) at(-i, y) = at(0, y), at(w - 1 + i, y) = at(w - 1, y);
    for (int32_t x = -2; x < w; ++x) {
        at(x, -1) = at(x, -2) = at(x, 0);
        at(x, ht) = at(x, ht + 1) = at(x, ht - 1);
    }
}

// Sets the pixels of r (clipped to the map) of an 8-bit map of our own to
// v, as pxmFillRect does, without its checks on every one of the many
// small areas.
PxmError fillMapRect(PxmContext* ctx, pixr* map, const PxmRect* r, uint8_t v) {
    // Negative sizes and runs without the fast kernels go to the checked library call.
    if (!pxm::kernelSimd || r->width < 0 || r->height < 0) return pxmFillRect(ctx, map, r, &v);
    const int32_t x0 = std::max(r->x, 0), y0 = std::max(r->y, 0);
    // The sum is taken in 64 bits because the position plus the size of a rectangle could overflow
    // 32. A rectangle wholly outside leaves an empty range, and nothing is written.
    const int32_t x1 = (int32_t)std::min<int64_t>((int64_t)r->x + r->width, map->width);
    const int32_t y1 = (int32_t)std::min<int64_t>((int64_t)r->y + r->height, map->height);
    auto* base = reinterpret_cast<uint8_t*>(pxm::originOf(map));
    for (int32_t y = y0; y < y1; ++y) {
        uint8_t* row = base + (size_t)y * map->bytesPerLine;
        for (int32_t x = x0; x < x1; ++x) row[x ^ 3] = v;
    }
    return PXM_OK;
}

// Like freeParts, leaves the output alone, as it belongs to the caller. The working map and
// distances are normally gone after each strip; the saved rows last for the whole run.
void freeAdaptiveParts(PxmContext* ctx, PxmAdaptiveBinarizer* b) {
    for (pixr** p : {&b->map, &b->distances, &b->savedMap, &b->savedDistance})
        if (*p) pxmDestroyImage(ctx, p);
}

// Thresholds one strip through a map at the scale of the reduced strip. The last row of the map
// and of its distances is kept, so that the next strip continues the fill instead of starting
// afresh at its top edge.
PxmError adaptiveStrip(PxmContext* ctx, PxmAdaptiveBinarizer* b, pixr* s, PxmRect* placement) {
    const int32_t e = enlarged(s->height, b->enlargement);
    if (b->rowsWritten + e > b->outputHeight) return PXM_ERR_STRIP;
    Image h(ctx), big(ctx), bits(ctx);
    PxmError err = reduceTo100(ctx, s, wholeDpi(b->resolution), &h.p);
    // The border is widened below: the caller's strip is not written.
    if (!err && !h.p) err = pxmDuplicateImage(ctx, s, &h.p);
    if (err) return err;
    // The 2 x 2 contrast needs at least one whole block in each direction.
    if (h.p->width < 2 || h.p->height < 2) return PXM_ERR_STRIP;
    PxmRect* rects = nullptr;
    // The contrast is measured before the edges are widened; the widened border serves the edge
    // thresholds below, whose areas can start at column or row -1.
    if ((err = contrastAreas(ctx, h.p, b->contrastLimit, &rects))) return err;
    widenEdges(h.p);
    const int32_t w = h.p->width, ht = h.p->height;
    err = pxmCreateImage(ctx, w, ht, 8, h.p->xRes, h.p->yRes, 32, &b->map);
    // Twice the map's width, which gives two bytes for each map pixel.
    if (!err) err = pxmCreateImage(ctx, 2 * w, ht, 8, h.p->xRes, h.p->yRes, 32, &b->distances);
    // From the second strip on, row 0 is preset with the previous strip's last row, thresholds and
    // distances together, so the fill can weigh them against areas of this strip.
    if (!err && b->savedMap) {
        err = pxmImageRasterop(ctx, 0, 0, b->savedMap, PXM_ROP_SRC, 0, 0, w, 1, b->map);
        if (!err)
            err = pxmImageRasterop(ctx, 0, 0, b->savedDistance, PXM_ROP_SRC, 0, 0, 2 * w, 1,
                                   b->distances);
    }
    for (PxmRect* r = rects; !err && r; r = r->next) {
        // Large or very elongated areas, such as rules and frames, give no threshold: 60 x 5 is
        // dropped because 10 * 5 is less than 60.
        if (r->width > 100 || r->height > 100 || 10 * r->height < r->width ||
            10 * r->width < r->height)
            continue;
        PxmRect q{};
        // Rectangles are at half scale, so they are doubled, and one pixel is added on the left
        // and top. Columns 3 .. 6 become 5 .. 13, where the doubled area alone would be 6 .. 13.
        q.x = 2 * r->x - 1, q.y = 2 * r->y - 1, q.width = 2 * r->width + 1,
        q.height = 2 * r->height + 1;
        // The widened border holds 4 columns and 2 rows: q stays inside it.
        q.width = std::min(q.width, w + 4 - q.x);
        q.height = std::min(q.height, ht + 2 - q.y);
        if (q.width < 1 || q.height < 1) continue;
        int32_t th = -1;
        // The core works from the start of the data, border included, hence the 32 added to both
        // coordinates.
        err = pxmEdgeThresholdCore(h.p->data, 8, (int32_t)h.p->bytesPerLine, q.x + 32, q.y + 32,
                                   q.width, q.height, 1, &th);
        // No threshold: the map keeps what it has (-1 stored as 255 would
        // set the whole area).
        if (err || th < 0) continue;
        const uint8_t v = (uint8_t)th;
        // Later rectangles overwrite earlier ones where they overlap; the part of q in the border
        // is clipped away.
        err = fillMapRect(ctx, b->map, &q, v);
    }
    if (rects) pxmDestroyRectList(ctx, &rects);
    if (h.p) pxmDestroyImage(ctx, &h.p);
    // Spreads the thresholds to the parts of the map that no area reached, so that the comparison
    // below has a value for each pixel.
    if (!err)
        err = pxmNearestFillPasses(b->map->data, w, ht, (int32_t)b->map->bytesPerLine, 8,
                                   b->distances->data, (int32_t)b->distances->bytesPerLine);
    pixr* src = s;
    // The page is enlarged, not the finished bits, so the threshold is applied to interpolated
    // greys and edges come out smoother.
    if (!err && b->enlargement != PXM_ENLARGE_NONE) {
        err = b->enlargement == PXM_ENLARGE_THREE_HALVES
                  ? pxmConvertResolution(ctx, s, 200, 300, &big.p)
                  : pxmConvertResolution(ctx, s, 1, 2, &big.p);
        src = big.p;
    }
    if (!err) err = pxmThresholdByImage(ctx, src, b->map, PXM_THRESH_AT_MOST, &bits.p);
    if (!err)
        err = pxmImageRasterop(ctx, 0, 0, bits.p, PXM_ROP_SRC, 0, b->rowsWritten, b->outputWidth,
                               e, b->output);
    // Made once, on the first strip, and overwritten after that. The width fits each strip,
    // because the strip width and the resolution are fixed for the run.
    if (!err && !b->savedMap) {
        err = pxmCreateImage(ctx, w, 1, 8, 0, 0, 32, &b->savedMap);
        if (!err) err = pxmCreateImage(ctx, 2 * w, 1, 8, 0, 0, 32, &b->savedDistance);
    }
    // Saved after the fill, so the row holds spread thresholds too, not just those of areas that
    // touch the bottom edge.
    if (!err) err = pxmImageRasterop(ctx, 0, ht - 1, b->map, PXM_ROP_SRC, 0, 0, w, 1, b->savedMap);
    if (!err)
        err = pxmImageRasterop(ctx, 0, ht - 1, b->distances, PXM_ROP_SRC, 0, 0, 2 * w, 1,
                               b->savedDistance);
    // The map belongs to one strip only and is dropped on failure as well, before the error is
    // returned.
    pxmDestroyImage(ctx, &b->map);
    pxmDestroyImage(ctx, &b->distances);
    if (err) return err;
    if (placement) {
        // Filled in only on success and before rowsWritten moves on, so y is the first output row
        // of this strip.
        placement->x = 0, placement->y = b->rowsWritten;
        placement->width = b->outputWidth, placement->height = e;
    }
    b->rowsWritten += e;
    return PXM_OK;
}

}  // namespace

extern "C" {

// Begins an adaptive run into the given output or, if that is null, a new one. Both result
// pointers are set at the very end, so a failure leaves the caller's values as they were.
PxmError pxmBinarizeAdaptiveStart(PxmContext* ctx, int32_t width, int32_t height, int32_t depth,
                                  uint32_t resolution, int32_t mode, int32_t limit, pixr** output,
                                  PxmAdaptiveBinarizer** binarizer) {
    if (mode < 0 || mode > 2) return PXM_FAIL(ctx, PXM_ERR_MODE_RANGE);
    if (depth != 4 && depth != 8) return PXM_FAIL(ctx, PXM_ERR_DEPTH_NOT_ALLOWED);
    if (!output || !binarizer) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (width < 1 || height < 1) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    const int32_t ow = enlarged(width, mode), oh = enlarged(height, mode);
    pixr* out = *output;
    bool created = false;
    // A given output must be 1-bit and have exactly the enlarged size.
    if (out) {
        pixr* p = nullptr;
        PxmError err = pxm::checkImage(ctx, out, PXM_ACCEPT_DEPTH_1, PXM_ACCEPT_ONE_PLANE,
                                       PXM_ACCEPT_BORDER_32, &p);
        if (!err && (out->width != ow || out->height != oh)) err = PXM_ERR_OUTPUT_MISMATCH;
        if (err) return PXM_FAIL(ctx, err);
    } else {
        if (PxmError err = pxmCreateImage(ctx, ow, oh, 1, resolution, resolution, 32, &out))
            return PXM_FAIL(ctx, err);
        // Remembered so that a later failure destroys only an image made here, not one the caller
        // passed in.
        created = true;
    }
    PxmAdaptiveBinarizer* b = pxm::newRecord<PxmAdaptiveBinarizer>(ctx);
    if (!b) {
        if (created) pxmDestroyImage(ctx, &out);
        return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    }
    b->width = width, b->height = height, b->outputWidth = ow, b->outputHeight = oh;
    b->resolution = resolution, b->depth = depth, b->enlargement = mode;
    b->contrastLimit = limit, b->output = out;
    *output = out;
    *binarizer = b;
    return PXM_OK;
}

// Takes the next strip of the page, top to bottom. Heights are free as long as the sum stays
// within the output; unlike the tiled way, rows reach the output with each strip. placement may be
// null.
PxmError pxmBinarizeAdaptiveStrip(PxmContext* ctx, PxmAdaptiveBinarizer* b, pixr* s,
                                  PxmRect* placement) {
    if (!b || !s) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (b->failed) return PXM_FAIL(ctx, PXM_ERR_STRIP);
    PxmError err = checkGrey(ctx, s);
    if (!err && s->width != b->width) err = PXM_ERR_STRIP;
    if (!err && (s->depth != b->depth || s->depth != 8)) err = PXM_ERR_DEPTH_NOT_ALLOWED;
    if (!err) err = adaptiveStrip(ctx, b, s, placement);
    if (err) {
        // Any error past the first two tests ends the run for good: later strips are refused, and
        // only pxmBinarizeAdaptiveFinish is left to call.
        b->failed = 1;
        return PXM_FAIL(ctx, err);
    }
    return PXM_OK;
}

// Frees the run but not the output, and does not ask whether all rows have come, so it also serves
// to end a failed or unfinished run.
PxmError pxmBinarizeAdaptiveFinish(PxmContext* ctx, PxmAdaptiveBinarizer** binarizer) {
    if (!binarizer || !*binarizer) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    freeAdaptiveParts(ctx, *binarizer);
    pxm::freeRecord(ctx, *binarizer);
    *binarizer = nullptr;
    return PXM_OK;
}

// Does a whole page at once by the adaptive method, without strips. Its map has half the scale of
// the reduced page, so the contrast rectangles fit it without doubling. *output must be null on
// entry and is set only on success.
PxmError pxmBinarizeAdaptive(PxmContext* ctx, pixr* image, int32_t mode, int32_t limit,
                             pixr** output) {
    if (!output) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (*output) return PXM_FAIL(ctx, PXM_ERR_OUTPUT_SET);
    pixr* g = nullptr;
    PxmError err = pxm::checkImage(ctx, image, PXM_ACCEPT_DEPTH_8,
                                   PXM_ACCEPT_ONE_PLANE | PXM_ACCEPT_THREE_PLANES,
                                   PXM_ACCEPT_BORDER_32, &g);
    if (!err && image->attribute != 0) err = PXM_ERR_SOURCE_ATTRIBUTE;
    if (!err && (mode < 0 || mode > 2)) err = PXM_ERR_BAD_ARG;
    if (err) return PXM_FAIL(ctx, err);
    // The finer of the two axes decides the reduction.
    const int32_t dpi = std::max(wholeDpi(g->xRes), wholeDpi(g->yRes));
    Image reduced(ctx), map(ctx), big(ctx);
    if ((err = reduceTo100(ctx, g, dpi, &reduced.p))) return PXM_FAIL(ctx, err);
    // h only borrows one of the two images; reduced owns its own, and g is not freed here.
    pixr* h = reduced.p ? reduced.p : g;
    PxmRect* rects = nullptr;
    if ((err = contrastAreas(ctx, h, limit, &rects))) return PXM_FAIL(ctx, err);
    err = pxmCreateImage(ctx, h->width / 2, h->height / 2, 8, 50u << 16, 50u << 16, 32, &map.p);
    for (PxmRect* r = rects; !err && r; r = r->next) {
        // The limit for elongated areas is 8 to 1 here, stricter than the 10 to 1 of the strips.
        if (r->width > 100 || r->height > 100 || 8 * r->height < r->width ||
            8 * r->width < r->height)
            continue;
        PxmRect q{};
        q.x = 2 * r->x, q.y = 2 * r->y, q.width = 2 * r->width, q.height = 2 * r->height;
        // Keeps the area clear of the right edge: on a page 100 wide, x 80 and width 20 are cut to
        // width 18, columns 80 .. 97. The next line does the same at the bottom.
        if (q.x + q.width + 1 >= h->width) q.width = h->width - q.x - 2;
        if (q.y + q.height + 1 >= h->height) q.height = h->height - q.y - 2;
        // Still inside the page: the test above has left the width at least 2 below the page width
        // when x is 0.
        if (q.x == 0) q.x = 1;
        // An area squeezed to nothing at the page edge has no threshold.
        if (q.width < 1 || q.height < 1 || q.x + q.width > h->width || q.y + q.height > h->height)
            continue;
        int32_t th = -1;
        if ((err = pxmEdgeThreshold(ctx, h, &q, 1, &th))) break;
        // No threshold: the map keeps its value (-1 stored as 255 would set
        // the whole area).
        if (th < 0) continue;
        const uint8_t v = (uint8_t)th;
        // Here the map takes the rectangle r itself, not q, because r is already at the map's
        // scale.
        err = fillMapRect(ctx, map.p, r, v);
    }
    if (rects) pxmDestroyRectList(ctx, &rects);
    if (reduced.p) pxmDestroyImage(ctx, &reduced.p);
    if (!err) err = pxmFillZerosFromNearest(ctx, map.p);
    pixr* src = g;
    if (!err && mode != PXM_ENLARGE_NONE) {
        err = mode == PXM_ENLARGE_THREE_HALVES ? pxmConvertResolution(ctx, g, 200, 300, &big.p)
                                               : pxmConvertResolution(ctx, g, 1, 2, &big.p);
        src = big.p;
    }
    pixr* out = nullptr;
    if (!err) err = pxmThresholdByImage(ctx, src, map.p, PXM_THRESH_AT_MOST, &out);
    if (err) return PXM_FAIL(ctx, err);
    *output = out;
    return PXM_OK;
}

// Smooths a row of tile thresholds. A run is the entries from s on that lie within tol of its
// first one; a run of at least 4 takes its mean. With a tolerance of 16, the row 100, 104, 98,
// 102, 180, 101 becomes 101, 101, 101, 101, -1, 101, and pxmFillTileThresholds then closes the
// gap.
void pxmEvenTileThresholds(int32_t* th, int32_t n, int32_t tol) {
    int32_t s = 0;
    while (s < n - 1) {
        const int32_t base = th[s];
        int32_t sum = base, count = 1, j = s + 1;
        while (j < n && std::abs(th[j] - base) <= tol) sum += th[j++], ++count;
        // A long enough run that reaches the end finishes the row, with no entry after it to drop.
        if (j == n && count >= 4) {
            std::fill(th + s, th + n, sum / count);
            return;
        }
        if (j < n) {
            // A shorter run is not trusted: its first entry is dropped here and the following one
            // after this block, and the search goes on behind both.
            if (count < 4) {
                th[s] = -1;
                ++s;
            } else {
                std::fill(th + s, th + j, sum / count);
                s = j;
            }
        }
        // After a long run this drops the entry that broke it; when a short run reached the end,
        // it drops the run's first entry.
        if (s < n) th[s] = -1;
        ++s;
    }
}

// Replaces each -1, so that no marks remain. A gap at the start takes the first known value, one
// at the end the last known, and one in between is split between both sides.
void pxmFillTileThresholds(int32_t* th, int32_t n, int32_t depth) {
    // Used only if the whole row is unknown: 128 at 8 bits, 8 at 4 bits.
    int32_t v = (1 << depth) / 2;
    int32_t i = 0;
    while (i < n) {
        if (th[i] != -1) {
            v = th[i++];
            continue;
        }
        int32_t j = i;
        while (j < n && th[j] == -1) ++j;
        if (j == n) {
            std::fill(th + i, th + n, v);
        } else if (i == 0) {
            std::fill(th, th + j, th[j]);
        } else {
            // For 90, -1, -1, -1, 120 the gap is 1 .. 3 and mid is 2, so entry 1 takes 90 and
            // entries 2 and 3 take 120.
            const int32_t mid = (i + j) / 2, u = th[j];
            for (int32_t k = i; k < j; ++k) th[k] = k < mid ? v : u;
        }
        i = j;
    }
}

// Begins a tiled run. flagA keeps thresholded text, flagB adds diffused pictures to it, and flagC
// removes specks. Without flagA the page is diffused with sharp text edges, whatever flagB says.
PxmError pxmBinarizeStart(PxmContext* ctx, int32_t width, int32_t height, int32_t depth,
                          uint32_t resolution, int32_t mode, const uint8_t* tone, int32_t flagA,
                          int32_t flagB, int32_t flagC, pixr** output, PxmBinarizer** binarizer) {
    if (mode < 0 || mode > 2) return PXM_FAIL(ctx, PXM_ERR_MODE_RANGE);
    if (depth != 4 && depth != 8) return PXM_FAIL(ctx, PXM_ERR_DEPTH_NOT_ALLOWED);
    if (!output || !binarizer) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (width < 1 || height < 1) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    // A tone table is required just for the runs that diffuse. The record stores the pointer, and
    // it is first used with the first strip, so the table must still exist then.
    const bool diffused = !flagA || flagB;
    if (diffused && !tone) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    // Loaded before the record exists, so these early returns have nothing to clean up. Element 41
    // is the one compose() dilates and erodes with.
    if (PxmError err = pxmLoadStdStrel(ctx, 41)) return PXM_FAIL(ctx, err);
    if (flagC)
        for (int32_t id : {40, 42, 46, 47, 48, 49})
            if (PxmError err = pxmLoadStdStrel(ctx, id)) return PXM_FAIL(ctx, err);
    PxmBinarizer* b = pxm::newRecord<PxmBinarizer>(ctx);
    if (!b) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    PxmError err = pxmGetStdStrel(ctx, 41, &b->square);
    const int32_t dpi = wholeDpi(resolution);
    b->width = width, b->height = height;
    b->enlargement = mode;
    b->outputWidth = enlarged(width, mode), b->outputHeight = enlarged(height, mode);
    // Both widths are multiples of 32, which the direct thresholding needs to write whole words,
    // and even, so that enlarged tiles join without gaps.
    b->tileWidth = dpi >= 200 ? 64 : 32;
    b->enlargedTileWidth = enlarged(b->tileWidth, mode);
    b->resolution = resolution;
    b->depth = depth;
    b->pictureReduction = dpi >= 300 ? 4 : 2;
    // Room for the highest strip allowed, after enlargement: 384, 576 or 768 rows.
    b->bufferRows = enlarged(kMaxStripRows, mode);
    b->firstRunRows = enlarged(kStripRows, mode);
    b->firstRunCount = (uint32_t)b->firstRunRows;
    b->textThresholded = flagA ? 1 : 0;
    b->picturesDiffused = diffused ? 1 : 0;
    b->removeSpecks = flagC ? 1 : 0;
    b->tone = tone;
    if (!err && mode != PXM_ENLARGE_NONE) {
        uint32_t size = 0;
        err = pxmExpandTableSize(2, mode == PXM_ENLARGE_DOUBLE ? 4 : 3, depth, &size);
        // A size of 0 means no table is needed, and the pointer handed to the expanders stays
        // null.
        if (!err && size != 0) {
            b->enlargementTable = static_cast<uint32_t*>(pxm::allocIn(ctx, PXM_SET_RECORDS, size));
            if (!b->enlargementTable) err = PXM_ERR_NO_MEMORY;
            else if (mode == PXM_ENLARGE_DOUBLE)
                err = pxmBuildExpandDoubleTable4(&b->enlargementTable, depth);
            else
                err = pxmBuildExpandThreeHalvesTable4(&b->enlargementTable, depth);
        }
    }
    const int32_t ow = b->outputWidth;
    // Runs without diffusion do without both of these images; the threshold buffer is needed in
    // each mode.
    if (!err && diffused)
        err = pxmCreateImage(ctx, ow, b->bufferRows, 1, resolution, resolution, 32,
                             &b->diffusionBuffer);
    if (!err && diffused && mode != PXM_ENLARGE_NONE)
        err = pxmCreateImage(ctx, ow, b->firstRunRows, depth, resolution, resolution, 32,
                             &b->enlargedStrip);
    if (!err)
        err = pxmCreateImage(ctx, ow, b->bufferRows, 1, resolution, resolution, 32,
                             &b->thresholdBuffer);
    bool created = false;
    if (!err) {
        if (*output) {
            pixr* p = nullptr;
            err = pxm::checkImage(ctx, *output, PXM_ACCEPT_DEPTH_1, PXM_ACCEPT_ONE_PLANE,
                                  PXM_ACCEPT_BORDER_32, &p);
            if (!err && ((*output)->width != ow || (*output)->height != b->outputHeight))
                err = PXM_ERR_OUTPUT_MISMATCH;
            b->output = *output;
        } else {
            err = pxmCreateImage(ctx, ow, b->outputHeight, 1, resolution, resolution, 32,
                                 &b->output);
            created = err == PXM_OK;
        }
    }
    // All steps above pass their error down to this one place, so the record and its parts are
    // released once and a given output is kept.
    if (err) {
        freeParts(ctx, b);
        if (created) pxmDestroyImage(ctx, &b->output);
        pxm::freeRecord(ctx, b);
        return PXM_FAIL(ctx, err);
    }
    *output = b->output;
    *binarizer = b;
    return PXM_OK;
}

// Takes the next strip of the page, 1 to 384 rows high, with the run's width and depth. Rows may
// wait in the buffer, so the output is complete only after the strip that reaches the page's end.
PxmError pxmBinarizeStrip(PxmContext* ctx, PxmBinarizer* b, pixr* s) {
    if (!b || !s) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (b->failed) return PXM_FAIL(ctx, PXM_ERR_STRIP);
    PxmError err = checkGrey(ctx, s);
    if (!err && s->depth != b->depth) err = PXM_ERR_DEPTH_NOT_ALLOWED;
    if (!err && (s->width != b->width || s->height > kMaxStripRows || s->height < 1))
        err = PXM_ERR_STRIP;
    if (!err) err = strip(ctx, b, s);
    if (err) {
        // A failed strip may already have been diffused or partly written to the buffer, so it
        // cannot be repeated; the run accepts no more strips.
        b->failed = 1;
        return PXM_FAIL(ctx, err);
    }
    return PXM_OK;
}

// Frees the run and leaves the output to the caller. It does not compose: rows still waiting in
// the buffer are dropped, so all strips of the page must be given first.
PxmError pxmBinarizeFinish(PxmContext* ctx, PxmBinarizer** binarizer) {
    if (!binarizer || !*binarizer) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmBinarizer* b = *binarizer;
    freeParts(ctx, b);
    pxm::freeRecord(ctx, b);
    *binarizer = nullptr;
    return PXM_OK;
}

// Runs a whole page through the tiled way by copying it into strips of 64 rows. *output must be
// null on entry and is set only when every strip has succeeded.
PxmError pxmBinarizeImage(PxmContext* ctx, pixr* image, int32_t mode, const uint8_t* tone,
                          int32_t flagA, int32_t flagB, int32_t flagC, pixr** output) {
    if (!output) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (*output) return PXM_FAIL(ctx, PXM_ERR_OUTPUT_SET);
    if (PxmError err = checkGrey(ctx, image)) return PXM_FAIL(ctx, err);
    // The finer axis decides the tile size and contrast limits for the page.
    const uint32_t res =
        wholeDpi(image->xRes) > wholeDpi(image->yRes) ? image->xRes : image->yRes;
    pixr* out = nullptr;
    PxmBinarizer* b = nullptr;
    if (PxmError err = pxmBinarizeStart(ctx, image->width, image->height, image->depth, res, mode,
                                        tone, flagA, flagB, flagC, &out, &b))
        return err;
    // From here on the new output is destroyed on an early return, until keep() hands it over.
    pxm::CreatedOutput guard(ctx, &out);
    *guard.flag() = 1;
    Image s(ctx);
    PxmError err = PXM_OK;
    for (int32_t y = 0; !err && y < image->height; y += kStripRows) {
        const int32_t rows = std::min(kStripRows, image->height - y);
        // The strip image is reused while the height stays the same. A page of 150 rows gives 64,
        // 64 and 22, so a second image is made only for the last strip, whose exact height also
        // marks it as the last.
        if (!s.p || s.p->height != rows) {
            if (s.p) pxmDestroyImage(ctx, &s.p);
            err = pxmCreateImage(ctx, image->width, rows, image->depth, image->xRes, image->yRes,
                                 32, &s.p);
        }
        if (!err)
            err = pxmImageRasterop(ctx, 0, y, image, PXM_ROP_SRC, 0, 0, image->width, rows, s.p);
        if (!err) err = pxmBinarizeStrip(ctx, b, s.p);
    }
    // Called after a failure too, so that the run's buffers are freed before the error is
    // returned.
    pxmBinarizeFinish(ctx, &b);
    if (err) return PXM_FAIL(ctx, err);
    guard.keep();
    *output = out;
    return PXM_OK;
}

}  // extern "C"
