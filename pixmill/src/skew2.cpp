// Skew of the text lines of a bilevel page: the entry, the search, the
// coarse estimate from traced line edges and the refinement over shears.
#include <pixmill/gsrot.h>
#include <pixmill/progress.h>
#include <pixmill/skew.h>

#include <algorithm>
#include <cstdlib>

#include "pxm_internal.h"
#include "skew_internal.h"

namespace {

// Finds the angle at which the text lines of a one-bit page lean. pxmDetectSkew checks the image
// and passes its bordered buffer through pxmSkewDetectCore to pxmSkewSearch, which gets a rough
// shear from pxmSkewCoarseEstimate and has pxmSkewRefine narrow it by scoring. A shear is the
// number of rows a line drifts over 1024 columns; it becomes an angle in 1/32768 turns and finally
// radians. When the refinement reports PXM_SKEW_TOO_FEW_ROWS, pxmDetectSkew turns that into
// success with angle and confidence 0.
constexpr char kSrcFile[] = "skew2";

constexpr int32_t kMaxEntries = 100;
// One unit is 1/32768 of a full turn, so 91 units come to about 0.01745 radians, or one degree.
constexpr double kUnitsToRadians = 3.0517578125e-5 * 6.2831852;

struct Entry {
    int32_t shear;
    uint64_t score;
};

// Number of right shifts that bring v below 2^31.
int32_t shiftsToFit(unsigned __int128 v) {
    int32_t s = 0;
    while ((v >> s) >= ((unsigned __int128)1 << 31)) ++s;
    return s;
}

// Weighted mean distance of the scored shears from best, in the fixed
// arithmetic of the search: 16 when nothing scored.
int32_t spreadAround(const Entry* entries, int32_t n, int32_t best) {
    // For shears 0 and 8 scored 30 and 10 around best 0, num is 80, den is 40 and the spread 2.
    unsigned __int128 num = 0, den = 0;
    for (int32_t i = 0; i < n; ++i) {
        num += (unsigned __int128)entries[i].score * (uint32_t)std::abs(entries[i].shear - best);
        den += entries[i].score;
    }
    const int32_t sn = shiftsToFit(num), sd = shiftsToFit(den);
    const uint64_t d = (uint64_t)(den >> sd);
    if (d == 0) return 16;
    const uint64_t q = (uint64_t)(num >> sn) / d;
    const int32_t shift = sn - sd;
    // The quotient still lacks the factor 2^(sn - sd), put back here. As q is below 2^31, a left
    // shift under 32 fits in 64 bits.
    if (shift >= 0) return shift >= 32 ? 16 : (int32_t)std::min<uint64_t>(q << shift, 16);
    return -shift >= 64 ? 0 : (int32_t)(q >> -shift);
}

}  // namespace

extern "C" {

PxmError pxmSkewCoarseEstimate(const uint32_t* buffer, int32_t W, int32_t H, int32_t stride,
                               int32_t budgetStep, int32_t* estimate) {
    // The number of trace steps an estimate must rest on: W = 1600 with budgetStep 10 asks for
    // 1000.
    const int64_t budget = (int64_t)(W / 16) * budgetStep;
    const int32_t bandRows = (H / 32 - 2) * 32;
    *estimate = PXM_SKEW_NO_ESTIMATE;
    if (W / 8 < 32 || H / 32 - 2 < 1 || budget == 0) return PXM_SKEW_TOO_FEW_ROWS;
    const auto* base = reinterpret_cast<const uint8_t*>(buffer);
    const uint8_t* bandStart = base + (size_t)32 * stride + 20;
    const uint8_t* bandEnd = bandStart + (size_t)bandRows * stride;
    PxmSkewTrace acc{0, 0};
    // Starts lie 32 bytes (256 pixels) apart across and 32 rows apart down. acc sums over all
    // traces, and both loops stop once the budget is met.
    for (int32_t c = 0; c < W / 8 && acc.steps < budget; c += 32) {
        for (int32_t r = 0; r < H - 16 && acc.steps < budget; r += 32) {
            const auto* start =
                reinterpret_cast<const uint32_t*>(base + (size_t)(32 + r) * stride + 20 + c);
            pxmSkewTraceLine(start, stride, &acc, 16, bandStart, bandEnd);
        }
    }
    // Short of the budget, *estimate keeps PXM_SKEW_NO_ESTIMATE, which the search tests. Otherwise
    // a step counts as 16 columns: a displacement of 40 over 320 steps gives 40 * 1024 / 5120 = 8.
    if (acc.steps < budget) return PXM_SKEW_TOO_FEW_ROWS;
    *estimate = (int32_t)((int64_t)acc.displacement * 1024 / ((int64_t)acc.steps * 16));
    return PXM_OK;
}

PxmError pxmSkewRefine(const uint32_t* buffer, int32_t W, int32_t H, int32_t stride,
                       int32_t rowStep, int32_t low, int32_t high, int32_t* units,
                       int32_t* confidence, int32_t xDpi, int32_t yDpi) {
    int32_t l = low, u = high;
    const int32_t W2 = W - 64;
    const int32_t mid = (l + u) / 2;
    // Rows set aside so that sheared paths stay on the page; the 48 covers the outermost probes
    // scored after the search. With l = -16 and W2 = 1024 the top margin is 64 rows.
    const int32_t top = (int32_t)(((int64_t)std::max(48 - l, 0) * W2) >> 10);
    const int32_t bottom = (int32_t)(((int64_t)std::max(u + 48, 0) * W2) >> 10);
    const int32_t usable = H - 64 - top - bottom + 1;
    if (rowStep >= usable) {
        *units = 0;
        *confidence = 0;
        return PXM_SKEW_TOO_FEW_ROWS;
    }
    const int32_t rows = usable / rowStep;
    // Beyond 127 columns the table samples words 2^halvings apart: W2 = 9936 gives 309, then 154,
    // then 77 columns, every fourth word.
    int32_t words = (W2 >> 5) - 1, halvings = 0;
    while (words > 127) {
        words >>= 1;
        ++halvings;
    }

    auto* entries = static_cast<Entry*>(pxm::heapCalloc(kMaxEntries, sizeof(Entry)));
    if (!entries) return PXM_ERR_NO_MEMORY;
    pxm::SkewScoreTable table;
    if (!table.build(buffer, H + 64, stride, words, halvings)) {
        pxm::heapFree(entries);
        return PXM_ERR_NO_MEMORY;
    }
    int32_t n = 0;
    auto score = [&](int32_t a) {
        const uint64_t s = table.score(a, 32 + top, rows, rowStep);
        // Past kMaxEntries a score still steers the search but no longer counts towards the
        // confidence.
        if (n < kMaxEntries) entries[n++] = {a, s};
        return s;
    };

    uint64_t sl = score(l), su = score(u);
    const int32_t shift = rowStep == 1 ? 4 : rowStep == 2 ? 3 : 2;
    // The lower-scoring end moves inwards, the low end on a tie, until the two are adjacent. A
    // step that would cross mid lands on it, so the coarse estimate itself gets scored.
    while (u - l >= 2) {
        const int32_t step = std::max((u - l) >> shift, 1);
        if (sl > su) {
            int32_t next = u - step;
            if (u > mid && next < mid) next = mid;
            u = next;
            su = score(u);
        } else {
            int32_t next = l + step;
            if (l < mid && next > mid) next = mid;
            l = next;
            sl = score(l);
        }
    }
    if (ZiReportProgress()) {
        pxm::heapFree(entries);
        *units = 0;
        return PXM_ERR_CANCELLED;
    }
    const int32_t best = sl > su ? l : u;
    int32_t shear = best;
    // Unequal resolutions distort the slope: a shear of 20 at 200 by 100 dpi is a true 40. Two
    // zero resolutions skip the division.
    if (std::abs(xDpi - yDpi) > 1) shear = (int32_t)((int64_t)best * xDpi / yDpi);
    int32_t angle = 0;
    const PxmError err = pxmFixedAtan2(1024, -shear, &angle);
    if (err) {
        pxm::heapFree(entries);
        *units = 0;
        *confidence = 0;
        return err;
    }
    // If shears this far out score well too, they widen the spread and lower the confidence. A
    // spread of 4 gives (12 * 100) >> 4 = 75.
    for (int32_t d : {-32, 32, -48, 48}) score(best + d);
    const int32_t r = spreadAround(entries, n, best);
    pxm::heapFree(entries);
    *units = angle;
    *confidence = r >= 16 ? 0 : ((16 - r) * 100) >> 4;
    return PXM_OK;
}

PxmError pxmSkewSearch(const uint32_t* buffer, int32_t fullWidth, int32_t fullHeight,
                       int32_t stride, int32_t rowStep, int32_t* units, int32_t* confidence,
                       int32_t xDpi, int32_t yDpi) {
    if (!buffer || !units || !confidence) return PXM_ERR_BAD_ARG;
    if (xDpi != yDpi && (xDpi == 0 || yDpi == 0)) return PXM_ERR_BAD_ARG;
    const int32_t W = fullWidth - 64, H = fullHeight - 64;
    int32_t estimate = PXM_SKEW_NO_ESTIMATE;
    // Each pass asks for fewer trace steps, so a sparse page can still yield an estimate. Success
    // is read from the estimate, not from the return code.
    for (int32_t budgetStep : {10, 5, 2, 1}) {
        if (estimate != PXM_SKEW_NO_ESTIMATE) break;
        pxmSkewCoarseEstimate(buffer, W, H, stride, budgetStep, &estimate);
        if (ZiReportProgress()) {
            *units = 0;
            *confidence = 0;
            return PXM_ERR_CANCELLED;
        }
    }
    if (estimate == PXM_SKEW_NO_ESTIMATE) {
        *units = 0;
        *confidence = 0;
        return PXM_OK;
    }
    // A page at least four times as wide as tall gets half the range, which cuts the margin rows
    // the refinement sets aside.
    const int32_t half = W / 4 < H ? 32 : 16;
    return pxmSkewRefine(buffer, W, H, stride, rowStep, estimate - half, estimate + half, units,
                         confidence, xDpi, yDpi);
}

PxmError pxmSkewDetectCore(const uint32_t* buffer, int32_t fullWidth, int32_t fullHeight,
                           int32_t stride, int32_t rowStep, double* skew, int32_t* confidence,
                           int32_t xDpi, int32_t yDpi) {
    if (!skew || !confidence) return PXM_ERR_BAD_ARG;
    int32_t units = 0, conf = 0;
    const PxmError err =
        pxmSkewSearch(buffer, fullWidth, fullHeight, stride, rowStep, &units, &conf, xDpi, yDpi);
    if (err) {
        *skew = 0;
        *confidence = 0;
        return err;
    }
    *skew = units * kUnitsToRadians;
    *confidence = conf;
    return PXM_OK;
}

PxmError pxmDetectSkew(PxmContext* ctx, const pixr* image, int32_t rowStep, uint32_t* confidence,
                       float* angle) {
    if (!image || !confidence || !angle) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    *angle = 0;
    const pixr* p = nullptr;
    PxmError err = pxm::checkImage(ctx, image, PXM_ACCEPT_DEPTH_1, PXM_ACCEPT_ONE_PLANE,
                                   PXM_ACCEPT_BORDER_32, &p);
    if (err) return PXM_FAIL(ctx, err);
    if (image->attribute != 0) return PXM_FAIL(ctx, PXM_ERR_ATTRIBUTE);
    // The mask is zero only for powers of two: 24 & 23 is 16, so 24 is refused.
    if (rowStep < 1 || rowStep > 32 || (rowStep & (rowStep - 1)))
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    // Resolutions are 16.16 fixed point, rounded here: 300.5 becomes 301.
    const int32_t xDpi = (int32_t)((p->xRes + 0x8000u) >> 16);
    const int32_t yDpi = (int32_t)((p->yRes + 0x8000u) >> 16);
    if (xDpi != yDpi && (xDpi == 0 || yDpi == 0)) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    double skew = 0;
    int32_t conf = 0;
    // The sizes passed on include the 32-pixel border on each side; the search subtracts it again.
    err = pxmSkewDetectCore(p->data, p->width + 64, p->height + 64, (int32_t)p->bytesPerLine,
                            rowStep, &skew, &conf, xDpi, yDpi);
    if (err == PXM_SKEW_TOO_FEW_ROWS) {
        *confidence = 0;
        return PXM_OK;
    }
    if (err) return PXM_FAIL(ctx, err);
    *confidence = (uint32_t)conf;
    *angle = (float)skew;
    return PXM_OK;
}

}  // extern "C"
