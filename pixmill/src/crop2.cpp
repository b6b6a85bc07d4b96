// Content area: the bounding rectangle of the marks of a bilevel page,
// found on a map reduced by 4, 8 or 16.
#include <pixmill/crop.h>
#include <pixmill/fill.h>
#include <pixmill/logicops.h>
#include <pixmill/props.h>
#include <pixmill/reduce.h>

#include <algorithm>

#include "pxm_internal.h"

namespace {

// Finds the rectangle around the marks of a 1-bit page. The page is reduced to a small map, black
// regions touching the map's frame are removed if asked, and the first and last set cells in the
// area are scaled back to pixels. The map is freed on all paths once it has been made.
constexpr char kSrcFile[] = "crop2";

constexpr int32_t kEdgePasses = 10;

// Clears from map every black region 4-connected to its frame (as far as
// the fill's passes reach).
PxmError clearFrameRegions(PxmContext* ctx, pixr* map) {
    // Inverted, the frame's black regions become background that the fill can enter from outside.
    // The XOR then leaves just the filled pixels, which the last step erases from the map.
    PxmError err = pxmInvertImage(ctx, map, &map);
    if (err) return err;
    pixr* filled = nullptr;
    err = pxmFillOuterBackground(ctx, map, kEdgePasses, &filled);
    if (!err) err = pxmCombineBinaryImages(ctx, map, PXM_COMBINE_XOR, filled);
    // Runs even after a failed step, to turn the map back; the first error is the one returned.
    const PxmError back = pxmInvertImage(ctx, map, &map);
    if (!err) err = back;
    if (!err) err = pxmCombineBinaryImages(ctx, filled, PXM_COMBINE_ERASE, map);
    pxmDestroyImage(ctx, &filled);
    return err;
}

}  // namespace

extern "C" {

PxmError pxmFindContentArea(PxmContext* ctx, const pixr* image, const PxmRect* area,
                            int32_t margin, int32_t edges, PxmRect* rect) {
    if (!image || !rect) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    const pixr* p = nullptr;
    PxmError err = pxm::checkImage(ctx, image, PXM_ACCEPT_DEPTH_1, PXM_ACCEPT_ONE_PLANE,
                                   PXM_ACCEPT_BORDER_32, &p);
    if (err) return PXM_FAIL(ctx, err);
    if (image->attribute != 0) return PXM_FAIL(ctx, PXM_ERR_ATTRIBUTE);
    pxm::Area a;
    err = pxm::rectArea(p, area, PXM_ERR_RECT_OUTSIDE, &a);
    if (err) return PXM_FAIL(ctx, err);
    const int32_t dpi = (int32_t)((std::max(p->xRes, p->yRes) + 0x8000u) >> 16);

    pixr* map = nullptr;
    pixr* src = const_cast<pixr*>(image);
    int32_t f = 0;
    // Finer scans get a stronger reduction, which keeps the map small: 300 dpi uses 16, 150 uses
    // 8, 100 uses 4.
    if (dpi > 200) {
        f = 16;
        err = pxmReduceRank4(ctx, src, 1, 1, 1, 4, &map);
    } else if (dpi > 100) {
        f = 8;
        err = pxmReduceRank3(ctx, src, 1, 1, 4, &map);
    } else {
        f = 4;
        err = pxmReduceRank2(ctx, src, 1, 4, &map);
    }
    if (!err && edges) err = clearFrameRegions(ctx, map);
    if (err) {
        pxmDestroyImage(ctx, &map);
        return PXM_FAIL(ctx, err);
    }

    // Only the area's cells count.
    const int32_t cx0 = a.x / f, cy0 = a.y / f;
    const int32_t cx1 = std::min(cx0 + a.width / f, map->width) - 1;
    const int32_t cy1 = std::min(cy0 + a.height / f, map->height) - 1;
    int32_t top = -1, bottom = -1, left = INT32_MAX, right = -1;
    // An area smaller than one cell has cx1 < cx0 or cy1 < cy0, so no row is read and the page
    // counts as blank.
    for (int32_t y = cy0; y <= cy1 && cx0 <= cx1; ++y) {
        const uint32_t* row = pxm::rowAt(pxm::originOf(map), (size_t)y, map->bytesPerLine);
        int32_t first = 0, last = 0;
        if (pxmFindFirstSetPixel(row, cx1, cx0, &first) != PXM_OK) continue;
        pxmFindLastSetPixel(row, cx0, cx1, &last);
        if (top < 0) top = y;
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    pxmDestroyImage(ctx, &map);
    if (top < 0) return PXM_FAIL(ctx, PXM_ERR_BLANK_PAGE);
    // The rectangle starts a full cell before the first mark. With f = 8, margin 0 and cells 5 to
    // 9, x is 32 and the last column 80. It is not cut to the image: a mark in cell 0 gives x =
    // -8.
    const int32_t x = (left - 1) * f - margin, y = (top - 1) * f - margin;
    rect->x = x;
    rect->y = y;
    rect->width = (right + 1) * f + margin - x + 1;
    rect->height = (bottom + 1) * f + margin - y + 1;
    return PXM_OK;
}

}  // extern "C"
