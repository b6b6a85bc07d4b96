// Grey dilation by lines and rectangles: running maxima along rows and
// columns, by block prefix and suffix maxima (three comparisons a pixel
// whatever the length).
#include <pixmill/morphg.h>
#include <pixmill/props.h>
#include <pixmill/strel.h>

#include <algorithm>
#include <cstring>

#include "morphg_internal.h"

namespace {
constexpr char kSrcFile[] = "morphg4";

using pxm::V16;
using pxm::grey::Out8;
using pxm::grey::Plane8;

// d[k] = max(a[k], b[k]) over n bytes.
void maxBytes(uint8_t* d, const uint8_t* a, const uint8_t* b, size_t n) {
    size_t k = 0;
    for (; k + 16 <= n; k += 16) {
        V16 va = pxm::loadAt<V16>(a + k), vb = pxm::loadAt<V16>(b + k);
        pxm::storeAt(d + k, V16(va > vb ? va : vb));
    }
    for (; k < n; ++k) d[k] = a[k] > b[k] ? a[k] : b[k];
}

// Running maxima of windows of `length` over a padded sequence: for every
// start s, max(p[s .. s + length - 1]) = max(suffix max of s's block,
// prefix max of the block holding s + length - 1), blocks of `length`.
void windowMaxima(const uint8_t* p, size_t count, size_t length, uint8_t* prefix, uint8_t* suffix) {
    for (size_t b = 0; b < count; b += length) {
        size_t e = b + length < count ? b + length : count;
        uint8_t m = p[b];
        prefix[b] = m;
        for (size_t j = b + 1; j < e; ++j) prefix[j] = m = p[j] > m ? p[j] : m;
        m = p[e - 1];
        suffix[e - 1] = m;
        for (size_t j = e - 1; j-- > b;) suffix[j] = m = p[j] > m ? p[j] : m;
    }
}

// Pixels of a row in order (bytes of each word reversed) and back.
void unpackRow(const uint32_t* row, size_t words, uint8_t* out) {
    for (size_t k = 0; k < words; ++k) pxm::store32(out + 4 * k, __builtin_bswap32(row[k]));
}
void packRow(const uint8_t* in, size_t words, uint32_t* row) {
    for (size_t k = 0; k < words; ++k) row[k] = __builtin_bswap32(pxm::load32(in + 4 * k));
}

// The last word of an output row of `width` pixels: the result's pixels,
// and what the destination holds right of them when it is wider.
inline void putLastWord(uint32_t* word, uint32_t value, int32_t width, bool keepRest) {
    const uint32_t mask = pxm::lastWordMask(width, 8);
    *word = (value & mask) | (keepRest ? *word & ~mask : 0u);
}

// The part of the result a filter writes: what destination and source have
// in common; keepRest when the destination is wider than that.
struct Written {
    int32_t width, height;
    bool keepRest;
};
Written written(const Plane8& src, const Out8& dst) {
    const int32_t w = std::min(src.width, dst.width), h = std::min(src.height, dst.height);
    return Written{w, h, dst.width > w};
}

// An output row in which every window lies outside the image.
void outsideRow(uint32_t* d, int32_t width, bool keepRest, uint32_t outside) {
    const size_t words = pxm::rowWords(width, 8);
    const uint32_t all = outside * 0x01010101u;
    for (size_t k = 0; k + 1 < words; ++k) d[k] = all;
    putLastWord(d + words - 1, all, width, keepRest);
}

// A filter on bordered buffers (buffer starts, borders in pixels) of one
// size; pixels outside count as the source's smallest value.
template <typename Filter>
PxmError bufferFilter(int32_t width, int32_t height, int32_t dstStride, int32_t dstBorder,
                      const uint32_t* src, int32_t srcStride, int32_t srcBorder, uint32_t* dst,
                      Filter filter) {
    if (width < 0 || height < 0 || !src || !dst) return PXM_ERR_BAD_ARG;
    if (width == 0 || height == 0) return PXM_OK;
    const Plane8 s{pxm::rowAt(src, (size_t)srcBorder, (size_t)srcStride) + srcBorder / 4,
                   (size_t)srcStride, width, height};
    const Out8 d{pxm::rowAt(dst, (size_t)dstBorder, (size_t)dstStride) + dstBorder / 4,
                 (size_t)dstStride, width, height};
    uint32_t lo = 0, hi = 0;
    pxm::grey::valueRange(s, &lo, &hi);
    return filter(s, lo, d);
}

}  // namespace

namespace pxm::grey {

void valueRange(const Plane8& src, uint32_t* lo, uint32_t* hi) {
    if (src.width <= 0 || src.height <= 0) {
        *lo = *hi = 0;
        return;
    }
    // Whole words hold four pixels each (in any order); the pixels of a last
    // partial word are taken one by one.
    const size_t whole = (size_t)src.width / 4 * 4;
    uint8_t mn = 255, mx = 0;
    for (int32_t y = 0; y < src.height; ++y) {
        const uint32_t* w = rowAt(src.origin, (size_t)y, src.stride);
        const auto* row = reinterpret_cast<const uint8_t*>(w);
        uint8_t rmn = 255, rmx = 0;
        for (size_t k = 0; k < whole; ++k) {
            rmn = row[k] < rmn ? row[k] : rmn;
            rmx = row[k] > rmx ? row[k] : rmx;
        }
        for (int32_t x = (int32_t)whole; x < src.width; ++x) {
            uint8_t v = pixel8(w, x);
            rmn = v < rmn ? v : rmn;
            rmx = v > rmx ? v : rmx;
        }
        mn = rmn < mn ? rmn : mn;
        mx = rmx > mx ? rmx : mx;
    }
    *lo = mn;
    *hi = mx;
}

PxmError maxRows(PxmContext* scratchCtx, const Plane8& src, int32_t length, int32_t centre,
                 int32_t rowOffset, uint32_t outside, const Out8& dst) {
    if (length < 1) return PXM_ERR_BAD_ARG;
    const int32_t W = src.width, H = src.height;
    const Written part = written(src, dst);
    const int32_t outW = part.width, outH = part.height;
    const bool keepRest = part.keepRest;
    if (outW <= 0 || outH <= 0) return PXM_OK;
    // A centre beyond these bounds puts every window outside the image,
    // which the bound itself does too: the scratch stays in proportion to
    // the image and the element.
    const int64_t c = std::clamp<int64_t>(centre, -(int64_t)W, (int64_t)W + length - 1);
    // One row padded with the outside value: p[j] is column j - c, so the
    // window of output x is p[x .. x + length - 1]. The row is unpacked in
    // whole words where it lies inside p.
    const size_t words = rowWords(W, 8), outWords = rowWords(outW, 8);
    const size_t before = c > 0 ? (size_t)c : 0;
    const size_t count = (size_t)W + (size_t)length - 1;
    const size_t span = before + 4 * words + count;  // room for whole words
    Scratch scratch(scratchCtx, 3 * span + 4 * words, 1);
    if (!scratch) return PXM_ERR_NO_MEMORY;
    uint8_t* p = scratch.as<uint8_t>();
    uint8_t* prefix = p + span;
    uint8_t* suffix = prefix + span;
    uint8_t* out = suffix + span;
    for (int32_t y = 0; y < outH; ++y) {
        uint32_t* d = rowAt(dst.origin, (size_t)y, dst.stride);
        const int64_t r = (int64_t)y + rowOffset;
        if (r < 0 || r >= H) {
            outsideRow(d, outW, keepRest, outside);
            continue;
        }
        const uint32_t* s = rowAt(src.origin, (size_t)r, src.stride);
        std::memset(p, (int)outside, span);
        if (c >= 0) {
            unpackRow(s, words, p + c);
            std::memset(p + c + W, (int)outside, 4 * words - (size_t)W);
        } else {
            // The first columns fall before p and are not needed.
            for (int64_t x = -c; x < W; ++x) p[x + c] = pixel8(s, x);
        }
        windowMaxima(p, count, (size_t)length, prefix, suffix);
        maxBytes(out, suffix, prefix + length - 1, (size_t)W);
        std::memset(out + W, 0, 4 * words - (size_t)W);
        packRow(out, outWords - 1, d);
        putLastWord(d + outWords - 1, __builtin_bswap32(load32(out + 4 * (outWords - 1))), outW,
                    keepRest);
    }
    return PXM_OK;
}

PxmError maxColumns(PxmContext* scratchCtx, const Plane8& src, int32_t length, int32_t centre,
                    int32_t columnOffset, uint32_t outside, const Out8& dst) {
    if (length < 1) return PXM_ERR_BAD_ARG;
    const int32_t W = src.width, H = src.height;
    const Written part = written(src, dst);
    const int32_t outW = part.width, outH = part.height;
    const bool keepRest = part.keepRest;
    if (outW <= 0 || outH <= 0) return PXM_OK;
    // Rows are combined byte by byte in memory order (every row has the same
    // byte order); padded row j is source row j - centre, outside beyond.
    const size_t words = rowWords(W, 8), bytes = 4 * words, h = (size_t)length;
    const size_t outWords = rowWords(outW, 8);
    const size_t count = (size_t)H + h - 1;
    Scratch scratch(scratchCtx, (2 * h + 2) * bytes, 1);
    if (!scratch) return PXM_ERR_NO_MEMORY;
    uint8_t* outsideRow8 = scratch.as<uint8_t>();
    uint8_t* result = outsideRow8 + bytes;  // one output row, when it must be moved
    uint8_t* suffix = result + bytes;       // h rows: suffix maxima of the current block
    uint8_t* prefix = suffix + h * bytes;   // h rows: prefix maxima of the next block
    std::memset(outsideRow8, (int)outside, bytes);
    auto row = [&](size_t j) -> const uint8_t* {
        int64_t r = (int64_t)j - centre;
        if (r < 0 || r >= H) return outsideRow8;
        return reinterpret_cast<const uint8_t*>(rowAt(src.origin, (size_t)r, src.stride));
    };
    // Output row y, given the row of column maxima m: in place when the
    // columns line up, else pixel x from column x + columnOffset.
    auto emit = [&](uint32_t* d, const uint8_t* a, const uint8_t* b) {
        if (columnOffset == 0) {
            if (b)
                maxBytes(reinterpret_cast<uint8_t*>(d), a, b, 4 * (outWords - 1));
            else
                std::memcpy(d, a, 4 * (outWords - 1));
            const size_t last = 4 * (outWords - 1);
            uint8_t tail[4];
            if (b)
                maxBytes(tail, a + last, b + last, 4);
            else
                std::memcpy(tail, a + last, 4);
            putLastWord(d + outWords - 1, load32(tail), outW, keepRest);
            return;
        }
        if (b)
            maxBytes(result, a, b, bytes);
        else
            std::memcpy(result, a, bytes);
        const auto* m = reinterpret_cast<const uint32_t*>(result);
        const uint32_t kept = d[outWords - 1];
        for (int32_t x = 0; x < outW; ++x) {
            int64_t from = (int64_t)x + columnOffset;
            setPixel8(d, x, from < 0 || from >= W ? outside : pixel8(m, from));
        }
        const uint32_t last = d[outWords - 1];
        d[outWords - 1] = kept;
        putLastWord(d + outWords - 1, last, outW, keepRest);
    };
    for (size_t b = 0; b < (size_t)outH; b += h) {
        size_t e = b + h < count ? b + h : count;
        std::memcpy(suffix + (e - 1 - b) * bytes, row(e - 1), bytes);
        for (size_t j = e - 1; j-- > b;)
            maxBytes(suffix + (j - b) * bytes, row(j), suffix + (j + 1 - b) * bytes, bytes);
        size_t nb = e, ne = nb + h < count ? nb + h : count;
        if (nb < ne) {
            std::memcpy(prefix, row(nb), bytes);
            for (size_t j = nb + 1; j < ne; ++j)
                maxBytes(prefix + (j - nb) * bytes, row(j), prefix + (j - 1 - nb) * bytes, bytes);
        }
        for (size_t y = b; y < e && y < (size_t)outH; ++y) {
            uint32_t* d = rowAt(dst.origin, y, dst.stride);
            size_t i = y - b;
            emit(d, suffix + i * bytes, i == 0 ? nullptr : prefix + (i - 1) * bytes);
        }
    }
    return PXM_OK;
}

}  // namespace pxm::grey

extern "C" {

PxmError pxmMaxFilterRows(int32_t width, int32_t height, int32_t dstStride, int32_t dstBorder,
                          const uint32_t* src, int32_t srcStride, int32_t srcBorder, int32_t length,
                          int32_t centre, uint32_t* dst) {
    return bufferFilter(width, height, dstStride, dstBorder, src, srcStride, srcBorder, dst,
                        [&](const Plane8& s, uint32_t lo, const Out8& d) {
                            return pxm::grey::maxRows(nullptr, s, length, centre, 0, lo, d);
                        });
}

PxmError pxmMaxFilterColumns(int32_t width, int32_t height, int32_t dstStride, int32_t dstBorder,
                             const uint32_t* src, int32_t srcStride, int32_t srcBorder,
                             int32_t length, int32_t centre, uint32_t* dst) {
    return bufferFilter(width, height, dstStride, dstBorder, src, srcStride, srcBorder, dst,
                        [&](const Plane8& s, uint32_t lo, const Out8& d) {
                            return pxm::grey::maxColumns(nullptr, s, length, centre, 0, lo, d);
                        });
}

}  // extern "C"

namespace {

// Both planes 8-bit, one plane, border 32; a destination other than the
// source must not share its pixels.
PxmError checkPlanes(PxmContext* ctx, const pixr* source, const PxmStrel* strel, const pixr* dest) {
    if (!source || !strel || !dest) return PXM_ERR_NULL_POINTER;
    PxmError err = pxmValidateImage(ctx, source, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_8,
                                    PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
    if (err == PXM_OK)
        err = pxmValidateImage(ctx, dest, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_8,
                               PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
    if (err == PXM_OK && dest != source && pxm::sharesBuffer(source, dest)) err = PXM_ERR_BAD_ARG;
    return err;
}

// Runs a filter into dest, through a temporary when dest is the source.
template <typename Filter>
PxmError intoDest(PxmContext* ctx, pixr* source, pixr* dest, Filter filter) {
    pixr* temp = nullptr;
    pixr* into = dest;
    if (dest == source) {
        PxmError err = pxmCreateImageLike(ctx, source, &temp);
        if (err != PXM_OK) return err;
        into = temp;
    }
    PxmError err = filter(pxm::grey::outOf(into));
    if (err == PXM_OK && temp) {
        pixr* back = source;
        err = pxmDuplicateImage(ctx, temp, &back);
    }
    pxmDestroyImage(ctx, &temp);
    return err;
}

// A line by its kind, with the offset of its row (column) from the centre.
PxmError lineFilter(PxmContext* ctx, const Plane8& src, const PxmStrel* strel, int32_t kind,
                    uint32_t outside, const Out8& dst) {
    if (kind == PXM_STREL_HLINE)
        return pxm::grey::maxRows(ctx, src, strel->width, strel->centreX, -strel->centreY, outside,
                                  dst);
    return pxm::grey::maxColumns(ctx, src, strel->height, strel->centreY, -strel->centreX, outside,
                                 dst);
}

}  // namespace

extern "C" {

PxmError pxmGreyDilateLine(PxmContext* ctx, pixr* source, const PxmStrel* strel, pixr* dest) {
    PxmError err = checkPlanes(ctx, source, strel, dest);
    int32_t kind = 0;
    if (err == PXM_OK) err = pxmClassifyStrel(ctx, strel, &kind);
    if (err == PXM_OK && kind != PXM_STREL_HLINE && kind != PXM_STREL_VLINE) err = PXM_ERR_BAD_ARG;
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    const Plane8 src = pxm::grey::planeOf(source);
    uint32_t lo = 0, hi = 0;
    pxm::grey::valueRange(src, &lo, &hi);
    err = intoDest(ctx, source, dest,
                   [&](const Out8& out) { return lineFilter(ctx, src, strel, kind, lo, out); });
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

PxmError pxmGreyDilateRect(PxmContext* ctx, pixr* source, const PxmStrel* strel, pixr* dest) {
    PxmError err = checkPlanes(ctx, source, strel, dest);
    int32_t kind = 0;
    if (err == PXM_OK) err = pxmClassifyStrel(ctx, strel, &kind);
    if (err == PXM_OK && kind != PXM_STREL_RECT) err = PXM_ERR_BAD_ARG;
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    PxmStrel* hline = nullptr;
    PxmStrel* vline = nullptr;
    pixr* temp = nullptr;
    err = pxmSplitRectStrel(ctx, strel, &hline, &vline);
    if (err == PXM_OK) err = pxmCreateImageLike(ctx, source, &temp);
    if (err == PXM_OK) {
        // Both passes count pixels outside the image as the source's
        // smallest value: a window of the second pass that lies wholly
        // outside must not take the intermediate's smallest value.
        const Plane8 src = pxm::grey::planeOf(source);
        uint32_t lo = 0, hi = 0;
        pxm::grey::valueRange(src, &lo, &hi);
        err = lineFilter(ctx, src, hline, PXM_STREL_HLINE, lo, pxm::grey::outOf(temp));
        const Plane8 mid = pxm::grey::planeOf(temp);
        if (err == PXM_OK)
            err = intoDest(ctx, source, dest, [&](const Out8& out) {
                return lineFilter(ctx, mid, vline, PXM_STREL_VLINE, lo, out);
            });
    }
    pxmDestroyImage(ctx, &temp);
    pxmDestroyStrel(ctx, &hline);
    pxmDestroyStrel(ctx, &vline);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

}  // extern "C"
