// Tone curves on the standard heap.
#include <pixmill/tonecurve.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "pxm_internal.h"

namespace {

// Builds, combines and resamples curves of 32-bit integers, held in one heap block as a count
// followed by that many entries. Calls that fill a curve given by the caller keep its count, while
// pxmCurveFromPoints and pxmCurveRemapHistogram allocate a new one and store it in *out on success
// alone. Fractional results and wide sums that may not fit 32 bits go through truncSat and
// clampSum, which saturate. Entries used as subscripts are checked by indexesInRange first.
constexpr int32_t kSmoothEntries = 256;
constexpr int32_t kHistogramBins = 256;

const int32_t* dataOf(const PxmCurve* c) {
    return reinterpret_cast<const int32_t*>(c) + 1;
}
int32_t* dataOf(PxmCurve* c) {
    return reinterpret_cast<int32_t*>(c) + 1;
}

// Truncation toward zero, saturating at the 32-bit range; NaN gives 0.
int32_t truncSat(long double v) {
    // NaN fails both range tests below, and casting it to an integer is undefined, so it has to
    // leave here.
    if (!(v == v)) return 0;
    if (v >= (long double)std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v <= (long double)std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return (int32_t)v;
}

int32_t clampSum(int64_t v) {
    return (int32_t)std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                        std::numeric_limits<int32_t>::max());
}

bool indexesInRange(const PxmCurve* c, int32_t n) {
    const int32_t* e = dataOf(c);
    for (int32_t i = 0; i < c->count; ++i)
        if (e[i] < 0 || e[i] >= n) return false;
    return true;
}

// Writes out[i] = value(i) for every i of out's count through a temporary
// copy, so that out may be one of the inputs.
template <typename Value>
PxmError writeThroughCopy(PxmCurve* out, Value value) {
    const int32_t n = out->count;
    // Scratch holds no block for zero bytes, so an empty curve would look like a failed allocation
    // below.
    if (n == 0) return PXM_OK;
    pxm::Scratch copy(nullptr, (size_t)n, sizeof(int32_t));
    if (!copy) return PXM_ERR_NO_MEMORY;
    int32_t* t = copy.as<int32_t>();
    for (int32_t i = 0; i < n; ++i) t[i] = value(i);
    // Storing waits until all values are known: reversing in place reads entry n - 1 - i, which a
    // direct write could already have replaced.
    std::memcpy(dataOf(out), t, (size_t)n * sizeof(int32_t));
    return PXM_OK;
}

}  // namespace

extern "C" {

PxmCurve* pxmCurveCreate(int32_t n) {
    if (n < 0) return nullptr;
    // The sum is taken in size_t, so the largest count does not overflow; the extra word holds the
    // count.
    auto* c = static_cast<PxmCurve*>(pxm::heapCalloc((size_t)n + 1, sizeof(int32_t)));
    if (c) c->count = n;
    return c;
}

PxmError pxmCurveFree(PxmCurve* curve) {
    pxm::heapFree(curve);
    return PXM_OK;
}

int32_t* pxmCurveData(PxmCurve* curve) {
    return curve ? dataOf(curve) : nullptr;
}

// Joins the points by straight lines; xs may not decrease, and entries before xs[0] take ys[0].
// Points (0, 0) and (4, 10) have slope 2.5 and give 0, 3, 5, 8, 10, as 0.5 is added before
// truncation.
PxmError pxmCurveFromPoints(int32_t count, const int32_t* xs, const int32_t* ys, PxmCurve** out) {
    if (!xs || !ys || !out || count < 1) return PXM_ERR_BAD_ARG;
    for (int32_t i = 0; i < count; ++i)
        if (xs[i] < 0 || (i && xs[i] < xs[i - 1])) return PXM_ERR_BAD_ARG;
    // The entry count is the last x plus one, which would overflow here.
    if (xs[count - 1] == std::numeric_limits<int32_t>::max()) return PXM_ERR_NO_MEMORY;
    PxmCurve* c = pxmCurveCreate(xs[count - 1] + 1);
    if (!c) return PXM_ERR_NO_MEMORY;
    int32_t* e = dataOf(c);
    for (int32_t x = 0; x < xs[0]; ++x) e[x] = ys[0];
    int32_t a = 0;
    for (;;) {
        // Of points sharing an x the first one counts, and b skips to the next larger x. A
        // repeated last x is refused: xs 0, 2, 2, 5 work, 0, 5, 5 do not.
        int32_t b = a + 1;
        while (b < count && xs[b] == xs[a]) ++b;
        if (b == count) {
            if (b - 1 > a) {
                pxmCurveFree(c);
                return PXM_ERR_NOT_PRESENT;
            }
            e[xs[a]] = ys[a];
            break;
        }
        e[xs[a]] = ys[a];
        const int64_t span = (int64_t)xs[b] - xs[a];
        if (span > 1) {
            const long double slope = ((long double)ys[b] - ys[a]) / (long double)span;
            long double v = ys[a];
            for (int32_t x = xs[a] + 1; x < xs[b]; ++x) {
                v += slope;
                e[x] = truncSat(v + 0.5L);
            }
        }
        a = b;
    }
    *out = c;
    return PXM_OK;
}

PxmError pxmCurveCompose(const PxmCurve* f, const PxmCurve* g, PxmCurve* out) {
    if (!f || !g || !out) return PXM_ERR_BAD_ARG;
    const int32_t n = f->count;
    if (g->count != n || out->count != n) return PXM_ERR_COUNTS_DIFFER;
    if (!indexesInRange(g, n)) return PXM_ERR_BAD_ARG;
    const int32_t *fe = dataOf(f), *ge = dataOf(g);
    return writeThroughCopy(out, [&](int32_t i) { return fe[ge[i]]; });
}

// Turns the curve by half a turn within 0..n-1, so 0, 0, 1, 3 becomes 0, 2, 3, 3. Both arguments
// may be the same curve.
PxmError pxmCurveReverse(const PxmCurve* a, PxmCurve* b) {
    if (!a || !b) return PXM_ERR_BAD_ARG;
    const int32_t n = a->count;
    if (b->count != n) return PXM_ERR_COUNTS_DIFFER;
    const int32_t* ae = dataOf(a);
    return writeThroughCopy(b, [&](int32_t i) { return clampSum((int64_t)n - 1 - ae[n - 1 - i]); });
}

PxmError pxmCurveGamma(double g, const PxmCurve* in, PxmCurve* out) {
    if (!in || !out) return PXM_ERR_BAD_ARG;
    const int32_t n = in->count;
    if (out->count != n) return PXM_ERR_COUNTS_DIFFER;
    // This factor keeps n - 1 fixed under the power: with 256 entries and g = 0.5, 64 becomes
    // 15.97 * 8, stored as 127.
    const long double scale = std::pow((long double)(n - 1), 1.0L - (long double)g);
    const int32_t* ie = dataOf(in);
    int32_t* oe = dataOf(out);
    for (int32_t i = 0; i < n; ++i)
        oe[i] = truncSat(scale * std::pow((long double)ie[i], (long double)g));
    // Above 1 the result is also reversed: with g = 2 and 256 entries, a 128 at index 128 first
    // gives 64, then 191 at index 127.
    if (g > 1.0) return pxmCurveReverse(out, out);
    return PXM_OK;
}

PxmError pxmCurveScale(double k, const PxmCurve* in, PxmCurve* out) {
    if (!in || !out) return PXM_ERR_BAD_ARG;
    const int32_t n = in->count;
    if (out->count != n) return PXM_ERR_COUNTS_DIFFER;
    const int32_t* ie = dataOf(in);
    int32_t* oe = dataOf(out);
    // Products are capped at n - 1 but have no floor at 0: with 256 entries and k = 1.5, 200 gives
    // 255 and -10 gives -15.
    for (int32_t i = 0; i < n; ++i)
        oe[i] = truncSat(std::min((long double)ie[i] * (long double)k, (long double)(n - 1)));
    return PXM_OK;
}

PxmError pxmCurveRemapHistogram(const PxmCurve* histogram, const PxmCurve* map, PxmCurve** out) {
    if (!histogram || !map || !out) return PXM_ERR_BAD_ARG;
    const int32_t m = map->count;
    if (histogram->count < kHistogramBins || !indexesInRange(map, m)) return PXM_ERR_BAD_ARG;
    pxm::Scratch folded(nullptr, (size_t)m, sizeof(int32_t));
    if (m && !folded) return PXM_ERR_NO_MEMORY;
    int32_t* t = folded.as<int32_t>();
    const int32_t* he = dataOf(histogram);
    for (int32_t i = 0; i < kHistogramBins; ++i) t[(int64_t)i * m / kHistogramBins] = he[i];
    PxmCurve* c = pxmCurveCreate(m);
    if (!c) return PXM_ERR_NO_MEMORY;
    const int32_t* me = dataOf(map);
    int32_t* oe = dataOf(c);
    // Several slots may map to one entry, so counts add up from the zeroed curve and saturate.
    for (int32_t k = 0; k < m; ++k) oe[me[k]] = clampSum((int64_t)oe[me[k]] + t[k]);
    *out = c;
    return PXM_OK;
}

PxmError pxmCurveResampleInteger(const PxmCurve* in, PxmCurve* out) {
    if (!in || !out) return PXM_ERR_BAD_ARG;
    const int32_t a = in->count, b = out->count;
    if (a == 0 || b == 0) return PXM_OK;
    const int32_t* ie = dataOf(in);
    int32_t* oe = dataOf(out);
    if (a < b) {
        // Going from 3 to 8 entries repeats each one twice; the last two entries of out keep their
        // old values.
        const int32_t k = b / a;
        for (int32_t j = 0; j < a; ++j)
            for (int32_t r = 0; r < k; ++r) oe[(int64_t)j * k + r] = ie[j];
        return PXM_OK;
    }
    const int32_t k = a / b, shift = k / 2;
    for (int32_t j = 0; j < b; ++j) {
        const int32_t v = ie[(int64_t)j * k];
        // Shifting a 32-bit value by 32 or more is undefined, so from k = 64 on the sign alone
        // decides the result.
        oe[j] = shift > 31 ? (v < 0 ? -1 : 0) : v >> shift;
    }
    return PXM_OK;
}

PxmError pxmCurveResample(int32_t mode, const PxmCurve* in, PxmCurve* out) {
    if (!in || !out) return PXM_ERR_BAD_ARG;
    const int32_t a = in->count, b = out->count;
    const int32_t* ie = dataOf(in);
    int32_t* oe = dataOf(out);
    switch (mode) {
        case PXM_CURVE_RESAMPLE_INTEGER:
            return pxmCurveResampleInteger(in, out);
        case PXM_CURVE_RESAMPLE_BIN_SUMS: {
            if (a == 0 || b == 0) return PXM_OK;
            const double r = (double)a / (double)b;
            const int64_t k = (int64_t)r;
            for (int32_t j = 0; j < b; ++j) {
                // Windows of k entries start at j * r rounded down: 10 entries into 4 gives r =
                // 2.5, k = 2 and starts 0, 2, 5, 7, so entries 4 and 9 enter no sum.
                const int64_t first = std::min<int64_t>((int64_t)(j * r), a - k);
                int64_t sum = 0;
                for (int64_t m = 0; m < k; ++m) sum += ie[first + m];
                oe[j] = clampSum(sum);
            }
            return PXM_OK;
        }
        case PXM_CURVE_RESAMPLE_NEAREST:
            if (a == 0 || b == 0) return PXM_OK;
            for (int32_t j = 0; j < b; ++j) oe[j] = ie[(int64_t)j * a / b];
            return PXM_OK;
        default:
            return PXM_ERR_BAD_ARG;
    }
}

PxmError pxmCurveSmooth(int32_t window, PxmCurve* curve) {
    if (!curve || window < 0) return PXM_ERR_BAD_ARG;
    if (curve->count < kSmoothEntries) return PXM_ERR_COUNTS_DIFFER;
    const int32_t h = window / 2;
    int32_t* e = dataOf(curve);
    int32_t t[kSmoothEntries];
    for (int32_t i = 0; i < kSmoothEntries; ++i) {
        // The window is cropped at both ends and the divisor shrinks with it: window 5 averages
        // entries 0 to 2 at i = 0. Window 4 also has h = 2 and behaves the same.
        const int32_t lo = std::max(0, i - h), hi = std::min(kSmoothEntries - 1, i + h);
        int64_t sum = 0;
        for (int32_t k = lo; k <= hi; ++k) sum += e[k];
        t[i] = (int32_t)(sum / (hi - lo + 1));
    }
    // The averages need the original neighbours, hence the copy back at the end. Entries from 256
    // on stay untouched.
    std::memcpy(e, t, sizeof t);
    return PXM_OK;
}

}  // extern "C"
