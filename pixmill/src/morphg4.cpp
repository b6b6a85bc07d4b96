// Grey dilation by lines and rectangles: a pass of maxima along each row and
// a pass of maxima of whole rows, fused so that every source row is read
// once and every output row written once, a vector of pixels at a time (the
// kernels are in morphg_rows.inc, built for the baseline and for AVX2).
// The cost per pixel stays bounded whatever the length.
#include <pixmill/morphg.h>
#include <pixmill/props.h>
#include <pixmill/strel.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "kernel_internal.h"
#include "morphg_internal.h"

namespace {
constexpr char kSrcFile[] = "morphg4";

using pxm::grey::Out8;
using pxm::grey::Plane8;

}  // namespace

// The kernels at the baseline width.
namespace pxm::grey::base {
using Vec = pxm::V16;
constexpr size_t kVec = 16;
inline Vec swapWords(Vec v) {
    return pxm::swapWordBytes(v);
}
#include "morphg_rows.inc"
}  // namespace pxm::grey::base

// The same with AVX2, chosen at run time.
#if defined(__x86_64__)
#define QV_GREY_WIDE 1
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace pxm::grey::wide {
using Vec = uint8_t __attribute__((vector_size(32)));
constexpr size_t kVec = 32;
inline Vec swapWords(Vec v) {
#if defined(__clang__)
    return __builtin_shufflevector(v, v, 3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 19,
                                   18, 17, 16, 23, 22, 21, 20, 27, 26, 25, 24, 31, 30, 29, 28);
#else
    const Vec order = {3,  2,  1,  0,  7,  6,  5,  4,  11, 10, 9,  8,  15, 14, 13, 12,
                       19, 18, 17, 16, 23, 22, 21, 20, 27, 26, 25, 24, 31, 30, 29, 28};
    return __builtin_shuffle(v, order);
#endif
}
#include "morphg_rows.inc"
}  // namespace pxm::grey::wide
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

namespace {

// Whether the wide kernels run here.
bool useWide() {
#if defined(QV_GREY_WIDE)
    static const bool avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return avx2 && pxm::kernelSimd;
#else
    return false;
#endif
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
#if defined(QV_GREY_WIDE)
    if (useWide())
        wide::byteRange(src, whole, &mn, &mx);
    else
#endif
        base::byteRange(src, whole, &mn, &mx);
    for (int32_t y = 0; y < src.height; ++y) {
        const uint32_t* w = rowAt(src.origin, (size_t)y, src.stride);
        for (int32_t x = (int32_t)whole; x < src.width; ++x) {
            uint8_t v = pixel8(w, x);
            mn = v < mn ? v : mn;
            mx = v > mx ? v : mx;
        }
    }
    *lo = mn;
    *hi = mx;
}

PxmError maxRect(PxmContext* scratchCtx, const Plane8& src, int32_t rowLength, int32_t rowCentre,
                 int32_t columnLength, int32_t columnCentre, uint32_t outside, const Out8& dst,
                 bool bordered) {
    if (rowLength < 1 || columnLength < 1) return PXM_ERR_BAD_ARG;
    const Written part = written(src, dst);
    if (part.width <= 0 || part.height <= 0) return PXM_OK;
#if defined(QV_GREY_WIDE)
    if (useWide())
        return wide::maxRectPart(scratchCtx, src, rowLength, rowCentre, columnLength, columnCentre,
                                 outside, bordered, dst, part.width, part.height, part.keepRest);
#endif
    return base::maxRectPart(scratchCtx, src, rowLength, rowCentre, columnLength, columnCentre,
                             outside, bordered, dst, part.width, part.height, part.keepRest);
}

PxmError maxRows(PxmContext* scratchCtx, const Plane8& src, int32_t length, int32_t centre,
                 int32_t rowOffset, uint32_t outside, const Out8& dst) {
    return maxRect(scratchCtx, src, length, centre, 1, -rowOffset, outside, dst);
}

PxmError maxColumns(PxmContext* scratchCtx, const Plane8& src, int32_t length, int32_t centre,
                    int32_t columnOffset, uint32_t outside, const Out8& dst) {
    return maxRect(scratchCtx, src, 1, -columnOffset, length, centre, outside, dst);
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

// The element's grid as a rectangle (a line is one of width or height 1)
// over the source into out.
PxmError rectFilter(PxmContext* ctx, const Plane8& src, const PxmStrel* strel, const Out8& out) {
    // Pixels outside the image count as the source's smallest value. When
    // the centre lies on the element, every window of both passes holds a
    // pixel of the image, which is at least that value: 0 then gives the
    // same maxima without a pass over the source.
    uint32_t lo = 0, hi = 0;
    if (strel->centreX < 0 || strel->centreX >= strel->width || strel->centreY < 0 ||
        strel->centreY >= strel->height)
        pxm::grey::valueRange(src, &lo, &hi);
    return pxm::grey::maxRect(ctx, src, strel->width, strel->centreX, strel->height, strel->centreY,
                              lo, out, true);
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
    err = intoDest(ctx, source, dest,
                   [&](const Out8& out) { return rectFilter(ctx, src, strel, out); });
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

PxmError pxmGreyDilateRect(PxmContext* ctx, pixr* source, const PxmStrel* strel, pixr* dest) {
    PxmError err = checkPlanes(ctx, source, strel, dest);
    int32_t kind = 0;
    if (err == PXM_OK) err = pxmClassifyStrel(ctx, strel, &kind);
    if (err == PXM_OK && kind != PXM_STREL_RECT) err = PXM_ERR_BAD_ARG;
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    // Both passes count pixels outside the image as the source's smallest
    // value: a window of the column pass that lies wholly outside must not
    // take the smallest value of the row pass's results.
    const Plane8 src = pxm::grey::planeOf(source);
    err = intoDest(ctx, source, dest,
                   [&](const Out8& out) { return rectFilter(ctx, src, strel, out); });
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

}  // extern "C"
