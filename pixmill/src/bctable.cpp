// The brightness/contrast tone table drawn with the spline through five
// knots.
#include <pixmill/bctable.h>

#include <algorithm>
#include <cmath>

#include "pxm_internal.h"
#include "spline_internal.h"

namespace {
constexpr char kSrcFile[] = "bctable";

constexpr int32_t kMaxLevels = 256;  // the working curves' size
constexpr int32_t kKnots = 5;        // held at indices 1 .. 5

using Real = long double;

// The curve S of the contrast value over n levels, clamped to 0 .. n - 1
// (inverted for a negative contrast). 2 when the knots do not increase.
PxmError contrastCurve(PxmContext* ctx, Real b, int32_t n, Real* S) {
    const int32_t h = n / 2;
    const Real k = 10 * b * b + 2;
    const Real X[kKnots + 1] = {0, 0, (Real)(h - 1), (Real)h, (Real)(h + 1), (Real)(n - 1)};
    const Real Y[kKnots + 1] = {0, 0, h - k / 2, (Real)h, h + k / 2, (Real)(n - 1)};
    Real m[kKnots + 1] = {};
    PxmError err = pxm::splineSlopes(ctx, X, Y, 1, kKnots, m);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    for (int32_t i = 0; i < n; ++i) {
        Real v = 0;
        pxm::splineValue(X, Y, m, 1, kKnots, (Real)i, &v);
        if (b < 0 && i < h) v = std::min(v, (Real)h);
        if (b < 0 && i > h) v = std::max(v, (Real)h);
        S[i] = std::clamp(v, (Real)0, (Real)(n - 1));
    }
    if (b < 0) {
        // The inverse: T(floor(S(i))) = i, later i winning; gaps take the
        // entry before (0 at the start).
        int32_t T[kMaxLevels];
        std::fill(T, T + n, -1);
        for (int32_t i = 0; i < n; ++i) T[(int32_t)std::floor(S[i])] = i;
        for (int32_t i = 0; i < n; ++i)
            if (T[i] < 0) T[i] = i ? T[i - 1] : 0;
        for (int32_t i = 0; i < n; ++i) S[i] = T[i];
    }
    return PXM_OK;
}

}  // namespace

extern "C" {

PxmError pxmMakeBrightnessContrastTable(PxmContext* ctx, double a, double b, int32_t n,
                                        int32_t nOut, int32_t reverse, uint8_t** table) {
    if (!table) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (!std::isfinite(a) || !std::isfinite(b) || n < 2 || n > kMaxLevels || nOut < 1 ||
        nOut > kMaxLevels)
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (!*table) {
        *table = static_cast<uint8_t*>(pxm::callocIn(ctx, PXM_SET_RECORDS, (size_t)n, 4));
        if (!*table) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    }
    Real S[kMaxLevels];
    PxmError err = contrastCurve(ctx, b, n, S);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    const Real top = n - 1;
    for (int32_t i = 0; i < n; ++i) {
        // The brightness gamma picks the curve's level; a factor of 0 or
        // below takes the limit of a small one.
        int32_t j = i == n - 1 ? n - 1 : 0;
        if (a > 0) j = (int32_t)std::floor(std::pow((Real)i / top, 1 / (Real)a) * top);
        j = std::clamp(j, 0, n - 1);
        const Real v = std::clamp(S[j], (Real)0, top);
        const int32_t e = std::min((int32_t)std::floor(v * nOut / n + 0.5L), 255);
        (*table)[reverse ? n - 1 - i : i] = (uint8_t)e;
    }
    return PXM_OK;
}

PxmError pxmFreeBrightnessContrastTable(PxmContext* ctx, uint8_t** table) {
    return pxm::releaseRecord(ctx, table, kSrcFile, __LINE__);
}

}  // extern "C"
