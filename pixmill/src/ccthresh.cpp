// Threshold selection from the dark-run counts of a grey page.
#include <pixmill/ccthresh.h>
#include <pixmill/hist.h>

#include <cstdlib>

#include "pxm_internal.h"

namespace {
constexpr char kSrcFile[] = "ccthresh";

// Sums of the minima of all windows ending at i plus all windows starting
// at i, [i, i] once, in linear time: link holds the back-pointer (then the
// forward pointer) to the nearest entry that is not greater, sums the
// forward sums (then the backward ones). store(i, value) takes the result.
template <typename T, typename Store>
void minimaSums(const T* a, int32_t n, int64_t* sums, int32_t* link, Store store) {
    for (int32_t i = 0; i < n; ++i) {
        int32_t j = i - 1;
        while (j >= 0 && a[j] > a[i]) j = link[j];
        link[i] = j;
        sums[i] = (j >= 0 ? sums[j] : 0) + (int64_t)(i - j) * a[i];
    }
    for (int32_t i = n - 1; i >= 0; --i) {
        int32_t j = i + 1;
        while (j < n && a[j] > a[i]) j = link[j];
        const int64_t back = (j < n ? sums[j] : 0) + (int64_t)(j - i) * a[i];
        store(i, sums[i] + back - a[i]);
        link[i] = j;
        sums[i] = back;
    }
}

// The working arrays of the choice, one block from the record set.
struct Work {
    int64_t* flat;    // difference curve, high where the counts are flat
    int64_t* minima;  // its window-minima sums
    int64_t* sums;
    int32_t* link;
};

PxmError pick(PxmContext* ctx, const PxmHist* hist, int32_t weight, int32_t* threshold) {
    PxmHist* c = nullptr;
    PxmError err = pxmCopyHist(ctx, hist, &c);
    if (err != PXM_OK) return err;
    // Trim: from the first non-zero count to the start of the final flat
    // stretch.
    int32_t lo = c->first, hi = c->last;
    const int32_t top = c->base[hi];
    while (lo < hi && c->base[lo] == 0) ++lo;
    while (lo < hi && c->base[hi - 1] == top) --hi;
    if (hi == 0) {
        pxmFreeHist(ctx, &c);
        *threshold = 0;
        return PXM_OK;
    }
    c->first = lo;
    c->last = hi;
    const int64_t n = (int64_t)hi - lo + 1;
    int64_t width = 12 * n / hi;
    if (width < 2) width = 1;
    if (width > INT32_MAX) width = INT32_MAX;
    err = pxmSmoothHist(ctx, c, (int32_t)width, &c);
    void* block = nullptr;
    if (err == PXM_OK) {
        block = pxm::allocIn(ctx, PXM_SET_RECORDS, (size_t)n * (3 * sizeof(int64_t) + 4));
        if (!block) err = PXM_ERR_NO_MEMORY;
    }
    if (err != PXM_OK) {
        pxmFreeHist(ctx, &c);
        return err;
    }
    auto* base = static_cast<int64_t*>(block);
    const Work w{base, base + n, base + 2 * n, reinterpret_cast<int32_t*>(base + 3 * n)};
    const int32_t* count = c->base + lo;

    int64_t most = 0;
    w.flat[0] = 0;
    for (int64_t i = 1; i < n; ++i) {
        w.flat[i] = std::llabs((int64_t)count[i] - count[i - 1]);
        if (w.flat[i] > most) most = w.flat[i];
    }
    for (int64_t i = 0; i < n; ++i) w.flat[i] = most - w.flat[i];
    minimaSums(w.flat, (int32_t)n, w.sums, w.link, [&](int32_t i, int64_t v) { w.minima[i] = v; });

    double sumCounts = 0, sumMinima = 0;
    for (int64_t i = 0; i < n; ++i) {
        sumCounts += (double)count[i];
        sumMinima += (double)w.minima[i];
    }
    double best = -1.0;
    int32_t chosen = lo;
    for (int64_t i = 0; i < n; ++i) {
        const double score =
            (double)count[i] * sumMinima + (double)w.minima[i] * sumCounts * (double)weight;
        if (score > best) {
            best = score;
            chosen = lo + (int32_t)i;
        }
    }
    pxm::freeRecord(ctx, block);
    pxmFreeHist(ctx, &c);
    *threshold = chosen;
    return PXM_OK;
}

}  // namespace

extern "C" {

PxmError pxmSumWindowMinima(int32_t* values, int32_t n, int32_t* result) {
    if (n < 1 || !values || !result || result == values) return PXM_ERR_BAD_ARG;
    pxm::Scratch sumBlock(nullptr, (size_t)n + 2, sizeof(int64_t));
    pxm::Scratch linkBlock(nullptr, (size_t)n + 2, sizeof(int32_t));
    if (!sumBlock || !linkBlock) return PXM_ERR_NO_MEMORY;
    int64_t* sums = sumBlock.as<int64_t>();
    int32_t* link = linkBlock.as<int32_t>();
    values[-1] = 0;
    values[n] = 0;
    result[-1] = 0;
    minimaSums(values, n, sums, link, [&](int32_t i, int64_t v) {
        result[i] = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
    });
    return PXM_OK;
}

PxmError pxmPickRunCountThreshold(PxmContext* ctx, const PxmHist* hist, int32_t weight,
                                  int32_t* threshold) {
    if (!hist) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (!threshold) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err = pick(ctx, hist, weight, threshold);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

PxmError pxmRunCountThreshold(PxmContext* ctx, const pixr* image, int32_t weight,
                              int32_t* threshold) {
    PxmError err =
        pxmValidateImage(ctx, image, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_4 | PXM_ACCEPT_DEPTH_8,
                         PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (!threshold) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmHist* hist = nullptr;
    err = pxmRunCountHist(ctx, image, PXM_RUNS_DARK, 0, &hist);
    int32_t t = 0;
    if (err == PXM_OK) err = pick(ctx, hist, weight, &t);
    pxmFreeHist(ctx, &hist);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (image->depth == 4) t = (t + 8) / 16 > 15 ? 15 : (t + 8) / 16;
    *threshold = t;
    return PXM_OK;
}

}  // extern "C"
