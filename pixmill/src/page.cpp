// The page description tree: page, region and pair nodes in 1/2540 inch.
#include <pixmill/page.h>

#include <algorithm>

#include "pxm_internal.h"

namespace {

// Builds, edits and frees a tree in which a page holds a linked list of regions and a pair holds
// two part nodes plus an image. A node's kind decides how its first field is read: first region of
// a page, image of an image region, or first part of a pair. Nodes store the image and node
// pointers they are given, and the setters replace a pointer without releasing the old target.
// Destruction walks down from a node by kind, frees every record it reaches and destroys images
// only when asked to.
constexpr char kSrcFile[] = "page";

// These are the kinds whose first field holds an image; the image getter and setter and
// destroyNode all depend on this test.
bool isImageRegion(int32_t kind) {
    return kind == PXM_NODE_TEXT || kind == PXM_NODE_IMAGE || kind == PXM_NODE_PICTURE;
}

uint32_t roundedDpi(uint32_t res) {
    // Resolutions are 16.16 fixed point, rounded half up: 19693568, which is 300.5, becomes 301.
    // The 64-bit sum keeps the added half from wrapping.
    return (uint32_t)(((uint64_t)res + 32768) / 65536);
}

// Size of an image in units, both axes by the larger rounded resolution.
PxmError imageUnits(PxmContext* ctx, pixr* image, int32_t* width, int32_t* height) {
    pixr* primary = nullptr;
    PxmError err = pxm::checkImage(ctx, image, PXM_ACCEPT_ANY_DEPTH, PXM_ACCEPT_ANY_PLANES,
                                   PXM_ACCEPT_BORDER_32, &primary);
    if (err) return err;
    // One divisor for both axes keeps the pixel aspect: 600 by 300 pixels at 300 by 150 dpi
    // measures 5080 by 2540 units. Zero is refused next because it would be the divisor.
    const uint32_t r = std::max(roundedDpi(primary->xRes), roundedDpi(primary->yRes));
    if (r == 0) return PXM_ERR_BAD_ARG;
    *width = (int32_t)((int64_t)primary->width * PXM_PAGE_UNITS_PER_INCH / r);
    *height = (int32_t)((int64_t)primary->height * PXM_PAGE_UNITS_PER_INCH / r);
    return PXM_OK;
}

// Frees one node record after what it holds was released.
PxmError destroyNode(PxmContext* ctx, int32_t release, PxmPageNode* node);

// Lets a pair with a missing part be destroyed, since destroyNode itself dereferences its node at
// once.
PxmError destroyChild(PxmContext* ctx, int32_t release, PxmPageNode* child) {
    return child ? destroyNode(ctx, release, child) : PXM_OK;
}

// Works depth first and does not follow the next link of the node it is given; only the page
// branch walks siblings. On an error the node's own record stays allocated. Kinds that match no
// branch but pass the range check have just their record freed.
PxmError destroyNode(PxmContext* ctx, int32_t release, PxmPageNode* node) {
    // As unsigned, a negative kind becomes a huge value, so the single comparison below rejects
    // both ends.
    const uint32_t kind = (uint32_t)node->kind;
    if (kind > PXM_NODE_PAIR) return PXM_FAIL(ctx, PXM_ERR_NODE_KIND);
    PxmError err = PXM_OK;
    if (kind == PXM_NODE_PAGE) {
        while (node->first.node) {
            PxmPageNode* region = node->first.node;
            // The link must be read before the region's record is freed.
            PxmPageNode* after = region->next;
            if ((err = destroyNode(ctx, release, region))) return PXM_FAIL(ctx, err);
            // Moving the head after each success means that, if a later region fails, the page
            // lists only regions that still exist.
            node->first.node = after;
        }
    } else if (isImageRegion((int32_t)kind)) {
        if (release) {
            if ((err = pxmDestroyImage(ctx, &node->first.image))) return PXM_FAIL(ctx, err);
            if ((err = pxmDestroyImage(ctx, &node->mask))) return PXM_FAIL(ctx, err);
        }
    } else if (kind == PXM_NODE_PAIR) {
        if ((err = destroyChild(ctx, release, node->first.node))) return PXM_FAIL(ctx, err);
        // Cleared at once so that a second destroy after a later failure does not free this part
        // again.
        node->first.node = nullptr;
        if ((err = destroyChild(ctx, release, node->second))) return PXM_FAIL(ctx, err);
        node->second = nullptr;
        if (release && (err = pxmDestroyImage(ctx, &node->mask))) return PXM_FAIL(ctx, err);
    }
    pxm::freeRecord(ctx, node);
    return PXM_OK;
}

}  // namespace

extern "C" {

// Truncates toward zero: 100 pixels at 300 dpi give 254000 / 300 = 846. A resolution that rounds
// to 0 dpi yields 0 instead of an error, unlike imageUnits.
int32_t pxmPageUnits(int32_t pixels, uint32_t res) {
    const uint32_t r = roundedDpi(res);
    return r ? (int32_t)((int64_t)pixels * PXM_PAGE_UNITS_PER_INCH / r) : 0;
}

// Sets no fields itself, so a caller using it directly should set the kind first: the image and
// part setters refuse a node of the wrong kind.
PxmError pxmPageCreateNode(PxmContext* ctx, PxmPageNode** out) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    auto* node = pxm::newRecord<PxmPageNode>(ctx);
    if (!node) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    *out = node;
    return PXM_OK;
}

PxmError pxmPageCreate(PxmContext* ctx, int32_t width, int32_t height, PxmPageNode** out) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmPageNode* node = nullptr;
    if (PxmError err = pxmPageCreateNode(ctx, &node)) return PXM_FAIL(ctx, err);
    node->kind = PXM_NODE_PAGE;
    node->width = width;
    node->height = height;
    *out = node;
    return PXM_OK;
}

PxmError pxmPageCreateRegion(PxmContext* ctx, int32_t x, int32_t y, pixr* image, pixr* mask,
                             int32_t kind, PxmPageNode** out) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    int32_t w = 0, h = 0;
    // Measuring and the kind check come before allocation, so a refused call leaves no node to
    // free.
    if (PxmError err = imageUnits(ctx, image, &w, &h)) return PXM_FAIL(ctx, err);
    if (!isImageRegion(kind)) return PXM_FAIL(ctx, PXM_ERR_NODE_KIND);
    PxmPageNode* node = nullptr;
    if (PxmError err = pxmPageCreateNode(ctx, &node)) return PXM_FAIL(ctx, err);
    node->kind = kind;
    // The mask is stored without being checked or measured; the node's size comes from the image
    // alone.
    node->mask = mask;
    node->x = x;
    node->y = y;
    node->width = w;
    node->height = h;
    node->first.image = image;
    *out = node;
    return PXM_OK;
}

PxmError pxmPageCreatePair(PxmContext* ctx, int32_t x, int32_t y, pixr* image, PxmPageNode* first,
                           PxmPageNode* second, PxmPageNode** out) {
    if (!image || !out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    int32_t w = 0, h = 0;
    if (PxmError err = imageUnits(ctx, image, &w, &h)) return PXM_FAIL(ctx, err);
    PxmPageNode* node = nullptr;
    if (PxmError err = pxmPageCreateNode(ctx, &node)) return PXM_FAIL(ctx, err);
    node->kind = PXM_NODE_PAIR;
    // A pair keeps its image in the mask field because first already holds a part. It is therefore
    // read with pxmPageGetMask, while pxmPageGetImage refuses a pair.
    node->mask = image;
    node->x = x;
    node->y = y;
    node->width = w;
    node->height = h;
    node->first.node = first;
    node->second = second;
    *out = node;
    return PXM_OK;
}

// The region must not already be in the page's list, or the links could form a loop that the list
// walks never leave. Any position other than PXM_PAGE_APPEND inserts at the front.
PxmError pxmPageAddRegion(PxmContext* ctx, PxmPageNode* page, PxmPageNode* region,
                          int32_t position) {
    if (!page || page->kind != PXM_NODE_PAGE) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (!region) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (!page->first.node) {
        // The region's next link is kept here and when appending, so a chain of regions can be
        // attached in one call.
        page->first.node = region;
    } else if (position == PXM_PAGE_APPEND) {
        PxmPageNode* last = page->first.node;
        while (last->next) last = last->next;
        last->next = region;
    } else {
        // Overwrites the region's next link, so insertion at the front is for a single region, not
        // a chain.
        region->next = page->first.node;
        page->first.node = region;
    }
    return PXM_OK;
}

PxmError pxmPageGetRegionCount(PxmContext* ctx, const PxmPageNode* page, int32_t* count) {
    if (!count) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (!page) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (page->kind != PXM_NODE_PAGE) return PXM_FAIL(ctx, PXM_ERR_NODE_KIND);
    int32_t n = 0;
    // Counts only the page's direct list; a pair counts as one, whatever its parts hold.
    for (const PxmPageNode* r = page->first.node; r; r = r->next) ++n;
    *count = n;
    return PXM_OK;
}

PxmError pxmPageGetRegion(PxmContext* ctx, const PxmPageNode* page, int32_t index,
                          PxmPageNode** region) {
    if (!region) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (!page) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (page->kind != PXM_NODE_PAGE) return PXM_FAIL(ctx, PXM_ERR_NODE_KIND);
    // An index that is negative or past the end is not an error: the call succeeds and hands back
    // null. With two regions, index 2 gives null.
    PxmPageNode* r = index < 0 ? nullptr : page->first.node;
    for (int32_t i = 0; r && i < index; ++i) r = r->next;
    *region = r;
    return PXM_OK;
}

// Replaces only the list head and frees nothing. To drop the first region, read its next link,
// make that the head, then destroy the old region; otherwise the former list is reachable only
// through pointers the caller kept.
PxmError pxmPageSetFirstRegion(PxmContext* ctx, PxmPageNode* page, PxmPageNode* region) {
    if (!page) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (page->kind != PXM_NODE_PAGE) return PXM_FAIL(ctx, PXM_ERR_NODE_KIND);
    page->first.node = region;
    return PXM_OK;
}

PxmError pxmPageGetNext(PxmContext* ctx, const PxmPageNode* node, PxmPageNode** next) {
    if (!next) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (!node) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    *next = node->next;
    return PXM_OK;
}

// Changes this one link only. The node previously linked here, and those after it, leave the list
// unless the caller links them again.
PxmError pxmPageSetNext(PxmContext* ctx, PxmPageNode* node, PxmPageNode* next) {
    if (!node) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    node->next = next;
    return PXM_OK;
}

PxmError pxmPageGetKind(PxmContext* ctx, const PxmPageNode* node, int32_t* kind) {
    // A null node is answered with PXM_NODE_NONE and success, whereas the other getters report an
    // error.
    if (!kind) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    *kind = node ? node->kind : PXM_NODE_NONE;
    return PXM_OK;
}

PxmError pxmPageSetKind(PxmContext* ctx, PxmPageNode* node, int32_t kind) {
    if (!node) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    // Only the tag changes. The first field keeps its old content and is from now on read as the
    // new kind's type, so set matching content before the node is used or destroyed.
    node->kind = kind;
    return PXM_OK;
}

PxmError pxmPageGetBounds(PxmContext* ctx, const PxmPageNode* node, int32_t* x, int32_t* y,
                          int32_t* width, int32_t* height) {
    if (!x || !y || !width || !height) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (!node) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    *x = node->x;
    *y = node->y;
    *width = node->width;
    *height = node->height;
    return PXM_OK;
}

PxmError pxmPageSetBounds(PxmContext* ctx, PxmPageNode* node, int32_t x, int32_t y, int32_t width,
                          int32_t height) {
    if (!node) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    node->x = x;
    node->y = y;
    node->width = width;
    node->height = height;
    return PXM_OK;
}

// Works for every kind; for a pair it returns the image given to pxmPageCreatePair.
PxmError pxmPageGetMask(PxmContext* ctx, const PxmPageNode* node, pixr** mask) {
    if (!mask) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (!node) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    *mask = node->mask;
    return PXM_OK;
}

PxmError pxmPageSetMask(PxmContext* ctx, PxmPageNode* node, pixr* mask) {
    if (!node) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    node->mask = mask;
    return PXM_OK;
}

PxmError pxmPageGetImage(PxmContext* ctx, const PxmPageNode* node, pixr** image) {
    if (!image) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (!node || !isImageRegion(node->kind)) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    *image = node->first.image;
    return PXM_OK;
}

PxmError pxmPageSetImage(PxmContext* ctx, PxmPageNode* node, pixr* image) {
    if (!node) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (!isImageRegion(node->kind)) return PXM_FAIL(ctx, PXM_ERR_NODE_KIND);
    // The bounds still describe the previous image; call pxmPageSetBounds if the size differs.
    node->first.image = image;
    return PXM_OK;
}

PxmError pxmPageGetFirstPart(PxmContext* ctx, const PxmPageNode* node, PxmPageNode** part) {
    if (!part) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (!node) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (node->kind != PXM_NODE_PAIR) return PXM_FAIL(ctx, PXM_ERR_NOT_PAIR);
    *part = node->first.node;
    return PXM_OK;
}

PxmError pxmPageGetSecondPart(PxmContext* ctx, const PxmPageNode* node, PxmPageNode** part) {
    if (!part) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (!node) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (node->kind != PXM_NODE_PAIR) return PXM_FAIL(ctx, PXM_ERR_NOT_PAIR);
    *part = node->second;
    return PXM_OK;
}

PxmError pxmPageSetFirstPart(PxmContext* ctx, PxmPageNode* node, PxmPageNode* part) {
    if (!node) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (node->kind != PXM_NODE_PAIR) return PXM_FAIL(ctx, PXM_ERR_NOT_PAIR);
    // The old part is neither freed nor returned, so fetch it first if it is still needed.
    node->first.node = part;
    return PXM_OK;
}

PxmError pxmPageSetSecondPart(PxmContext* ctx, PxmPageNode* node, PxmPageNode* part) {
    if (!node) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (node->kind != PXM_NODE_PAIR) return PXM_FAIL(ctx, PXM_ERR_NOT_PAIR);
    node->second = part;
    return PXM_OK;
}

// The handle is cleared only on success. Links to the node held by a page, a sibling or a pair are
// not touched, so unlink it before destroying it on its own.
PxmError pxmPageDestroy(PxmContext* ctx, int32_t releaseImages, PxmPageNode** node) {
    if (!node || !*node) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (PxmError err = destroyNode(ctx, releaseImages, *node)) return PXM_FAIL(ctx, err);
    *node = nullptr;
    return PXM_OK;
}

}  // extern "C"
