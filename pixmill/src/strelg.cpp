// Grey elements: the members of a flat element and its edges in the eight
// neighbour directions.
#include <pixmill/morphg.h>
#include <pixmill/props.h>

#include "pxm_internal.h"

namespace {
// Turns a flat element into lists of 16-bit x, y offsets from its centre: its members and, for
// each of eight directions, the members with no neighbour that way. pxmGreyStrelFromStrel draws
// the element as an image; pxmGreyStrelFromImage counts the cells, has pxmCreateGreyStrel allocate
// to those counts, then fills the lists. All edge lists share one block that starts at
// edges[0].offsets.
constexpr char kSrcFile[] = "strelg";

// Neighbour directions, y downwards: E, NE, N, NW, W, SW, S, SE.
constexpr int kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
// The index here is also the index into edgeCounts and edges, so reordering changes what each list
// means. Directions k and k + 4 are opposites.
constexpr int kDy[8] = {0, -1, -1, -1, 0, 1, 1, 1};

}  // namespace

extern "C" {

PxmError pxmCreateGreyStrel(PxmContext* ctx, uint32_t memberCount, const uint32_t edgeCounts[8],
                            PxmGreyStrel** out) {
    if (!out || !edgeCounts || *out) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    // Eight 32-bit counts can add up to more than 32 bits hold.
    uint64_t total = 0;
    for (int k = 0; k < 8; ++k) total += edgeCounts[k];
    auto* g = pxm::newRecord<PxmGreyStrel>(ctx);
    // Each allocation runs only if the one before succeeded, so a null block stands for a failure
    // anywhere in the chain. The extra pair keeps the size above zero for an empty element.
    int16_t* members = g ? pxm::newRecord<int16_t>(ctx, 2 * (size_t)memberCount + 2) : nullptr;
    PxmGreyEdge* edges = members ? pxm::newRecord<PxmGreyEdge>(ctx, 8) : nullptr;
    int16_t* block = edges ? pxm::newRecord<int16_t>(ctx, 2 * (size_t)total + 2) : nullptr;
    if (!block) {
        pxm::freeRecord(ctx, edges);
        pxm::freeRecord(ctx, members);
        pxm::freeRecord(ctx, g);
        return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    }
    g->memberCount = memberCount;
    g->members = members;
    g->edges = edges;
    size_t at = 0;
    for (int k = 0; k < 8; ++k) {
        edges[k].count = edgeCounts[k];
        // With counts 3 and 2 first, list 1 starts at block + 6 and list 2 at block + 10.
        edges[k].offsets = block + at;
        at += 2 * (size_t)edgeCounts[k];
    }
    *out = g;
    return PXM_OK;
}

PxmError pxmDestroyGreyStrel(PxmContext* ctx, PxmGreyStrel** grey) {
    if (!grey || !*grey) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    PxmGreyStrel* g = *grey;
    // The shared block is reachable only through edges, so it has to go first.
    if (g->edges) pxm::freeRecord(ctx, g->edges[0].offsets);
    pxm::freeRecord(ctx, g->edges);
    pxm::freeRecord(ctx, g->members);
    pxm::freeRecord(ctx, g);
    *grey = nullptr;
    return PXM_OK;
}

PxmError pxmGreyStrelFromImage(PxmContext* ctx, const pixr* cells, int32_t centreX,
                               int32_t centreY, PxmGreyStrel** out) {
    if (!out || *out) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    PxmError err =
        pxmValidateImage(ctx, cells, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_1 | PXM_ACCEPT_DEPTH_8,
                         PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    const int32_t w = cells->width, h = cells->height;
    // Offsets are 16-bit.
    auto fits = [](int64_t v) { return v >= -32768 && v <= 32767; };
    // Testing the extreme offsets in 64 bits makes the int16_t casts below lossless.
    if (!fits(-(int64_t)centreX) || !fits((int64_t)w - 1 - centreX) || !fits(-(int64_t)centreY) ||
        !fits((int64_t)h - 1 - centreY))
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    auto member = [&](int32_t x, int32_t y) {
        uint32_t v = 0;
        // Cells outside the image count as empty, so members on its border are edges there.
        return x >= 0 && y >= 0 && x < w && y < h && pxmGetPixel(ctx, cells, x, y, &v) == PXM_OK &&
               v != 0;
    };
    uint32_t count = 0, edgeCounts[8] = {};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            if (!member(x, y)) continue;
            ++count;
            // An edge cell along k is one that reaches a new pixel when the element moves one step
            // along k. A row of three cells has one edge to E, one to W and three in each other
            // direction.
            for (int k = 7; k >= 0; --k) edgeCounts[k] += !member(x + kDx[k], y + kDy[k]);
        }
    PxmGreyStrel* g = nullptr;
    err = pxmCreateGreyStrel(ctx, count, edgeCounts, &g);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    // This pass must test the cells exactly as the counting pass did, or a list would run into the
    // next one in the block.
    uint32_t m = 0, fill[8] = {};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            if (!member(x, y)) continue;
            int16_t dx = (int16_t)(x - centreX), dy = (int16_t)(y - centreY);
            g->members[2 * m] = dx;
            g->members[2 * m + 1] = dy;
            ++m;
            for (int k = 7; k >= 0; --k) {
                if (member(x + kDx[k], y + kDy[k])) continue;
                g->edges[k].offsets[2 * fill[k]] = dx;
                g->edges[k].offsets[2 * fill[k] + 1] = dy;
                ++fill[k];
            }
        }
    *out = g;
    return PXM_OK;
}

PxmError pxmGreyStrelFromStrel(PxmContext* ctx, const PxmStrel* strel, PxmGreyStrel** out) {
    if (!strel) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    pixr* cells = nullptr;
    PxmError err = pxmStrelToImage(ctx, strel, &cells);
    // Any cell with a non-zero code becomes a member.
    if (err == PXM_OK) err = pxmGreyStrelFromImage(ctx, cells, strel->centreX, strel->centreY, out);
    pxmDestroyImage(ctx, &cells);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

}  // extern "C"
