// The page-corner core: samples the four edges of a scanned page in a
// region of a bordered buffer, fits a line to each, replaces edges that fit
// badly by the region's sides and intersects the lines into corners.
#include <pixmill/crop.h>
#include <pixmill/geoutil.h>
#include <pixmill/logicops.h>
#include <pixmill/nrutil.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "geoutil_internal.h"
#include "pxm_internal.h"

namespace {

// Locates the four corners of a sheet inside a region of a bordered buffer. pxmCropDetectCorners
// first has pxmCropMeasureEdges look for page edges along evenly spaced columns and rows, by bit
// changes at depth 1 and by a smoothed brightness profile at depths 4 and 8. pxmCropFitCorners
// then fits a line to each side, puts the region's own side in place of a poor or doubled line,
// and intersects them. Points and lines stay in buffer coordinates, while scan positions are
// relative to the region. A coordinate of -1 means that no edge was found.
constexpr char kSrcFile[] = "cropprv";

// The order of these limits matters: kNoFit lies above kBorderResidual, so a side without a fit
// cannot supply the skew, and both lie above kFitLimit, so such a side is replaced by the
// region's.
constexpr double kNoFit = 1e32;
constexpr double kBorderResidual = 1e6;
constexpr double kFitLimit = 50.0;
// The distance passed to pxmLinesClose when testing whether opposite sides found the same edge.
constexpr double kCoincide = 5.0;

// Pixel (x, y) of the buffer (buffer coordinates).
inline uint32_t pixelAt(const uint32_t* buffer, int32_t stride, int32_t depth, int32_t x,
                        int32_t y) {
    const uint32_t* row = pxm::rowAt(buffer, (size_t)y, (size_t)stride);
    switch (depth) {
        // Pixel 0 is in the highest bits of a word. At depth 4, x = 9 is in word 1, shifted down
        // by 28 - 4 = 24.
        case 1: return (row[x >> 5] >> (31 - (x & 31))) & 1u;
        case 4: return (row[x >> 3] >> (28 - 4 * (x & 7))) & 15u;
        default: return pxm::pixel8(row, x);
    }
}

// Sum of the 8 pixels across the scanned line at position i (pxmCropWindowSum):
// for a column the pixels (start..start+7, i), for a row (i, start..start+7),
// region-relative.
int64_t windowSum(const uint32_t* buffer, int32_t stride, int32_t depth, int32_t x0, int32_t y0,
                  int32_t i, int32_t start, int32_t direction) {
    int64_t s = 0;
    for (int32_t k = 0; k < 8; ++k)
        s += direction == PXM_CROP_COLUMN ? pixelAt(buffer, stride, depth, x0 + start + k, y0 + i)
                                          : pixelAt(buffer, stride, depth, x0 + i, y0 + start + k);
    return s;
}

// Fits y = slope x + intercept through n points in the L1 sense; a window
// the solver cannot solve to optimality counts as no fit.
PxmError fitWindow(PxmContext* ctx, const int32_t* xs, const int32_t* ys, int32_t n, double* slope,
                   double* intercept, double* residual) {
    double sum = 0;
    int32_t status = 0;
    const PxmError err = pxm::fitLineL1(ctx, xs, ys, n, slope, intercept, &sum, &status);
    // An unsolved window is not an error: its huge residual just lets the other windows win. On a
    // real error *residual is left as it was.
    if (!err) *residual = status == PXM_L1_OPTIMAL && std::isfinite(sum) ? sum : kNoFit;
    return err;
}

PxmError fitEdge(PxmContext* ctx, const PxmCropPoint* points, bool horizontal, PxmCropLine* line,
                 double* residual) {
    int32_t xs[PXM_CROP_COLUMNS], ys[PXM_CROP_COLUMNS], n = 0;
    pxmCropCompactPoints(points, PXM_CROP_COLUMNS, &n, xs, ys);
    // A near-vertical edge is fitted as x over y, so its slope stays small where y over x would
    // run to infinity.
    const int32_t* free_ = horizontal ? xs : ys;
    const int32_t* bound = horizontal ? ys : xs;
    // Fitting runs of 60% of the points lets stray ones at either end drop out. With n = 30 the
    // window is 18 and 12 starts are tried. With n = 6 the window is 6 and none is, so an edge
    // needs at least 7 points.
    const int32_t window = std::max(n * 60 / 100, 6);
    // The start value is below kNoFit, so an unsolved window can never be taken as the best.
    double best = 1e12, bestSlope = 0, bestIntercept = 0;
    bool found = false;
    for (int32_t s = 0; s < n - window; ++s) {
        double slope = 0, intercept = 0, r = 0;
        const PxmError err = fitWindow(ctx, free_ + s, bound + s, window, &slope, &intercept, &r);
        if (err) return PXM_FAIL(ctx, err);
        if (r < best) {
            best = r;
            bestSlope = slope;
            bestIntercept = intercept;
            found = true;
        }
    }
    // Lines are stored as a x + b y = c. A horizontal fit y = s x + t becomes (-s, 1, t), a
    // vertical one x = s y + t becomes (1, -s, t). Without a fit the coefficients are mere
    // fillers, and the residual makes pxmCropFitCorners replace them.
    if (!found) {
        *line = {1, 1, 1, kNoFit};
    } else if (horizontal) {
        *line = {-bestSlope, 1, bestIntercept, best};
    } else {
        *line = {1, -bestSlope, bestIntercept, best};
    }
    *residual = line->residual;
    return PXM_OK;
}

// Almost parallel lines can meet far outside the int32_t range, where the cast would be undefined,
// so the value is limited first.
int32_t truncated(double v) {
    return (int32_t)std::clamp(v, -1e9, 1e9);
}

}  // namespace

extern "C" {

// Searches start to limit, both included. A negative start counts as 0, and *position is written
// only when a pixel is found.
PxmError pxmFindFirstClearPixel(const uint32_t* row, int32_t limit, int32_t start,
                                int32_t* position) {
    if (!row || !position) return PXM_ERR_BAD_ARG;
    if (start < 0) start = 0;
    if (limit < start) return PXM_ERR_NOT_FOUND;
    int32_t k = start >> 5;
    const int32_t last = limit >> 5;
    // Inverting turns clear pixels into set bits, and the mask drops those before start. For start
    // = 0 and a word 0xFF0FFFFF this leaves 0x00F00000, whose 8 leading zeros give position 8.
    uint32_t w = ~row[k] & pxm::headMask(start);
    while (w == 0 && k < last) w = ~row[++k];
    if (w == 0) return PXM_ERR_NOT_FOUND;
    const int32_t pos = k * 32 + std::countl_zero(w);
    // The last word is searched whole, so a hit can lie past limit and has to be rejected.
    if (pos > limit) return PXM_ERR_NOT_FOUND;
    *position = pos;
    return PXM_OK;
}

// Mirror of the search above: start is the right end and limit the left one, and the walk goes
// towards lower words. Trailing zeros are counted because the rightmost pixel is the lowest bit.
PxmError pxmFindLastClearPixel(const uint32_t* row, int32_t limit, int32_t start,
                               int32_t* position) {
    if (!row || !position) return PXM_ERR_BAD_ARG;
    if (limit < 0) limit = 0;
    if (start < limit) return PXM_ERR_NOT_FOUND;
    int32_t k = start >> 5;
    const int32_t first = limit >> 5;
    uint32_t w = ~row[k] & pxm::tailMask(start);
    while (w == 0 && k > first) w = ~row[--k];
    if (w == 0) return PXM_ERR_NOT_FOUND;
    const int32_t pos = k * 32 + 31 - std::countr_zero(w);
    if (pos < limit) return PXM_ERR_NOT_FOUND;
    *position = pos;
    return PXM_OK;
}

// Returns how many rows away from rowStart the first pixel of the other colour lies, or -1 if the
// column is uniform. Step 1 goes down and -1 goes up, so for an upward scan rowStart must be the
// bottom row.
int32_t pxmCropScanBitColumn(const uint32_t* rowStart, int32_t stride, int32_t x, int32_t h,
                             int32_t step) {
    const uint32_t first = (rowStart[x >> 5] >> (31 - (x & 31))) & 1u;
    const auto* base = reinterpret_cast<const uint8_t*>(rowStart);
    for (int32_t k = 1; k <= h - 1; ++k) {
        const auto* row = reinterpret_cast<const uint32_t*>(base + (ptrdiff_t)k * step * stride);
        if (((row[x >> 5] >> (31 - (x & 31))) & 1u) != first) return k;
    }
    return -1;
}

// In both directions the result is the offset from x0, not the distance from the end where the
// scan began. This differs from pxmCropScanBitColumn, and pxmCropMeasureEdges depends on it.
int32_t pxmCropScanBitRow(const uint32_t* row, int32_t x0, int32_t w, int32_t step) {
    int32_t pos = 0;
    if (step > 0) {
        const bool set = (row[x0 >> 5] >> (31 - (x0 & 31))) & 1u;
        const PxmError err = set ? pxmFindFirstClearPixel(row, x0 + w, x0, &pos)
                                 : pxmFindFirstSetPixel(row, x0 + w, x0, &pos);
        // The search limit x0 + w is one past the region, so a hit there is turned down here.
        if (err || pos - x0 >= w) return -1;
        return pos - x0;
    }
    const int32_t last = x0 + w - 1;
    const bool set = (row[last >> 5] >> (31 - (last & 31))) & 1u;
    const PxmError err = set ? pxmFindLastClearPixel(row, x0, last, &pos)
                             : pxmFindLastSetPixel(row, x0, last, &pos);
    if (err || pos - x0 <= 0) return -1;
    return pos - x0;
}

// Slides an 8 by 8 pixel block along the line and stores the squared change of its mean from one
// step to the next. The first four entries and the last eight are not written, so callers clear
// the array first.
PxmError pxmCropEdgeProfile(const uint32_t* buffer, int32_t stride, int32_t depth, int32_t x0,
                            int32_t y0, int32_t position, int32_t length, int32_t direction,
                            double* profile) {
    if (!buffer || !profile) return PXM_ERR_BAD_ARG;
    if (length - 4 < 1) return PXM_OK;
    // Centres the 8 pixels on position, from 4 before to 3 after, and moves them inwards near the
    // region's start.
    const int32_t q = std::max(position, 4) - 4;
    int64_t ring[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int64_t sum = 0;
    double prev = 0;
    for (int32_t i = 0; i <= length - 5; ++i) {
        int64_t s = windowSum(buffer, stride, depth, x0, y0, i, q, direction);
        // Brings 4-bit values to the 8-bit scale, 15 becoming 240, so one threshold serves both
        // depths.
        if (depth == 4) s *= 16;
        // The ring holds the last 8 line sums: the new one is added and the one it replaces taken
        // off. Sum thus covers 64 pixels, and the factor 0.015625 is 1/64.
        sum += s - ring[i & 7];
        ring[i & 7] = s;
        if (i >= 8) {
            const double mean = (double)sum * 0.015625;
            // At i = 8 prev is still 0, so profile[4] is the full mean squared and not a change.
            // pxmCropFindProfileEdge begins at index 8 or later and passes over it.
            profile[i - 4] = (mean - prev) * (mean - prev);
            prev = mean;
        }
    }
    return PXM_OK;
}

int32_t pxmCropFindProfileEdge(const double* profile, int32_t step, int32_t length) {
    // The margin skipped at the near end is 1% of the length but at least 8, and four times that
    // is left out at the far end. For length 1000, j runs from 10 to 959. A length of 40 or less
    // gives no search at all.
    const int32_t m = std::max(8, length / 100);
    if (length - 4 * m <= m) return -1;
    for (int32_t j = m; j <= length - 4 * m - 1; ++j) {
        const double v = step > 0 ? profile[j] : profile[length - 1 - j];
        // The values are squares, so 30 stands for a jump of about 5.5 grey levels between steps.
        if (v > 30.0) return j + 4;
    }
    return -1;
}

// Keeps the order of the points and drops those with a coordinate of -1. Both output arrays need
// room for n values.
void pxmCropCompactPoints(const PxmCropPoint* points, int32_t n, int32_t* count, int32_t* first,
                          int32_t* second) {
    int32_t c = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (points[i].x >= 0 && points[i].y >= 0) {
            first[c] = points[i].x;
            second[c] = points[i].y;
            ++c;
        }
    }
    *count = c;
}

// Fills the points of all four sides. A scan without a result leaves -1 in its point and is no
// error.
PxmError pxmCropMeasureEdges(PxmContext* ctx, const uint32_t* buffer, int32_t stride,
                             int32_t depth, int32_t x0, int32_t y0, int32_t w, int32_t h,
                             PxmCropEdges* edges) {
    if (depth != 1 && depth != 4 && depth != 8) return PXM_FAIL(ctx, PXM_ERR_CROP_DEPTH);
    if (!buffer || !edges || w < 1 || h < 1) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    for (auto& side : edges->side)
        for (auto& p : side) p = {-1, -1};
    // Sized for the longer side, because the same array holds column and row profiles. Depth 1
    // does not use it, so a failed allocation matters only at depths 4 and 8.
    pxm::Scratch scratch(ctx, (size_t)std::max(w, h), sizeof(double));
    double* profile = scratch.as<double>();
    if (depth != 1 && !profile) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    // Scans start one step in, not on the region's side: with w = 3300 the columns are at 100, 200
    // and so on. Below 33 pixels the step is 0 and the columns all coincide.
    const int32_t colStep = w / 33, rowStep = h / 41;
    for (int32_t k = 1; k <= PXM_CROP_COLUMNS; ++k) {
        const int32_t c = k * colStep;
        int32_t top = -1, bottom = -1;
        if (depth == 1) {
            const uint32_t* first = pxm::rowAt(buffer, (size_t)y0, (size_t)stride);
            const uint32_t* last = pxm::rowAt(buffer, (size_t)(y0 + h - 1), (size_t)stride);
            const int32_t down = pxmCropScanBitColumn(first, stride, x0 + c, h, 1);
            const int32_t up = pxmCropScanBitColumn(last, stride, x0 + c, h, -1);
            if (down >= 0) top = y0 + down;
            // The upward scan counts from the bottom row, so its result is taken from the region's
            // end.
            if (up >= 0) bottom = y0 + h - up;
        } else {
            // Clears what the previous column left in the entries that the profile call does not
            // write.
            std::fill(profile, profile + h, 0.0);
            pxmCropEdgeProfile(buffer, stride, depth, x0, y0, c, h, PXM_CROP_COLUMN, profile);
            const int32_t a = pxmCropFindProfileEdge(profile, 1, h);
            const int32_t b = pxmCropFindProfileEdge(profile, -1, h);
            if (a >= 0) top = y0 + a;
            if (b >= 0) bottom = y0 + h - b;
        }
        edges->side[PXM_CROP_TOP][k - 1] = {x0 + c, top};
        edges->side[PXM_CROP_BOTTOM][k - 1] = {x0 + c, bottom};
    }
    for (int32_t k = 1; k <= PXM_CROP_ROWS; ++k) {
        const int32_t r = k * rowStep;
        int32_t left = -1, right = -1;
        if (depth == 1) {
            const uint32_t* row = pxm::rowAt(buffer, (size_t)(y0 + r), (size_t)stride);
            const int32_t a = pxmCropScanBitRow(row, x0, w, 1);
            const int32_t b = pxmCropScanBitRow(row, x0, w, -1);
            if (a >= 0) left = x0 + a;
            // Added to x0, unlike bottom above, since pxmCropScanBitRow gives an offset from x0 in
            // this direction too. The profile search below counts from the far end and is
            // subtracted.
            if (b >= 0) right = x0 + b;
        } else {
            std::fill(profile, profile + w, 0.0);
            pxmCropEdgeProfile(buffer, stride, depth, x0, y0, r, w, PXM_CROP_ROW, profile);
            const int32_t a = pxmCropFindProfileEdge(profile, 1, w);
            const int32_t b = pxmCropFindProfileEdge(profile, -1, w);
            if (a >= 0) left = x0 + a;
            if (b >= 0) right = x0 + w - b;
        }
        edges->side[PXM_CROP_LEFT][k - 1] = {left, y0 + r};
        edges->side[PXM_CROP_RIGHT][k - 1] = {right, y0 + r};
    }
    return PXM_OK;
}

PxmError pxmCropFitHorizontalEdge(PxmContext* ctx, const PxmCropPoint* points, PxmCropLine* line,
                                  double* residual) {
    if (!points || !line || !residual) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    const PxmError err = fitEdge(ctx, points, true, line, residual);
    return err ? PXM_FAIL(ctx, err) : PXM_OK;
}

PxmError pxmCropFitVerticalEdge(PxmContext* ctx, const PxmCropPoint* points, PxmCropLine* line,
                                double* residual) {
    if (!points || !line || !residual) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    const PxmError err = fitEdge(ctx, points, false, line, residual);
    return err ? PXM_FAIL(ctx, err) : PXM_OK;
}

// Fits, judges and intersects the sides. The corners come out as x, y pairs: top left, top right,
// bottom left, bottom right.
PxmError pxmCropFitCorners(PxmContext* ctx, const uint32_t* buffer, int32_t stride, int32_t depth,
                           int32_t x0, int32_t y0, int32_t w, int32_t h, const PxmCropEdges* edges,
                           int32_t dpi, int32_t* corners, double* residualSum, double* skew) {
    (void)dpi;
    if (!buffer || !edges || !corners || !residualSum || !skew)
        return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    pxm::Scratch scratch(ctx, (size_t)std::max(w, h), sizeof(double));
    double* profile = scratch.as<double>();
    if (!profile) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);

    PxmCropLine line[4];
    double r[4];
    // Any failed call ends the fitting, but a side with too few points does not: it returns PXM_OK
    // with residual kNoFit.
    PxmError err = pxmCropFitHorizontalEdge(ctx, edges->side[PXM_CROP_TOP], &line[0], &r[0]);
    if (!err) err = pxmCropFitHorizontalEdge(ctx, edges->side[PXM_CROP_BOTTOM], &line[2], &r[2]);
    if (!err) err = pxmCropFitVerticalEdge(ctx, edges->side[PXM_CROP_LEFT], &line[1], &r[1]);
    if (!err) err = pxmCropFitVerticalEdge(ctx, edges->side[PXM_CROP_RIGHT], &line[3], &r[3]);
    if (err) return PXM_FAIL(ctx, err);
    *residualSum = r[0] + r[1] + r[2] + r[3];

    // line[] is indexed top, left, bottom, right.
    double smallest = kBorderResidual;
    int32_t bestSide = -1;
    // The skew comes from the best fitted side and has to be taken before border() overwrites
    // lines. A horizontal side has a = -slope and a vertical one b = -slope, so atan(-a) and
    // atan(b) give a turn of the sheet the same sign. If no residual is under 1e6 the skew is 0.
    for (int32_t s = 0; s < 4; ++s) {
        if (r[s] < smallest) {
            smallest = r[s];
            bestSide = s;
        }
    }
    *skew = bestSide < 0                                          ? 0.0
            : (bestSide == PXM_CROP_TOP || bestSide == PXM_CROP_BOTTOM) ? std::atan(-line[bestSide].a)
                                                                  : std::atan(line[bestSide].b);

    // Replaces a side by the region's first or last row or column. The array r keeps the fitted
    // residuals, so *residualSum is unaffected.
    auto border = [&](int32_t s) {
        switch (s) {
            case PXM_CROP_TOP: line[s] = {0, 1, (double)y0, kBorderResidual}; break;
            case PXM_CROP_LEFT: line[s] = {1, 0, (double)x0, kBorderResidual}; break;
            case PXM_CROP_BOTTOM: line[s] = {0, 1, (double)(y0 + h - 1), kBorderResidual}; break;
            default: line[s] = {1, 0, (double)(x0 + w - 1), kBorderResidual}; break;
        }
    };
    for (int32_t s = 0; s < 4; ++s)
        if (r[s] > kFitLimit) border(s);

    auto meet = [&](const PxmCropLine& p, const PxmCropLine& q, int32_t* out) {
        double x = 0, y = 0;
        int32_t singular = 0;
        pxmSolveLinear2(ctx, p.a, p.b, p.c, q.a, q.b, q.c, &x, &y, &singular);
        // Parallel lines have no common point, and the whole corner search then ends with this
        // code.
        if (singular) return PXM_ERR_NOT_FOUND;
        out[0] = truncated(x);
        out[1] = truncated(y);
        return PXM_OK;
    };
    // Activity on both sides of a split along a middle column (vertical) or
    // row: the edge profile's sums at depths 4 and 8, the ink at depth 1.
    // True when the line before the split stays (the one after goes).
    auto keepFirst = [&](bool column, int32_t at, int32_t split) {
        const int32_t length = column ? h : w;
        // The corner that gives the split can lie outside the region, and with an empty part there
        // is nothing to compare.
        split = std::clamp(split, 0, length);
        if (split == 0) return true;
        if (split == length) return false;
        double before = 0, after = 0;
        if (depth == 1) {
            for (int32_t i = 0; i < length; ++i) {
                // Counts set pixels on either side of the split. The return below compares them as
                // shares of each part's length, multiplied out to avoid dividing: with length
                // 1000, split 200 and counts 150 and 100 it tests 120000 >= 20000, so the first
                // line stays.
                const uint32_t v = column ? pixelAt(buffer, stride, 1, x0 + at, y0 + i)
                                          : pixelAt(buffer, stride, 1, x0 + i, y0 + at);
                (i < split ? before : after) += v;
            }
            // The side with less ink is off the page: its line goes.
            return before * (length - split) >= after * split;
        }
        std::fill(profile, profile + length, 0.0);
        pxmCropEdgeProfile(buffer, stride, depth, x0, y0, at, length,
                           column ? PXM_CROP_COLUMN : PXM_CROP_ROW, profile);
        for (int32_t i = 0; i < length; ++i) (i < split ? before : after) += profile[i];
        // The comparison is turned round from depth 1: here the first line stays when the part
        // before the split has the lower activity for its length.
        return before * (length - split) <= after * split;
    };

    int32_t c[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    // A pass that replaces a side starts again, because the corners it computed used the old line.
    // Three passes allow one replacement for each pair of sides and a last pass to confirm.
    for (int32_t pass = 0; pass < 3; ++pass) {
        err = meet(line[0], line[1], &c[0]);
        if (!err) err = meet(line[0], line[3], &c[2]);
        if (!err) err = meet(line[2], line[1], &c[4]);
        if (!err) err = meet(line[2], line[3], &c[6]);
        if (err) return PXM_FAIL(ctx, err);
        const double top[3] = {line[0].a, line[0].b, line[0].c};
        const double bottom[3] = {line[2].a, line[2].b, line[2].c};
        const double left[3] = {line[1].a, line[1].b, line[1].c};
        const double right[3] = {line[3].a, line[3].b, line[3].c};
        int32_t close = 0;
        pxmLinesClose(ctx, top, bottom, x0, x0 + w, 0, kCoincide, &close);
        if (close) {
            // The probe column is half the top side's length, limited to the region. The split is
            // the top left corner's row, made relative to the region as keepFirst expects.
            const int32_t col = std::clamp((c[2] - c[0]) / 2, 0, w - 1);
            // When both lines follow one edge, just one of them is real; the other becomes the
            // region's side.
            border(keepFirst(true, col, c[1] - y0) ? PXM_CROP_BOTTOM : PXM_CROP_TOP);
            continue;
        }
        pxmLinesClose(ctx, left, right, y0, y0 + h, 1, kCoincide, &close);
        if (close) {
            // The same test for left and right, with the probe row at half the left side's height.
            const int32_t row = std::clamp((c[5] - c[1]) / 2, 0, h - 1);
            border(keepFirst(false, row, c[0] - x0) ? PXM_CROP_RIGHT : PXM_CROP_LEFT);
            continue;
        }
        break;
    }
    std::copy(c, c + 8, corners);
    return PXM_OK;
}

// Runs measuring and fitting in turn. Results go to local variables first, so the caller's values
// stay untouched on failure.
PxmError pxmCropDetectCorners(PxmContext* ctx, const uint32_t* buffer, int32_t stride,
                              int32_t depth, int32_t x0, int32_t y0, int32_t w, int32_t h,
                              int32_t dpi, double* residualSum, double* skew, int32_t* tlx,
                              int32_t* tly, int32_t* trx, int32_t* try_, int32_t* blx,
                              int32_t* bly, int32_t* brx, int32_t* bry) {
    if (!residualSum || !skew || !tlx || !tly || !trx || !try_ || !blx || !bly || !brx || !bry)
        return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmCropEdges edges;
    PxmError err = pxmCropMeasureEdges(ctx, buffer, stride, depth, x0, y0, w, h, &edges);
    if (err) return PXM_FAIL(ctx, err);
    int32_t c[8];
    double sum = 0, angle = 0;
    err = pxmCropFitCorners(ctx, buffer, stride, depth, x0, y0, w, h, &edges, dpi, c, &sum, &angle);
    if (err) return PXM_FAIL(ctx, err);
    *residualSum = sum;
    *skew = angle;
    *tlx = c[0];
    *tly = c[1];
    *trx = c[2];
    *try_ = c[3];
    *blx = c[4];
    *bly = c[5];
    *brx = c[6];
    *bry = c[7];
    return PXM_OK;
}

}  // extern "C"
