// Scale to grey: bilevel images reduced to 4-bit grey by counting the white
// pixels of a window per output pixel, with a filter and a plan that the
// caller keeps.
#include <pixmill/reduce.h>

#include <cmath>

#include "pxm_internal.h"

namespace pxm {
// Hands back the sizes a plan was built for, so that pxmReduceToGrey can compare them with the
// filter and both images before a row is read.
void greyReducePlanShape(const PxmGreyReducePlan* plan, int32_t* windowWidth, int32_t* windowRows,
                         int32_t* srcWidth, int32_t* count, int32_t* lastOffset);
}

namespace {

constexpr const char* kSrcFile = "reduce4";
// The bits of a window row index its table directly, so 8 pixels mean 256 entries per row and 3
// rows at most 768.
constexpr int32_t kMaxWindowWidth = 8, kMaxWindowRows = 3;

// width and rows are the window that is read, after the caller's limits; extent is what the scale
// alone asks for. With d = 1, s = 10 and limits 8 and 3 this is {8, 3, 10}.
struct Window {
    int32_t width, rows, extent;
};

// Both directions start from the same extent, so the window is square unless a limit cuts it. d =
// 2, s = 5 gives ceil(2.5) = 3.
Window windowFor(int32_t d, int32_t s, int32_t maxWidth, int32_t maxRows) {
    const int32_t n = pxmBoxFilterExtent((double)d / s, 1.0);
    return {n < maxWidth ? n : maxWidth, n < maxRows ? n : maxRows, n};
}

// Has to pass before windowFor runs: s and the scale are divisors there, and the width limit
// bounds the shift that sizes the tables. d may not exceed s, so there is no enlarging, and the
// tables are scaled for 4-bit output.
bool filterArgsOk(int32_t d, int32_t s, int32_t outDepth, int32_t maxWidth, int32_t maxRows) {
    return d >= 1 && s >= 1 && d <= s && outDepth == 4 && maxWidth >= 1 &&
           maxWidth <= kMaxWindowWidth && maxRows >= 1 && maxRows <= kMaxWindowRows;
}

}  // namespace

extern "C" {

// Rounds up before the support is applied, and cuts after it: a scale of 0.4 gives 3 with support
// 1.0, but 1 (from 1.5) with support 0.5.
int32_t pxmBoxFilterExtent(double scale, double support) {
    return (int32_t)(std::ceil(1.0 / scale) * support);
}

// The header is followed by one table of 2^windowWidth words per window row and one closing word:
// a window of 8 x 3 needs 4 * 769 = 3076 bytes beyond the header.
size_t pxmGreyReduceFilterSize(int32_t windowWidth, int32_t windowRows) {
    return sizeof(PxmGreyReduceFilter) + 4 * ((size_t)windowRows * ((size_t)1 << windowWidth) + 1);
}

// Equal weights that add up to 1, so an all-white window reaches the full level; 3 x 3 gives 1/9
// per pixel.
void pxmBoxFilterWeights(double* weights, int32_t windowWidth, int32_t windowRows) {
    const int32_t n = windowWidth * windowRows;
    for (int32_t i = 0; i < n; ++i) weights[i] = 1.0 / n;
}

// Reads windowWidth and windowRows from the filter, so they have to be set first. Adding one entry
// per window row gives the grey level of the whole window, with no pixel counted singly at run
// time.
void pxmFillGreyReduceTables(PxmGreyReduceFilter* filter, const double* weights) {
    const int32_t p = (int32_t)filter->windowWidth, t = (int32_t)filter->windowRows;
    uint32_t* tables = const_cast<uint32_t*>(pxmGreyReduceTables(filter));
    // Level 15 with 24 fraction bits, so the level of a sum stands in the bits from 24 up.
    const double levels = 15.0 * 16777216.0;
    for (int32_t row = 0; row < t; ++row) {
        for (uint32_t b = 0; b < (1u << p); ++b) {
            // The weights of the window pixels that are clear in b.
            double w = 0;
            // The leftmost window pixel is the highest of the p bits. For p = 3 and b = 011
            // binary, x = 0 alone is clear and the entry takes just its weight.
            for (int32_t x = 0; x < p; ++x)
                if (!((b >> (p - 1 - x)) & 1)) w += weights[row * p + x];
            // The 0.9 lifts sums that floating point leaves slightly under a whole number. For 3 x
            // 3 an all-clear row gives 83886080, and three of them make exactly 15 * 2^24; one
            // unit less would drop the level to 14.
            tables[(row << p) + b] = (uint32_t)(levels * w + 0.9);
        }
    }
    // The closing word, which pxmGreyReduceFilterSize counts but entryCount does not.
    tables[(size_t)t << p] = 0;
}

// The caller's block must have the size pxmGreyReduceFilterSize gives for the limited window, not
// for the extent. If the weights cannot be allocated, the header is already written but the tables
// are not.
PxmError pxmBuildGreyReduceFilter(PxmGreyReduceFilter* filter, int32_t d, int32_t s,
                                  int32_t outDepth, int32_t maxWidth, int32_t maxRows) {
    if (!filter || !filterArgsOk(d, s, outDepth, maxWidth, maxRows)) return PXM_ERR_BAD_ARG;
    const Window win = windowFor(d, s, maxWidth, maxRows);
    filter->phases = 1;
    filter->scale = (double)d / s;
    filter->windowWidth = (uint32_t)win.width;
    filter->windowRows = (uint32_t)win.rows;
    filter->widthExtent = (uint32_t)win.extent;
    filter->rowExtent = (uint32_t)win.extent;
    filter->entryCount = (uint32_t)(win.rows << win.width);
    double* weights =
        static_cast<double*>(pxm::heapCalloc((size_t)win.width * win.rows, sizeof(double)));
    if (!weights) return PXM_ERR_NO_MEMORY;
    pxmBoxFilterWeights(weights, win.width, win.rows);
    pxmFillGreyReduceTables(filter, weights);
    pxm::heapFree(weights);
    return PXM_OK;
}

// *filter must be null on entry, so a filter still held is not overwritten, and it stays null on
// failure. The block is sized from the same windowFor result that pxmBuildGreyReduceFilter
// computes again, so the two must agree.
PxmError pxmCreateGreyReduceFilter(PxmContext* ctx, int32_t d, int32_t s, int32_t outDepth,
                                   int32_t maxWidth, int32_t maxRows,
                                   PxmGreyReduceFilter** filter) {
    if (!filter || *filter) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (!filterArgsOk(d, s, outDepth, maxWidth, maxRows)) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    const Window win = windowFor(d, s, maxWidth, maxRows);
    auto* block = static_cast<PxmGreyReduceFilter*>(
        pxm::allocIn(ctx, PXM_SET_RECORDS, pxmGreyReduceFilterSize(win.width, win.rows)));
    if (!block) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    const PxmError err = pxmBuildGreyReduceFilter(block, d, s, outDepth, maxWidth, maxRows);
    if (err != PXM_OK) {
        pxm::freeRecord(ctx, block);
        return PXM_FAIL(ctx, err);
    }
    *filter = block;
    return PXM_OK;
}

// The source supplies just its width and bytes per line here; its pixels are not read.
// pxmReduceToGrey later refuses a source of another width.
PxmError pxmCreateGreyReducePlan(PxmContext* ctx, const PxmGreyReduceFilter* filter, int32_t c0,
                                 int32_t count, int32_t fullWidth, const pixr* source,
                                 PxmGreyReducePlan** plan) {
    const pixr* src = nullptr;
    PxmError err = pxm::checkImage(ctx, source, PXM_ACCEPT_DEPTH_1, PXM_ACCEPT_ONE_PLANE,
                                   PXM_ACCEPT_BORDER_32, &src);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (!filter || !plan || *plan || count < 1 || fullWidth < 1 || c0 < 0)
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    const size_t size =
        pxmGreyReducePlanSize(filter, c0, count, fullWidth, src->width, (int32_t)src->bytesPerLine);
    auto* block = static_cast<PxmGreyReducePlan*>(pxm::allocIn(ctx, PXM_SET_RECORDS, size));
    if (!block) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    err = pxmBuildGreyReducePlan(filter, c0, count, fullWidth, src->width,
                                 (int32_t)src->bytesPerLine, block);
    if (err != PXM_OK) {
        pxm::freeRecord(ctx, block);
        return PXM_FAIL(ctx, err);
    }
    *plan = block;
    return PXM_OK;
}

void pxmReduceToGreyRows(const uint32_t* srcData, int32_t srcStride, uint32_t* outOrigin,
                         int32_t outStride, int32_t outWidth, int32_t outHeight, int32_t r0,
                         const PxmGreyReduceFilter* filter, const PxmGreyReducePlan* plan) {
    // Output row r looks at source position r * step, plus 32 for the border rows that srcData
    // starts with.
    const double step = 1.0 / filter->scale;
    const int32_t half = (int32_t)filter->windowWidth / 2;
    double y = r0 * step + 32.0;
    for (int32_t row = 0; row < outHeight; ++row, y += step) {
        // The small addend keeps a position that repeated addition left just under a whole number
        // from falling to the row before. With step 2, a window 2 wide and r0 = 0, the first rows
        // are 31, 33, 35.
        const int64_t first = (int64_t)(y - half + 0.00001);
        pxmGreyReduceRow(pxm::rowAt(outOrigin, (size_t)row, (size_t)outStride),
                         pxm::rowAt(srcData, (size_t)first, (size_t)srcStride), srcStride / 4,
                         (int32_t)filter->windowWidth, (int32_t)filter->windowRows, outWidth, plan,
                         pxmGreyReduceTables(filter));
    }
}

PxmError pxmReduceToGrey(PxmContext* ctx, const pixr* source, int32_t r0,
                         const PxmGreyReduceFilter* filter, const PxmGreyReducePlan* plan,
                         pixr* out) {
    const pixr* src = nullptr;
    pixr* dst = nullptr;
    PxmError err = pxm::checkImage(ctx, source, PXM_ACCEPT_DEPTH_1, PXM_ACCEPT_ONE_PLANE,
                                   PXM_ACCEPT_BORDER_32, &src);
    if (err == PXM_OK)
        err = pxm::checkImage(ctx, out, PXM_ACCEPT_DEPTH_4, PXM_ACCEPT_ONE_PLANE,
                              PXM_ACCEPT_BORDER_32, &dst);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (!filter || !plan || r0 < 0) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    int32_t cw, ch, planWidth, count, lastOffset;
    pxm::greyReducePlanShape(plan, &cw, &ch, &planWidth, &count, &lastOffset);
    // The plan and filter must share one window shape, since the plan's positions index the
    // filter's tables. An output narrower than the plan is accepted, a wider one is not.
    if (cw != (int32_t)filter->windowWidth || ch != (int32_t)filter->windowRows ||
        planWidth != src->width || dst->width > count)
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    // Leaves before lastY, which for height 0 would describe the row before the first.
    if (dst->width == 0 || dst->height == 0) return PXM_OK;
    // Every window word lies in its row and the buffer holds the word after
    // it: the last row read is not the buffer's last.
    const int64_t fullHeight = (int64_t)src->height + 64;
    const double step = 1.0 / filter->scale;
    // The position the row loop reaches last, by the same formula as in pxmReduceToGreyRows; a
    // change to one must be made in the other. For 100 source rows, step 2, a 2 x 2 window and 50
    // output rows, lastY is 130 and lastFirst 129, and 131 is below 164.
    const double lastY = (r0 + (double)(dst->height - 1)) * step + 32.0;
    const int64_t lastFirst = (int64_t)(lastY - cw / 2 + 0.00001);
    if ((int64_t)lastOffset + 4 > (int64_t)src->bytesPerLine || lastFirst + ch >= fullHeight)
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    pxmReduceToGreyRows(src->data, (int32_t)src->bytesPerLine, pxm::originOf(dst),
                        (int32_t)dst->bytesPerLine, dst->width, dst->height, r0, filter, plan);
    return PXM_OK;
}

// Clears the caller's pointer, so a second call finds nothing to free. The record itself is
// released through its context, so a null ctx clears the pointer and no more.
PxmError pxmFreeGreyReduceFilter(PxmContext* ctx, PxmGreyReduceFilter** filter) {
    if (!filter) return PXM_OK;
    if (ctx && *filter) pxm::freeRecord(ctx, *filter);
    *filter = nullptr;
    return PXM_OK;
}

PxmError pxmFreeGreyReducePlan(PxmContext* ctx, PxmGreyReducePlan** plan) {
    if (!plan) return PXM_OK;
    if (ctx && *plan) pxm::freeRecord(ctx, *plan);
    *plan = nullptr;
    return PXM_OK;
}

}  // extern "C"
