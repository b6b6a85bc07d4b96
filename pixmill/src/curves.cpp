// Least-squares quadratic curve filter and gap filling.
#include <pixmill/hist.h>

#include <cmath>
#include <cstring>

#include "pxm_internal.h"

namespace {
constexpr char kSrcFile[] = "curves";

constexpr int kHalfWidths[3] = {2, 6, 16};
constexpr int kMaxSpan = 2 * 16 + 1;

// Weights of the least-squares polynomial fit (degree 2, or less when the
// window is too short) over n samples, evaluated at sample e: order 0 the
// value, 1 the slope, 2 the quadratic coefficient.
void fitWeights(int n, int e, int order, float* w) {
    const int degree = n - 1 < 2 ? n - 1 : 2;
    double moment[5] = {};
    for (int j = 0; j < n; ++j) {
        double x = j - e, p = 1;
        for (double& m : moment) {
            m += p;
            p *= x;
        }
    }
    // Inverse of the (degree + 1)^2 moment matrix by Gauss-Jordan.
    const int size = degree + 1;
    double a[3][6] = {};
    for (int r = 0; r < size; ++r) {
        for (int c = 0; c < size; ++c) a[r][c] = moment[r + c];
        a[r][size + r] = 1;
    }
    for (int c = 0; c < size; ++c) {
        int pivot = c;
        for (int r = c + 1; r < size; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        for (int k = 0; k < 2 * size; ++k) std::swap(a[c][k], a[pivot][k]);
        const double d = a[c][c];
        for (int k = 0; k < 2 * size; ++k) a[c][k] /= d;
        for (int r = 0; r < size; ++r) {
            if (r == c) continue;
            const double f = a[r][c];
            for (int k = 0; k < 2 * size; ++k) a[r][k] -= f * a[c][k];
        }
    }
    for (int j = 0; j < n; ++j) {
        double x = j - e, p = 1, v = 0;
        if (order <= degree)
            for (int k = 0; k < size; ++k, p *= x) v += a[order][size + k] * p;
        w[j] = (float)v;
    }
}

// Coefficient rows of one width class: row 0 the centred window; row r
// (1..m) the m + r samples from the start evaluated at sample r - 1; row
// m + k (1..m) the m + k samples up to the end evaluated at sample m.
struct ClassTable {
    float row[3][kMaxSpan][kMaxSpan] = {};
    int length[kMaxSpan] = {};
};

struct Tables {
    ClassTable cls[3];
    Tables() {
        for (int c = 0; c < 3; ++c) {
            const int m = kHalfWidths[c];
            for (int r = 0; r <= 2 * m; ++r) {
                const int n = r == 0 ? 2 * m + 1 : r <= m ? m + r : r;
                const int e = r == 0 ? m : r <= m ? r - 1 : m;
                cls[c].length[r] = n;
                for (int o = 0; o < 3; ++o) fitWeights(n, e, o, cls[c].row[o][r]);
            }
        }
        // The centred value of the narrowest class is the sample itself.
        float* centre = cls[0].row[0][0];
        std::memset(centre, 0, sizeof(float) * kMaxSpan);
        centre[2] = 1.0f;
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

int32_t truncateToInt(long double sum) {
    const float f = (float)sum;
    if (f >= 2147483648.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return (int32_t)f;
}

}  // namespace

extern "C" {

PxmError pxmFreeCurve(PxmContext* ctx, int32_t** curve) {
    return pxm::releaseRecord(ctx, curve, kSrcFile, __LINE__);
}

PxmError pxmFilterCurve(PxmContext* ctx, const int32_t* curve, int32_t n, int32_t order,
                        int32_t widthClass, int32_t** result) {
    if (order < 0 || order > 2 || widthClass < 0 || widthClass > 2 || !curve)
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (!result) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    const int m = kHalfWidths[widthClass];
    if (!*result && n > 0) {
        *result = pxm::newRecord<int32_t>(ctx, (size_t)n);
        if (!*result) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    }
    if (n < m) return PXM_FAIL(ctx, PXM_ERR_CURVE);
    auto* x = static_cast<float*>(pxm::allocIn(ctx, PXM_SET_RECORDS, sizeof(float) * (size_t)n));
    if (!x) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    for (int32_t i = 0; i < n; ++i) x[i] = (float)curve[i];

    const ClassTable& table = tables().cls[widthClass];
    float own[kMaxSpan];
    int32_t* out = *result;
    for (int32_t i = 0; i < n; ++i) {
        int32_t start, row;
        if (i < m + 1) {
            start = 0;
            row = i < m ? i + 1 : m + 1;
        } else if (n - i > m) {
            start = i - m;
            row = 0;
        } else {
            start = i - m;
            row = m + (n - i);
        }
        int32_t count = table.length[row];
        const float* w = table.row[order][row];
        if (start + count > n) {
            // A curve shorter than the window: fit what there is.
            count = n - start;
            fitWeights(count, i - start, order, own);
            w = own;
        }
        long double sum = 0;
        for (int32_t j = 0; j < count; ++j) sum += (long double)x[start + j] * w[j];
        out[i] = truncateToInt(sum);
    }
    pxm::freeRecord(ctx, x);
    return PXM_OK;
}

PxmError pxmFillCurveGaps(PxmContext* ctx, int32_t* curve, int32_t n) {
    (void)ctx;
    if (!curve) return PXM_OK;
    int32_t a = 0;
    while (a < n && curve[a] == 0) ++a;
    for (int32_t p = a + 1; p < n;) {
        if (curve[p] != 0) {
            a = p++;
            continue;
        }
        int32_t b = p;
        while (b < n && curve[b] == 0) ++b;
        if (b == n) break;
        const int64_t k = b - p, va = curve[a], vb = curve[b];
        for (int64_t i = 0; i < k; ++i) curve[p + i] = (int32_t)((i * vb + (k - i) * va) / k);
        // The scan goes on over the filled entries; the first repeats va.
    }
    return PXM_OK;
}

}  // extern "C"
