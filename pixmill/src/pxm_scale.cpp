// The scaling driver (exact factors first, rescaling otherwise) and depth
// conversion.
#include <pixmill/bctable.h>
#include <pixmill/expand.h>
#include <pixmill/floyd.h>
#include <pixmill/grbinop.h>
#include <pixmill/props.h>
#include <pixmill/prxform.h>
#include <pixmill/pxm_scale.h>
#include <pixmill/rasterop.h>
#include <pixmill/reduce.h>
#include <pixmill/rescale.h>
#include <pixmill/resconv.h>
#include <pixmill/subsmpl.h>
#include <pixmill/thrshold.h>

#include <initializer_list>

#include "pxm_internal.h"

namespace {

// Scales images and converts their depth by choosing a library routine for each case. A size pair
// is first looked up in a per-depth list of exact factors; the query, the exact scaler and the
// general scaler all go through that one lookup, so they agree on what counts as exact. Sizes
// without an entry are rescaled plane by plane and the results joined again. Helpers hand back
// plain error codes, and the entries that validate an image report them under the name below, so a
// failure that passes through two entries is reported by both.
constexpr const char* kSrcFile = "pxm_scale";

enum class Method {
    None,
    Rank,  // factor n = stages
    Duplicate,
    Expand,      // by n
    ExpandRows,  // by 2
    ReduceRows,
    ExpandColumns,
    ReduceColumns,
    Subsample,   // by n (1: two thirds)
    Resolution,  // from n to m
};

struct Exact {
    Method method = Method::None;
    int32_t n = 0, m = 0;
};

// The first entry of the depth's list that the size pair matches.
Exact exactFor(int64_t w, int64_t h, int32_t d, int64_t W, int64_t H) {
    // Division truncates, so several source sizes share one reduced size: 101 / 4 and 100 / 4 both
    // give 25. Enlargement below asks for exact multiples.
    auto down = [&](int64_t n) { return W == w / n && H == h / n; };
    auto up = [&](int64_t n) { return W == n * w && H == n * h; };
    switch (d) {
        case 1:
            // n counts halvings, not the factor: s = 3 tests for an eighth of the size and yields
            // three stages.
            for (int32_t s = 4; s >= 1; --s)
                if (down((int64_t)1 << s)) return {Method::Rank, s};
            if (W == w && H == h) return {Method::Duplicate};
            for (int32_t n : {2, 4, 8, 16})
                if (up(n)) return {Method::Expand, n};
            if (W == w && H == 2 * h) return {Method::ExpandRows, 2};
            if (W == w && 2 * H == h) return {Method::ReduceRows, 2};
            if (W == 2 * w && H == h) return {Method::ExpandColumns, 2};
            if (2 * W == w && H == h) return {Method::ReduceColumns, 2};
            return {};
        case 2:
            for (int32_t n : {2, 4, 8, 16})
                if (up(n)) return {Method::Expand, n};
            return {};
        case 4:
        case 8:
            // On small images truncation lets two factors fit, and list order decides: 4 x 4 to 1
            // x 1 satisfies both 4 and 3, and is taken as 4.
            for (int32_t n : {32, 16, 8, 4})
                if (down(n)) return {Method::Subsample, n};
            // Because this comes before the factor 2, 3 x 3 to 1 x 1 at depth 8 becomes 3 to 1; at
            // depth 4 the same pair matches 2 instead.
            if (d == 8 && down(3)) return {Method::Resolution, 3, 1};
            if (down(2)) return {Method::Subsample, 2};
            if (W == 2 * w / 3 && H == 2 * h / 3) return {Method::Subsample, 1};
            if (W == w && H == h) return {Method::Duplicate};
            if (W == 3 * w / 2 && H == 3 * h / 2) return {Method::Resolution, 2, 3};
            for (int32_t n : {2, 4, 8, 16})
                if (up(n)) return {Method::Expand, n};
            return {};
        default:
            return {};
    }
}

PxmError checkScalable(PxmContext* ctx, const pixr* image, const pixr** primary) {
    return pxm::checkImage(ctx, image, PXM_ACCEPT_DEPTHS_1248, PXM_ACCEPT_ANY_PLANES,
                           PXM_ACCEPT_BORDER_32, primary);
}

// Expects a match from exactFor; a method of None falls to the default and gives PXM_ERR_DEPTH.
// *out is written by the called routine alone.
PxmError runExact(PxmContext* ctx, pixr* plane, const Exact& e, pixr** out) {
    switch (e.method) {
        // Each stage wanted passes a 2 and the rest 0: n = 3 becomes 2, 2, 2, 0, a reduction by 8.
        case Method::Rank:
            return pxmReduceRankCascade(ctx, plane, 2, e.n > 1 ? 2 : 0, e.n > 2 ? 2 : 0,
                                        e.n > 3 ? 2 : 0, out);
        case Method::Duplicate:
            return pxmDuplicateImage(ctx, plane, out);
        case Method::Expand:
            return pxmExpand(ctx, plane, e.n, out);
        case Method::ExpandRows:
            return pxmExpandRows(ctx, plane, e.n, out);
        case Method::ReduceRows:
            return pxmReduceRows(ctx, plane, 2, PXM_REDUCE_FIRST, out);
        case Method::ExpandColumns:
            return pxmExpandColumns(ctx, plane, e.n, out);
        case Method::ReduceColumns:
            return pxmReduceColumns(ctx, plane, 2, PXM_REDUCE_FIRST, out);
        case Method::Subsample:
            return pxmSubsample(ctx, plane, e.n, out);
        case Method::Resolution:
            return pxmConvertResolution(ctx, plane, e.n, e.m, out);
        default:
            return PXM_ERR_DEPTH;
    }
}

// Bilevel to a grey depth: a zero image of that depth, white where the
// source is clear.
PxmError bilevelToGrey(PxmContext* ctx, pixr* src, int32_t depth, bool invert, pixr** out) {
    pixr* grey = nullptr;
    PxmError err =
        pxmCreateImage(ctx, src->width, src->height, depth, src->xRes, src->yRes, 32, &grey);
    if (err == PXM_OK) err = pxmCombineWithMask(ctx, grey, src, PXM_ROP_AND, &grey);
    if (err == PXM_OK && invert) err = pxmInvertImage(ctx, grey, &grey);
    if (err != PXM_OK) {
        pxmDestroyImage(ctx, &grey);
        return err;
    }
    *out = grey;
    return PXM_OK;
}

// A conversion of a temporary negative of the source.
template <typename Convert>
PxmError ofNegative(PxmContext* ctx, pixr* src, pixr** out, Convert convert) {
    pixr* negative = nullptr;
    PxmError err = pxmCreateImageLike(ctx, src, &negative);
    if (err == PXM_OK) err = pxmInvertImage(ctx, src, &negative);
    if (err == PXM_OK) err = convert(negative, out);
    // Reached on success and failure alike, since the steps above are skipped rather than returned
    // from.
    pxmDestroyImage(ctx, &negative);
    return err;
}

}  // namespace

extern "C" {

PxmError pxmIsExactScale(PxmContext* ctx, int32_t planeWidth, int32_t planeHeight, int32_t depth,
                         int32_t width, int32_t height, int32_t* exact) {
    (void)ctx;
    if (exact)
        *exact = exactFor(planeWidth, planeHeight, depth, width, height).method != Method::None;
    return PXM_OK;
}

PxmError pxmScaleExact(PxmContext* ctx, pixr* plane, int32_t width, int32_t height, pixr** out) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    const pixr* p = nullptr;
    PxmError err = checkScalable(ctx, plane, &p);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    int32_t exact = 0;
    // Looks up the primary plane's size, while the routine below receives the image itself with
    // all its planes.
    pxmIsExactScale(ctx, p->width, p->height, p->depth, width, height, &exact);
    if (!exact) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    err = runExact(ctx, plane, exactFor(p->width, p->height, p->depth, width, height), out);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

// Clears *out before validating, so a failure past the null check leaves it null. Each plane is
// scaled on its own to the same size.
PxmError pxmScaleToSize(PxmContext* ctx, pixr* source, int32_t width, int32_t height,
                        int32_t invert, int32_t mode, pixr** out) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    *out = nullptr;
    const pixr* p = nullptr;
    PxmError err = checkScalable(ctx, source, &p);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (width < 1 || height < 1) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    // Null slots let the cleanup below walk the whole array however far the loop got.
    pixr* planes[PXM_COLOUR_PLANES] = {nullptr, nullptr, nullptr};
    const int32_t count = source->planeCount;
    for (int32_t i = 0; i < count && err == PXM_OK; ++i) {
        // Planes of different sizes may take different routes: at depth 8 and a target of 100 x
        // 100, a 200 x 200 plane is subsampled by 2 while a 100 x 100 plane is duplicated.
        pixr* plane = pxm::planeOf(source, i);
        int32_t exact = 0;
        pxmIsExactScale(ctx, plane->width, plane->height, plane->depth, width, height, &exact);
        // An exact match wins over mode. Without one, depth 2 is refused, and bilevel planes take
        // pxmRescale even when interpolation is asked for.
        if (exact)
            err = pxmScaleExact(ctx, plane, width, height, &planes[i]);
        else if (plane->depth == 2)
            err = PXM_ERR_DEPTH;
        else if (plane->depth != 1 && mode == PXM_SCALE_INTERPOLATE)
            err = pxmRescaleGreyInterpolated(ctx, plane, width, height, &planes[i]);
        else
            err = pxmRescale(ctx, plane, width, height, &planes[i]);
        if (err == PXM_OK && invert) err = pxmInvertImage(ctx, planes[i], &planes[i]);
    }
    if (err == PXM_OK && count == 1) {
        *out = planes[0];
        return PXM_OK;
    }
    if (err == PXM_OK)
        err = pxmCreatePlaneSet(ctx, planes, count, pxm::planeOf(source, 0)->colorModel, out);
    // Covers a failed plane as well as a failed joining: the planes made so far still belong to
    // this call and are destroyed.
    if (err != PXM_OK) {
        for (pixr*& plane : planes) pxmDestroyImage(ctx, &plane);
        *out = nullptr;
        return PXM_FAIL(ctx, err);
    }
    return PXM_OK;
}

// Unlike pxmScaleToSize, this clears *out only after validation. Depth pairs outside the branches,
// equal depths included, give PXM_ERR_DEPTH; method matters only when 4 or 8 bits go to 1.
PxmError pxmConvertDepth(PxmContext* ctx, pixr* source, int32_t depth, int32_t invert,
                         int32_t method, pixr** out) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    const pixr* p = nullptr;
    PxmError err = pxm::checkImage(ctx, source, PXM_ACCEPT_ANY_DEPTH, PXM_ACCEPT_ONE_PLANE,
                                   PXM_ACCEPT_BORDER_32, &p);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    *out = nullptr;
    const int32_t d = p->depth;
    const bool neg = invert != 0;
    // The tone table of the diffusions: factor 1.1, contrast 0, reversed for
    // the negative.
    uint8_t* tone = nullptr;
    auto toneTable = [&](int32_t n) {
        return pxmMakeBrightnessContrastTable(ctx, 1.1, 0.0, n, 256, neg ? 1 : 0, &tone);
    };
    pixr* result = nullptr;
    if (depth == 1 && d == 2) {
        err = pxmThresholdImage(ctx, source, neg ? 2 : 0, neg ? 3 : 1, PXM_THRESH_INSIDE, &result);
    } else if (depth == 1 && (d == 4 || d == 8)) {
        // For d = 4 the cut is 0..7 against 8..15, for d = 8 it is 0..127 against 128..255; the
        // negative takes the other half.
        const int32_t top = (1 << d) - 1, half = top / 2;
        if (method == PXM_DEPTH_DIFFUSE) {
            err = toneTable(1 << d);
            if (err == PXM_OK)
                err = d == 4 ? pxmFloydGrey4ToBilevel(ctx, source, nullptr, tone, &result)
                             : pxmFloydGrey8ToBilevel(ctx, source, nullptr, tone, &result);
        } else {
            err = pxmThresholdImage(ctx, source, neg ? half + 1 : 0, neg ? top : half,
                                    PXM_THRESH_INSIDE, &result);
        }
    } else if ((depth == 2 || depth == 4) && d == 1) {
        err = bilevelToGrey(ctx, source, depth, neg, &result);
    } else if (depth == 2 && d == 8) {
        // This pair diffuses whatever method says.
        err = toneTable(256);
        if (err == PXM_OK) err = pxmFloydGrey8To2(ctx, source, nullptr, tone, &result);
    } else if (depth == 4 && d == 8) {
        err = pxmConvertGrey8To4(ctx, source, &result);
        if (err == PXM_OK && neg) err = pxmInvertImage(ctx, result, &result);
    } else if (depth == 8 && (d == 1 || d == 4)) {
        auto convert = [&](pixr* s, pixr** o) {
            return d == 1 ? pxmConvertBilevelTo8(ctx, s, PXM_BILEVEL_SET_BLACK, o)
                          : pxmConvertGrey4To8(ctx, s, o);
        };
        // The negative is made before the conversion here, whereas the 8 to 4 case inverts its
        // result.
        err = neg ? ofNegative(ctx, source, &result, convert) : convert(source, &result);
    } else {
        err = PXM_ERR_DEPTH;
    }
    // Runs after every branch; tone is still null where no table was made.
    pxmFreeBrightnessContrastTable(ctx, &tone);
    if (err != PXM_OK) {
        pxmDestroyImage(ctx, &result);
        return PXM_FAIL(ctx, err);
    }
    *out = result;
    return PXM_OK;
}

}  // extern "C"
