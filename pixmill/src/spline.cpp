// Local-slope cubic spline: knot slopes from quadratic fits corrected by
// least squares, Hermite segments and their evaluation.
#include <pixmill/bctable.h>

#include <initializer_list>

#include "pxm_internal.h"
#include "spline_internal.h"

namespace {
// Fits a smooth curve through knots using only nearby points: each knot gets a slope, and each
// interval becomes the cubic fixed by its two end values and slopes. splineSlopes has to run
// before splineValue or segment, which read the slopes by knot index. The extern "C" functions
// wrap the templates for double, adding null checks and error reports.
constexpr char kSrcFile[] = "spline";

// The cubic of interval k: p(t) = d + c t + b t^2 + a t^3.
template <typename T>
void segment(const T* X, const T* Y, const T* m, int32_t k, T* d, T* c, T* b, T* a) {
    // The cubic meets both end values and slopes: a unit step over h = 1 with flat ends gives 3t^2
    // - 2t^3. The divisions need h to be non-zero.
    const T h = X[k + 1] - X[k], dy = Y[k + 1] - Y[k];
    *d = Y[k];
    *c = m[k];
    *b = (3 * dy - (2 * m[k] + m[k + 1]) * h) / (h * h);
    *a = ((m[k] + m[k + 1]) * h - 2 * dy) / (h * h * h);
}

// At least four knots from a non-negative index, strictly increasing.
template <typename T>
bool knotsValid(const T* X, int32_t first, int32_t last) {
    // The 64-bit sum keeps first + 3 from overflowing.
    if (first < 0 || (int64_t)last < (int64_t)first + 3) return false;
    for (int32_t i = first; i < last; ++i)
        if (!(X[i + 1] > X[i])) return false;
    return true;
}

}  // namespace

namespace pxm {

template <typename T>
PxmError splineSlopes(PxmContext* ctx, const T* X, const T* Y, int32_t first, int32_t last, T* m) {
    if (!knotsValid(X, first, last)) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    for (int32_t j = first; j <= last; ++j) {
        // An end knot has a neighbour on one side only, so its second point lies three knots away,
        // leaving the knot two away for the correction below.
        const int32_t p = j == first ? j + 3 : j - 1;
        const int32_t q = j == last ? j - 3 : j + 1;
        // s and c describe the parabola through j, p and q. For y = x^2 at knots 0, 1, 2 and j = 1
        // they are 2 and 1.
        const T dp = X[p] - X[j], dq = X[q] - X[j];
        const T a1 = (Y[p] - Y[j]) * dq, a2 = (Y[q] - Y[j]) * dp;
        const T den = (X[p] - X[q]) * dp * dq;
        const T s = (dp * a2 - dq * a1) / den, c = (a1 - a2) / den;
        // Fits a multiple of the cubic that vanishes at j, p and q to the residuals two knots
        // away, weighted by 1/w^2. For y = x^3 at knots 0 to 3 and j = 1, s is 4 and the multiple
        // 6 / 6 = 1, so m is 4 - 1 = 3, the exact derivative.
        T w1 = 0, w2 = 0;
        for (int32_t e : {j - 2, j + 2}) {
            // With at least four knots one side always remains, so w1 has a term.
            if ((e < j && j <= first + 1) || (e > j && j >= last - 1)) continue;
            const T e1 = X[e] - X[j];
            const T big = e1 * (X[e] - X[p]) * (X[e] - X[q]);
            const T r = Y[e] - (Y[j] + s * e1 + c * e1 * e1);
            const T w = e < j ? X[j - 2] - X[j - 1] : X[j + 2] - X[j + 1];
            w2 += r * big / (w * w);
            w1 += big * big / (w * w);
        }
        m[j] = s + dp * dq * w2 / w1;
    }
    return PXM_OK;
}

template <typename T>
PxmError splineValue(const T* X, const T* Y, const T* m, int32_t first, int32_t last, T x, T* y) {
    int64_t j = (int64_t)last + 1;
    for (int32_t i = first; i <= last; ++i)
        if (X[i] >= x) {
            j = (int64_t)i - 1;
            break;
        }
    // With first = 0 this catches x at or below X[0]. With a larger first the first interval is
    // extended instead, as the last one is for x beyond the last knot.
    if (j < 0) {
        *y = 0;
        return PXM_ERR_RECT_OUTSIDE;
    }
    int64_t k = j < first ? first : j;
    if (k > last) k = (int64_t)last - 1;
    T d, c, b, a;
    segment(X, Y, m, (int32_t)k, &d, &c, &b, &a);
    const T t = x - X[k];
    *y = d + t * (c + t * (b + t * a));
    return PXM_OK;
}

template PxmError splineSlopes(PxmContext*, const long double*, const long double*, int32_t,
                               int32_t, long double*);
template PxmError splineValue(const long double*, const long double*, const long double*, int32_t,
                              int32_t, long double, long double*);

}  // namespace pxm

extern "C" {

PxmError pxmSplineSetup(PxmContext* ctx, const double* X, const double* Y, int32_t first,
                        int32_t last, double** slopes) {
    if (!X || !Y || !slopes) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (!knotsValid(X, first, last)) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    // A non-null *slopes is reused and must hold last + 1 doubles, since slopes are indexed by
    // knot number.
    double* m = *slopes;
    if (!m)
        m = static_cast<double*>(
            pxm::allocIn(ctx, PXM_SET_RECORDS, ((size_t)last + 1) * sizeof(double)));
    if (!m) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    // The knots have already passed the one check that can fail in this call.
    pxm::splineSlopes(ctx, X, Y, first, last, m);
    *slopes = m;
    return PXM_OK;
}

PxmError pxmFreeSplineSlopes(PxmContext* ctx, double** slopes) {
    return pxm::releaseRecord(ctx, slopes, kSrcFile, __LINE__);
}

PxmError pxmSplineSegment(PxmContext* ctx, const double* X, const double* Y, const double* slopes,
                          int32_t k, double* d, double* c, double* b, double* a) {
    if (!X || !Y || !slopes || !d || !c || !b || !a) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    segment(X, Y, slopes, k, d, c, b, a);
    return PXM_OK;
}

PxmError pxmSplineEval(PxmContext* ctx, const double* X, const double* Y, const double* slopes,
                       int32_t first, int32_t last, double x, double* y) {
    if (!X || !Y || !slopes || !y) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err = pxm::splineValue(X, Y, slopes, first, last, x, y);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

}  // extern "C"
