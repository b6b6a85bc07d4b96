// Structuring elements built at run time: rectangles, thin-line detectors,
// shape classification, the split of a rectangle into two lines, and an
// element as an image of its cells.
#include <pixmill/morphg.h>
#include <pixmill/props.h>
#include <pixmill/strel.h>

#include "pxm_internal.h"

namespace {
// Builds patterns of hit, miss and don't-care cells for morphology, and classifies, splits and
// converts them. The creators go through start, which reports a failure under its caller's line,
// so they pass its error on without reporting it again. classify decides which shapes
// pxmSplitRectStrel accepts, and pxmStrelToImage hands the cells on as pixels.
constexpr char kSrcFile[] = "streldyn";

// Checks the output and the size, then makes an element of don't-care cells.
PxmError start(PxmContext* ctx, int32_t width, int32_t height, PxmStrel** out, long line) {
    if (!out) return pxm::fail(ctx, kSrcFile, line, PXM_ERR_NULL_POINTER);
    // A filled *out is refused, because storing the new element there would lose the old one.
    if (*out || width < 1 || height < 1) return pxm::fail(ctx, kSrcFile, line, PXM_ERR_BAD_ARG);
    PxmStrel* s = nullptr;
    PxmError err = pxmCreateStrel(ctx, width, height, &s);
    if (err != PXM_OK) return pxm::fail(ctx, kSrcFile, line, err);
    *out = s;
    return PXM_OK;
}

PxmError rect(PxmContext* ctx, int32_t width, int32_t height, int32_t cx, int32_t cy,
              PxmStrel** out, long line) {
    PxmError err = start(ctx, width, height, out, line);
    if (err != PXM_OK) return err;
    PxmStrel* s = *out;
    s->centreX = cx;
    s->centreY = cy;
    for (int32_t j = 0; j < height; ++j)
        for (int32_t i = 0; i < width; ++i) s->cells[j][i] = PXM_CELL_HIT;
    return PXM_OK;
}

bool allHits(const PxmStrel* s) {
    for (int32_t j = 0; j < s->height; ++j)
        for (int32_t i = 0; i < s->width; ++i)
            if (s->cells[j][i] != PXM_CELL_HIT) return false;
    return true;
}

int32_t classify(const PxmStrel* s) {
    bool hits = allHits(s);
    // The order matters: a single hit cell is a horizontal line because height is tested first. A
    // line with any cell that is not a hit is PXM_STREL_LINE_GAP.
    if (s->height == 1 && hits) return PXM_STREL_HLINE;
    if (s->width == 1 && hits) return PXM_STREL_VLINE;
    if (s->height == 1 || s->width == 1) return PXM_STREL_LINE_GAP;
    return hits ? PXM_STREL_RECT : PXM_STREL_OTHER;
}

}  // namespace

extern "C" {

PxmError pxmCreateCenteredRectStrel(PxmContext* ctx, int32_t width, int32_t height,
                                    PxmStrel** out) {
    // An even size has no middle cell, so the centre falls on the left or upper of the two: width
    // 4 gives column 1, width 5 gives column 2.
    return rect(ctx, width, height, (width - 1) / 2, (height - 1) / 2, out, __LINE__);
}

PxmError pxmCreateRectStrel(PxmContext* ctx, int32_t width, int32_t height, int32_t centreX,
                            int32_t centreY, PxmStrel** out) {
    return rect(ctx, width, height, centreX, centreY, out, __LINE__);
}

PxmError pxmCreateThinHLineStrel(PxmContext* ctx, int32_t n, PxmStrel** out) {
    // The bound keeps 2 * n + 1 within int32_t.
    if (n < 0 || n > (INT32_MAX - 1) / 2) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    PxmError err = start(ctx, 5, 2 * n + 1, out, __LINE__);
    if (err != PXM_OK) return err;
    PxmStrel* s = *out;
    s->centreX = 2;
    s->centreY = n;
    // Hits on the middle row with misses n rows above and below match only strokes under 2 * n
    // rows thick: n = 2 makes a 5 by 5 element for at most 3 rows. For n = 0 the three rows
    // coincide, and the hits win because they are written last.
    for (int32_t i = 0; i <= 4; i += 2) {
        s->cells[0][i] = PXM_CELL_MISS;
        s->cells[2 * n][i] = PXM_CELL_MISS;
        s->cells[n][i] = PXM_CELL_HIT;
    }
    return PXM_OK;
}

PxmError pxmCreateThinVLineStrel(PxmContext* ctx, int32_t n, PxmStrel** out) {
    if (n < 0 || n > (INT32_MAX - 1) / 2) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    PxmError err = start(ctx, 2 * n + 1, 5, out, __LINE__);
    if (err != PXM_OK) return err;
    PxmStrel* s = *out;
    s->centreX = n;
    s->centreY = 2;
    // The horizontal pattern turned on its side: columns 0 and 2 * n miss, column n hits, and
    // again the hit must come last for n = 0.
    for (int32_t j = 0; j <= 4; j += 2) {
        s->cells[j][0] = PXM_CELL_MISS;
        s->cells[j][2 * n] = PXM_CELL_MISS;
        s->cells[j][n] = PXM_CELL_HIT;
    }
    return PXM_OK;
}

PxmError pxmClassifyStrel(PxmContext* ctx, const PxmStrel* strel, int32_t* kind) {
    if (!strel) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (!kind) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    *kind = classify(strel);
    return PXM_OK;
}

PxmError pxmSplitRectStrel(PxmContext* ctx, const PxmStrel* strel, PxmStrel** hline,
                           PxmStrel** vline) {
    if (!strel || !hline || !vline || *hline || *vline) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    // A single row or column classifies as a line, so it is refused here.
    if (classify(strel) != PXM_STREL_RECT) return PXM_FAIL(ctx, PXM_ERR_STREL_NOT_RECT);
    // Applying the row and then the column has the effect of the whole rectangle with fewer cells,
    // 8 rather than 15 for 5 by 3. Each line keeps the centre along its own axis.
    PxmError err = rect(ctx, strel->width, 1, strel->centreX, 0, hline, __LINE__);
    if (err == PXM_OK) {
        err = rect(ctx, 1, strel->height, 0, strel->centreY, vline, __LINE__);
        // This also nulls *hline, so a failure leaves both outputs empty.
        if (err != PXM_OK) pxmDestroyStrel(ctx, hline);
    }
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

PxmError pxmStrelToImage(PxmContext* ctx, const PxmStrel* strel, pixr** out) {
    if (!strel || !out || *out) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    pixr* img = nullptr;
    PxmError err = pxmCreateImage(ctx, strel->width, strel->height, 8, 0, 0, 32, &img);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    // Each pixel takes its cell's code. The first failed write ends both loops, and *out is set
    // only for a complete image.
    for (int32_t y = 0; y < strel->height && err == PXM_OK; ++y)
        for (int32_t x = 0; x < strel->width && err == PXM_OK; ++x)
            err = pxmSetPixel(ctx, img, x, y, strel->cells[y][x]);
    if (err != PXM_OK) {
        pxmDestroyImage(ctx, &img);
        return PXM_FAIL(ctx, err);
    }
    *out = img;
    return PXM_OK;
}

}  // extern "C"
