// Grey dilation by any flat shape: a window that slides in a serpentine
// path, adding and removing only the element's edge members at each step.
#include <pixmill/morphg.h>
#include <pixmill/props.h>

#include <algorithm>

#include "morphg_internal.h"

namespace {
// Keeps a count of each grey value under the element and updates it as the element moves by one
// pixel, so a step costs the edge members rather than the whole shape. The source must stay
// unchanged during the walk, because a pixel is read once on entering the window and again on
// leaving it. The image-level call therefore filters into a temporary when source and destination
// are the same.
constexpr char kSrcFile[] = "morphg2";

using pxm::grey::Out8;
using pxm::grey::Plane8;
using pxm::grey::RunningMax;

}  // namespace

namespace pxm::grey {

PxmError maxShape(PxmContext* scratchCtx, const Plane8& src, const PxmGreyStrel* grey,
                  const Out8& dst) {
    const int32_t width = src.width, height = src.height;
    if (width <= 0 || height <= 0) return PXM_OK;
    const int32_t outW = std::min(width, dst.width), outH = std::min(height, dst.height);
    uint32_t lo = 0, hi = 0;
    valueRange(src, &lo, &hi);
    // One counter per value from lo to hi: a range of 20 to 200 takes 181. Outside pixels count as
    // lo, so they stay within the table.
    Scratch counts(scratchCtx, (size_t)(hi - lo + 1), sizeof(uint32_t));
    if (!counts) return PXM_ERR_NO_MEMORY;
    RunningMax win(counts.as<uint32_t>(), lo);
    // Pixels outside the image count as lo.
    auto value = [&](int32_t x, int32_t y) -> uint32_t {
        if (x < 0 || y < 0 || x >= width || y >= height) return lo;
        return pixel8(rowAt(src.origin, (size_t)y, src.stride), x);
    };
    auto apply = [&](const PxmGreyEdge& e, int32_t cx, int32_t cy, bool in) {
        for (uint32_t i = 0; i < e.count; ++i) {
            uint32_t v = value(cx + e.offsets[2 * i], cy + e.offsets[2 * i + 1]);
            in ? win.add(v) : win.remove(v);
        }
    };
    auto write = [&](int32_t x, int32_t y) {
        if (x < outW && y < outH) setPixel8(rowAt(dst.origin, (size_t)y, dst.stride), x, win.max());
    };
    const PxmGreyEdge& east = grey->edges[PXM_DIR_EAST];
    const PxmGreyEdge& north = grey->edges[PXM_DIR_NORTH];
    const PxmGreyEdge& west = grey->edges[PXM_DIR_WEST];
    const PxmGreyEdge& south = grey->edges[PXM_DIR_SOUTH];
    // The window starts one row above the image, at (0, -1), so that the loop's first step down
    // brings it to (0, 0) like any later row change.
    for (uint32_t i = 0; i < grey->memberCount; ++i)
        win.add(value(grey->members[2 * i], -1 + grey->members[2 * i + 1]));
    // Each round goes east along row y and back west along y + 1. A 3 x 2 image is visited as
    // (0,0), (1,0), (2,0), (2,1), (1,1), (0,1).
    for (int32_t y = 0;; y += 2) {
        apply(north, 0, y - 1, false);
        apply(south, 0, y, true);
        write(0, y);
        for (int32_t x = 1; x < width; ++x) {
            // The trailing edge is taken at the old centre and the leading edge at the new one.
            // With members -1, 0, 1 in a row, going from x = 4 to 5 drops pixel 3 and adds pixel
            // 6.
            apply(west, x - 1, y, false);
            apply(east, x, y, true);
            write(x, y);
        }
        if (y + 1 >= height) break;
        apply(north, width - 1, y, false);
        apply(south, width - 1, y + 1, true);
        write(width - 1, y + 1);
        for (int32_t x = width - 2; x >= 0; --x) {
            apply(east, x + 1, y + 1, false);
            apply(west, x, y + 1, true);
            write(x, y + 1);
        }
        if (y + 2 >= height) break;
    }
    return PXM_OK;
}

}  // namespace pxm::grey

extern "C" {

PxmError pxmMaxFilterShape(int32_t width, int32_t height, int32_t dstStride,
                           const uint32_t* srcOrigin, int32_t srcStride, const PxmGreyStrel* grey,
                           uint32_t* dstOrigin) {
    if (!grey || !srcOrigin || !dstOrigin || width < 0 || height < 0) return PXM_ERR_BAD_ARG;
    return pxm::grey::maxShape(nullptr, Plane8{srcOrigin, (size_t)srcStride, width, height}, grey,
                               Out8{dstOrigin, (size_t)dstStride, width, height});
}

PxmError pxmGreyDilateByGreyStrel(PxmContext* ctx, pixr* source, const PxmGreyStrel* grey,
                                  pixr* dest) {
    if (!source || !grey || !dest) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err = pxmValidateImage(ctx, source, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_8,
                                    PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
    if (err == PXM_OK)
        err = pxmValidateImage(ctx, dest, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_8,
                               PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
    if (err == PXM_OK && dest != source && pxm::sharesBuffer(source, dest)) err = PXM_ERR_BAD_ARG;
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    pixr* temp = nullptr;
    pixr* into = dest;
    // Writing over the source would make remove() see a value other than the one added, and the
    // counts would no longer match the window.
    if (dest == source) {
        err = pxmCreateImageLike(ctx, source, &temp);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
        into = temp;
    }
    err = pxm::grey::maxShape(ctx, pxm::grey::planeOf(source), grey, pxm::grey::outOf(into));
    // The copy back waits for the filter to succeed, so a failed filter leaves the source as it
    // was.
    if (err == PXM_OK && temp) {
        pixr* back = source;
        err = pxmDuplicateImage(ctx, temp, &back);
    }
    pxmDestroyImage(ctx, &temp);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

}  // extern "C"
