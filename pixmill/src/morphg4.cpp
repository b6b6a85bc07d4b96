// Grey dilation by lines and rectangles: running maxima along rows and
// columns, by block prefix and suffix maxima (three comparisons a pixel
// whatever the length).
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <pixmill/morphg.h>
#include <pixmill/props.h>
#include <pixmill/strel.h>

#include "morphg_internal.h"

namespace {
constexpr char kSrcFile[] = "morphg4";

using pxm::grey::px;
using pxm::grey::setPx;

const uint32_t* origin8(const uint32_t* base, int32_t stride, int32_t border) {
    return pxm::rowAt(base, (size_t)border, (size_t)stride) + border / 4;
}

}  // namespace

namespace pxm::grey {

void valueRange(const uint32_t* origin, int32_t width, int32_t height, size_t stride, uint32_t* lo,
                uint32_t* hi) {
    if (width <= 0 || height <= 0) {
        *lo = *hi = 0;
        return;
    }
    // Whole words hold four pixels each (in any order); the pixels of a last
    // partial word are taken one by one.
    const size_t whole = (size_t)width / 4 * 4;
    uint8_t mn = 255, mx = 0;
    for (int32_t y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint8_t*>(rowAt(origin, (size_t)y, stride));
        uint8_t rmn = 255, rmx = 0;
        for (size_t k = 0; k < whole; ++k) {
            rmn = row[k] < rmn ? row[k] : rmn;
            rmx = row[k] > rmx ? row[k] : rmx;
        }
        for (int32_t x = (int32_t)whole; x < width; ++x) {
            uint8_t v = px(reinterpret_cast<const uint32_t*>(row), x);
            rmn = v < rmn ? v : rmn;
            rmx = v > rmx ? v : rmx;
        }
        mn = rmn < mn ? rmn : mn;
        mx = rmx > mx ? rmx : mx;
    }
    *lo = mn;
    *hi = mx;
}

}  // namespace pxm::grey

namespace {

using V16 = uint8_t __attribute__((vector_size(16)));

// d[k] = max(a[k], b[k]) over n bytes.
void maxBytes(uint8_t* d, const uint8_t* a, const uint8_t* b, size_t n) {
    size_t k = 0;
    for (; k + 16 <= n; k += 16) {
        V16 va, vb;
        std::memcpy(&va, a + k, 16);
        std::memcpy(&vb, b + k, 16);
        V16 m = va > vb ? va : vb;
        std::memcpy(d + k, &m, 16);
    }
    for (; k < n; ++k) d[k] = a[k] > b[k] ? a[k] : b[k];
}

// Running maxima of windows of `length` over a padded sequence: for every
// start s, max(p[s .. s + length - 1]) = max(suffix max of s's block,
// prefix max of the block holding s + length - 1), blocks of `length`.
void windowMaxima(const uint8_t* p, size_t count, size_t length, uint8_t* prefix,
                  uint8_t* suffix) {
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
    for (size_t k = 0; k < words; ++k) {
        uint32_t w = __builtin_bswap32(row[k]);
        std::memcpy(out + 4 * k, &w, 4);
    }
}
void packRow(const uint8_t* in, size_t words, uint32_t* row) {
    for (size_t k = 0; k < words; ++k) {
        uint32_t w;
        std::memcpy(&w, in + 4 * k, 4);
        row[k] = __builtin_bswap32(w);
    }
}

}  // namespace

extern "C" {

PxmError pxmMaxFilterRows(int32_t width, int32_t height, int32_t dstStride, int32_t dstBorder,
                          const uint32_t* src, int32_t srcStride, int32_t srcBorder,
                          int32_t length, int32_t centre, uint32_t* dst) {
    if (length < 1 || width < 0 || height < 0) return PXM_ERR_BAD_ARG;
    if (width == 0 || height == 0) return PXM_OK;
    const uint32_t* so = origin8(src, srcStride, srcBorder);
    uint32_t* dor = const_cast<uint32_t*>(origin8(dst, dstStride, dstBorder));
    uint32_t lo = 0, hi = 0;
    pxm::grey::valueRange(so, width, height, (size_t)srcStride, &lo, &hi);
    // One row padded with lo: p[j] is column j - centre, so the window of
    // output x is p[x .. x + length - 1]. The row is unpacked in whole words
    // where it lies inside p.
    const size_t words = pxm::rowWords(width, 8);
    const size_t before = centre > 0 ? (size_t)centre : 0;
    const size_t count = (size_t)width + (size_t)length - 1;
    const size_t span = before + 4 * words + count;  // room for whole words
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[3 * span + 4 * words]);
    if (!scratch) return PXM_ERR_NO_MEMORY;
    uint8_t* p = scratch.get();
    uint8_t* prefix = p + span;
    uint8_t* suffix = prefix + span;
    uint8_t* out = suffix + span;
    const uint32_t mask = pxm::lastWordMask(width, 8);
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* s = pxm::rowAt(so, (size_t)y, (size_t)srcStride);
        uint32_t* d = pxm::rowAt(dor, (size_t)y, (size_t)dstStride);
        // Column c lies at p[c + centre]; with a negative centre the first
        // columns fall before p and are not needed.
        std::memset(p, (int)lo, span);
        if (centre >= 0) {
            unpackRow(s, words, p + centre);
            std::memset(p + centre + width, (int)lo, 4 * words - (size_t)width);
        } else {
            for (int64_t c = -(int64_t)centre; c < width; ++c)
                p[c + centre] = px(s, (int32_t)c);
        }
        windowMaxima(p, count, (size_t)length, prefix, suffix);
        maxBytes(out, suffix, prefix + length - 1, (size_t)width);
        std::memset(out + width, 0, 4 * words - (size_t)width);
        packRow(out, words, d);
        d[words - 1] &= mask;
    }
    return PXM_OK;
}

PxmError pxmMaxFilterColumns(int32_t width, int32_t height, int32_t dstStride, int32_t dstBorder,
                             const uint32_t* src, int32_t srcStride, int32_t srcBorder,
                             int32_t length, int32_t centre, uint32_t* dst) {
    if (length < 1 || width < 0 || height < 0) return PXM_ERR_BAD_ARG;
    if (width == 0 || height == 0) return PXM_OK;
    const uint32_t* so = origin8(src, srcStride, srcBorder);
    uint32_t* dor = const_cast<uint32_t*>(origin8(dst, dstStride, dstBorder));
    uint32_t lo = 0, hi = 0;
    pxm::grey::valueRange(so, width, height, (size_t)srcStride, &lo, &hi);
    // Rows are combined byte by byte in memory order (every row has the same
    // byte order); padded row j is source row j - centre, lo outside.
    const size_t words = pxm::rowWords(width, 8), bytes = 4 * words, h = (size_t)length;
    const size_t count = (size_t)height + h - 1;
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[(2 * h + 1) * bytes]);
    if (!scratch) return PXM_ERR_NO_MEMORY;
    uint8_t* loRow = scratch.get();
    uint8_t* suffix = loRow + bytes;   // h rows: suffix maxima of the current block
    uint8_t* prefix = suffix + h * bytes;  // h rows: prefix maxima of the next block
    std::memset(loRow, (int)lo, bytes);
    auto row = [&](size_t j) -> const uint8_t* {
        int64_t r = (int64_t)j - centre;
        if (r < 0 || r >= height) return loRow;
        return reinterpret_cast<const uint8_t*>(pxm::rowAt(so, (size_t)r, (size_t)srcStride));
    };
    const uint32_t mask = pxm::lastWordMask(width, 8);
    for (size_t b = 0; b < (size_t)height; b += h) {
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
        for (size_t y = b; y < e && y < (size_t)height; ++y) {
            auto* d = reinterpret_cast<uint8_t*>(pxm::rowAt(dor, y, (size_t)dstStride));
            size_t i = y - b;
            if (i == 0)
                std::memcpy(d, suffix, bytes);
            else
                maxBytes(d, suffix + i * bytes, prefix + (i - 1) * bytes, bytes);
            reinterpret_cast<uint32_t*>(d)[words - 1] &= mask;
        }
    }
    return PXM_OK;
}

}  // extern "C"

namespace {

PxmError checkPlanes(PxmContext* ctx, const pixr* source, const PxmStrel* strel,
                     const pixr* dest) {
    if (!source || !strel || !dest) return PXM_ERR_NULL_POINTER;
    PxmError err = pxmValidateImage(ctx, source, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_8,
                                    PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
    if (err == PXM_OK)
        err = pxmValidateImage(ctx, dest, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_8,
                               PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
    return err;
}

}  // namespace

extern "C" {

PxmError pxmGreyDilateLine(PxmContext* ctx, pixr* source, const PxmStrel* strel, pixr* dest) {
    PxmError err = checkPlanes(ctx, source, strel, dest);
    int32_t kind = 0;
    if (err == PXM_OK) err = pxmClassifyStrel(ctx, strel, &kind);
    if (err == PXM_OK && kind != PXM_STREL_HLINE && kind != PXM_STREL_VLINE) err = PXM_ERR_BAD_ARG;
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    pixr* temp = nullptr;
    pixr* into = dest;
    if (dest == source) {
        err = pxmCreateImageLike(ctx, source, &temp);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
        into = temp;
    }
    const int32_t w = source->width, h = source->height;
    if (kind == PXM_STREL_HLINE)
        err = pxmMaxFilterRows(w, h, (int32_t)into->bytesPerLine, 32, source->data,
                               (int32_t)source->bytesPerLine, 32, strel->width, strel->centreX,
                               into->data);
    else
        err = pxmMaxFilterColumns(w, h, (int32_t)into->bytesPerLine, 32, source->data,
                                  (int32_t)source->bytesPerLine, 32, strel->height,
                                  strel->centreY, into->data);
    if (err == PXM_OK && temp) {
        pixr* back = source;
        err = pxmDuplicateImage(ctx, temp, &back);
    }
    pxmDestroyImage(ctx, &temp);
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
    if (err == PXM_OK) err = pxmGreyDilateLine(ctx, source, hline, temp);
    if (err == PXM_OK) err = pxmGreyDilateLine(ctx, temp, vline, dest);
    pxmDestroyImage(ctx, &temp);
    pxmDestroyStrel(ctx, &hline);
    pxmDestroyStrel(ctx, &vline);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

}  // extern "C"
