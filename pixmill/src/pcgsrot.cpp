// Fixed-point trigonometry, the weight tables and the walking workers of
// grey rotation.
#include <pixmill/gsrot.h>
#include <pixmill/progress.h>
#include <pixmill/props.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gsrot_internal.h"
#include "rotring_internal.h"

namespace {

// Rounded Q15 power step.
inline int64_t mulQ15(int64_t a, int64_t b) {
    // The division truncates toward zero, so a shift is no substitute for negative products:
    // -32768 gives 0 here, while shifting right by 15 would give -1.
    return (a * b + 16384) / 32768;
}

// Approximates -sin(pi x / 2) * 32768 for x in [-32768, 32768].
int32_t sinePoly(int64_t x) {
    int64_t x2 = mulQ15(x, x), x3 = mulQ15(x2, x), x5 = mulQ15(x3, x2), x7 = mulQ15(x5, x2);
    // The ends are not symmetric because of the truncation: x = -32768 yields 32769 and x = 32768
    // yields -32767.
    return (int32_t)((142 * x7 - 2603 * x5 + 21165 * x3 - 51472 * x + 16384) / 32768);
}

// The walk of one turn in the frame of a positive angle.
struct GreyWalk {
    const uint8_t* src;  // image-area origin of walking row 0
    // Negative when the walk runs from the bottom row up.
    ptrdiff_t srcStride;
    int32_t W, H, depth;
    int32_t sr, sc, c;  // 16.16 row slope, column slope, cosine
    const uint16_t* weights;
};

// Shared by both entry points; a null dst means in place. The image sits inside a 32-pixel border
// on each side. Angle units are 1/32768 of a full turn, so the limit of 910 is just under 10
// degrees.
PxmError greyWalk(const uint32_t* src, int32_t fw, int32_t fh, int32_t srcStride, int32_t depth,
                  int32_t units, uint32_t* dst, int32_t dstStride, int32_t xDpi, int32_t yDpi) {
    if (depth != 4 && depth != 8) return PXM_ERR_DEPTH;
    if (units > 910 || units < -910) return PXM_ERR_ANGLE;
    if (!src || fw < 65 || fh < 65) return PXM_ERR_BAD_ARG;
    // A zero resolution matters only when the two differ by more than 1, since only then are they
    // divided below.
    if (std::abs(xDpi - yDpi) > 1 && (xDpi == 0 || yDpi == 0)) return PXM_ERR_BAD_ARG;
    const bool inPlace = dst == nullptr;
    uint16_t* weights = nullptr;
    PxmError err = depth == 8 ? pxmBuildGreyRotateTable8(&weights) : pxmBuildGreyRotateTable4(&weights);
    if (err) return err;
    // Releases the weight table on every later return, including errors and cancellation.
    struct Free {
        uint16_t* p;
        ~Free() { pxm::heapFree(p); }
    } freeWeights{weights};

    GreyWalk w;
    w.W = fw - 64;
    w.H = fh - 64;
    w.depth = depth;
    w.weights = weights;
    const size_t rowBytes = pxm::rowWords(w.W, depth) * 4;
    // Skips 32 border rows and 32 border pixels: 4 * depth bytes is 32 at depth 8 and 16 at depth
    // 4.
    const uint8_t* sOrigin = (const uint8_t*)src + (size_t)32 * srcStride + 4 * (size_t)depth;
    uint8_t* dOrigin = inPlace ? nullptr : (uint8_t*)dst + (size_t)32 * dstStride + 4 * (size_t)depth;
    ptrdiff_t sStride = srcStride, dStride = dstStride;
    // A negative turn is a positive one seen upside down. Source and output both start at their
    // last row with negated strides, so the rest handles positive angles only.
    if (units < 0) {
        units = -units;
        sOrigin += (ptrdiff_t)(w.H - 1) * srcStride;
        sStride = -sStride;
        if (!inPlace) {
            dOrigin += (ptrdiff_t)(w.H - 1) * dstStride;
            dStride = -dStride;
        }
    }
    w.src = sOrigin;
    w.srcStride = sStride;
    int32_t sn = 0, cs = 0;
    if (pxmFixedSin(units, &sn) || pxmFixedCos(units, &cs)) return PXM_ERR_BAD_ARG;
    // Doubling turns the Q15 sine into 16.16.
    const int64_t s = 2 * (int64_t)sn;
    w.c = 2 * cs;
    // Unequal resolutions stretch the slopes in opposite ways: xDpi 200 with yDpi 100 doubles sr
    // and halves sc.
    if (std::abs(xDpi - yDpi) > 1) {
        w.sr = (int32_t)(s * xDpi / yDpi);
        w.sc = (int32_t)(s * yDpi / xDpi);
    } else {
        w.sr = w.sc = (int32_t)s;
    }
    // Output row y starts at (x0 + 1, y0 + 1) + y (sr, c): the turn about
    // the centre, each row sampled mostly from the pixels right of and below
    // its position.
    if (w.sr > 65536 || w.c > 2 * 65536) return PXM_ERR_STEP_RANGE;
    // For a 200 x 200 area at angle 0, w.c is 65538, x0 and y0 round to 0, and X0 and Y0 are
    // 61440.
    const int64_t hw = w.W >> 1, hh = w.H >> 1;
    const int64_t x0 = (hw * (65536 - w.c) - (int64_t)w.sr * hh + 32768) >> 16;
    const int64_t y0 = ((int64_t)w.sc * hw + hh * (65536 - w.c) + 32768) >> 16;
    // Positions stand for the middle of their eighth (the weights are taken
    // there), so that the cosine's slight excess does not tip a row that
    // starts on a pixel into the next eighth.
    const int64_t X0 = ((x0 + 1) << 16) - 4096, Y0 = ((y0 + 1) << 16) - 4096;

    // Depth 8: the weights split into byte tables per phase pair, indexed by
    // the whole pixel.
    pxm::HeapArray<uint8_t> split(depth == 8 ? pxm::kGreySplitBytes : 0);
    // Depth 4 asks for 0 bytes, so this test relies on an empty HeapArray counting as allocated;
    // minRead does the same when copying.
    if (!split) return PXM_ERR_NO_MEMORY;
    if (depth == 8) pxm::buildGreySplit8(weights, split.data());
    auto kernel = [&](const uint8_t* s, ptrdiff_t st, uint32_t* o, int32_t wd, int32_t c,
                      int32_t sc, int64_t X, int64_t Y, const uint16_t* wt, int32_t ht) {
        if (depth == 8)
            pxm::greyRowSplit8(s, st, o, wd, c, sc, X, Y, wt, split.data(), ht, 0, wd);
        else
            pxmRotateGreyRow4(s, st, o, wd, c, sc, X, Y, wt, ht);
    };
    pxm::RowRing ring;
    pxm::HeapArray<int32_t> minRead(inPlace ? (size_t)w.H : 0);
    if (!minRead) return PXM_ERR_NO_MEMORY;
    if (inPlace) {
        // Rows an output row reads: from its start row less the rows the
        // walk climbs along it.
        const int64_t climb = (((int64_t)w.sc * w.W + 32768) >> 16) + 2;
        // At angle 0 a 200 x 200 area has climb 2 and minRead[0] = -2, so early entries can be
        // negative.
        for (int32_t y = 0; y < w.H; ++y)
            minRead[y] = (int32_t)(((Y0 + (int64_t)y * w.c) >> 16) - climb);
        if (!ring.init(minRead, rowBytes)) return PXM_ERR_NO_MEMORY;
    }
    for (int32_t y = 0; y < w.H; ++y) {
        uint32_t* out = inPlace ? ring.slot(y) : (uint32_t*)(dOrigin + y * dStride);
        kernel(w.src, w.srcStride, out, w.W, w.c, w.sc, X0 + (int64_t)y * w.sr,
               Y0 + (int64_t)y * w.c, weights, w.H);
        out[rowBytes / 4 - 1] &= pxm::lastWordMask(w.W, depth);
        // Uses the source's own origin and stride, so finished rows return in walking order, also
        // when the walk is upside down.
        if (inPlace) ring.flush(minRead, y, (uint8_t*)sOrigin, sStride, rowBytes);
        // Asked after every 256 rows but not after the last; a nonzero answer stops the work with
        // the output incomplete.
        if ((y & 255) == 255 && y + 1 < w.H && ZiReportProgress()) return PXM_ERR_CANCELLED;
    }
    return PXM_OK;
}

}  // namespace

namespace pxm {

void buildGreySplit8(const uint16_t* weights, uint8_t* split) {
    for (int32_t kj = 0; kj < 64; ++kj)
        for (int32_t p = 0; p < 256; ++p) {
            // The lowest pixel bit is dropped, as the table has 128 levels. kj = 10 and p = 200
            // read entry 1380, whose low byte goes to split[2760] and high byte to split[19144].
            const uint16_t e = weights[((kj >> 3) << 10) | ((kj & 7) << 7) | (p >> 1)];
            split[(size_t)kj * 256 + p] = (uint8_t)(e & 255);
            split[64 * 256 + (size_t)kj * 256 + p] = (uint8_t)(e >> 8);
        }
}

}  // namespace pxm

extern "C" {

PxmError pxmFixedSin(int32_t angle, int32_t* result) {
    if (!result || angle > 32768 || angle < -32768) return PXM_ERR_BAD_ARG;
    int64_t m = std::abs(angle);
    // Folds the last quarter turn back so that x stays within the range sinePoly accepts; 24577
    // becomes -8191 and x = 32764.
    if (m >= 24577) m -= 32768;
    int64_t x = 4 * std::abs(m - 8192) - 32768;
    int32_t v = sinePoly(x);
    *result = angle < 0 ? -v : v;
    return PXM_OK;
}

PxmError pxmFixedCos(int32_t angle, int32_t* result) {
    if (!result || angle > 32768 || angle < -32768) return PXM_ERR_BAD_ARG;
    // Folds the angle to -8192 ... 8192, even in its sign. Angle 0 gives -8192 and a result of
    // 32769, a quarter turn gives 0.
    int64_t c = 8192 - std::abs(16384 - std::abs((int64_t)angle));
    *result = sinePoly(4 * c);
    return PXM_OK;
}

PxmError pxmFixedAtan2(int32_t x, int32_t y, int32_t* result) {
    if (!result) return PXM_ERR_BAD_ARG;
    // Valid results lie within -16384 ... 16384, half a turn either way, so 32769 cannot be
    // mistaken for an angle.
    if (x >= 32768 || x <= -32768 || y >= 32768 || y <= -32768) {
        *result = 32769;
        return PXM_ERR_BAD_ARG;
    }
    if (x == 0 && y == 0) {
        *result = 0;
        return PXM_OK;
    }
    const int quadrant = x >= 0 ? (y >= 0 ? 1 : 4) : (y >= 0 ? 2 : 3);
    const int64_t X = std::abs(x), Y = std::abs(y);
    const bool yLarger = Y > X;
    // Dividing by the larger side keeps t at 32768 or less, and the zero case has already
    // returned.
    const int64_t t = yLarger ? (X * 32768) / Y : (Y * 32768) / X;
    int64_t A;
    // Small ratios use the odd arctangent series (1/3, 1/5, 1/7 in Q15); larger ones a polynomial
    // about 25601, where that series converges slowly. Both leave radians scaled by 2^30 in A.
    if (t < 16696) {
        int64_t t2 = mulQ15(t, t), t3 = mulQ15(t2, t), t5 = mulQ15(t3, t2), t7 = mulQ15(t5, t2);
        A = t * 32768 - 10923 * t3 + 6554 * t5 - 4681 * t7;
    } else {
        int64_t d = t - 25601;
        int64_t d2 = mulQ15(d, d), d3 = mulQ15(d2, d), d4 = mulQ15(d2, d2);
        A = 1483 * d4 + 2174 * d3 - 9872 * d2 + 20348 * d + 712114176;
    }
    const int64_t u = (((A + 8192) / 16384) * 20861 + 131072) / 262144;
    int64_t r = 0;
    // Mirrors the first-octant angle u into place: x = -5, y = 5 has u = 4096 and gives 16384 -
    // 4096 = 12288, which is 135 degrees.
    switch (quadrant) {
        case 1: r = yLarger ? 8192 - u : u; break;
        case 2: r = yLarger ? u + 8192 : 16384 - u; break;
        case 3: r = yLarger ? -8192 - u : u - 16384; break;
        default: r = yLarger ? u - 8192 : -u; break;
    }
    *result = (int32_t)r;
    return PXM_OK;
}

PxmError pxmBuildGreyRotateTable4(uint16_t** table) {
    if (!table) return PXM_ERR_NULL_POINTER;
    uint16_t* t = *table;
    // Allocates only when the caller passes no table, and the caller then owns it; a table passed
    // in must hold 1024 entries.
    if (!t) t = static_cast<uint16_t*>(pxm::heapCalloc(1024, sizeof(uint16_t)));
    if (!t) return PXM_ERR_NO_MEMORY;
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b)
            for (int p = 0; p < 16; ++p) {
                int lo = (15 - 2 * b) * p * (2 * a + 1) / 16;
                // The factors are eighths taken at their middle. For a = b = 0 and p = 15, lo is
                // 14 and hi is 210, the largest value, so both fit a byte.
                int hi = (15 - 2 * b) * p * (15 - 2 * a) / 16;
                t[(a << 7) | (b << 4) | p] = (uint16_t)(lo | (hi << 8));
            }
    *table = t;
    return PXM_OK;
}

PxmError pxmBuildGreyRotateTable8(uint16_t** table) {
    if (!table) return PXM_ERR_NULL_POINTER;
    uint16_t* t = *table;
    if (!t) t = static_cast<uint16_t*>(pxm::heapCalloc(8192, sizeof(uint16_t)));
    if (!t) return PXM_ERR_NO_MEMORY;
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b)
            for (int q = 0; q < 128; ++q) {
                // The two divisions truncate in turn, so merging them would change entries. At q =
                // 127 and a = b = 0, u is 238, lo 14 and hi 223.
                int u = (15 - 2 * b) * 2 * q / 16;
                int lo = (2 * a + 1) * u / 16, hi = (15 - 2 * a) * u / 16;
                t[(a << 10) | (b << 7) | q] = (uint16_t)(lo | (hi << 8));
            }
    *table = t;
    return PXM_OK;
}

PxmError pxmRotateGreyBufferCopy(const uint32_t* src, int32_t fullWidth, int32_t fullHeight,
                                 int32_t srcStride, int32_t depth, int32_t units, uint32_t* dst,
                                 int32_t dstStride, int32_t xDpi, int32_t yDpi) {
    // Refused here because greyWalk would take a null dst as a request to overwrite the source.
    if (!dst) return PXM_ERR_BAD_ARG;
    return greyWalk(src, fullWidth, fullHeight, srcStride, depth, units, dst, dstStride, xDpi, yDpi);
}

PxmError pxmRotateGreyBufferInPlace(uint32_t* buffer, int32_t fullWidth, int32_t fullHeight,
                                    int32_t stride, int32_t depth, int32_t units, int32_t xDpi,
                                    int32_t yDpi) {
    return greyWalk(buffer, fullWidth, fullHeight, stride, depth, units, nullptr, 0, xDpi, yDpi);
}

}  // extern "C"
