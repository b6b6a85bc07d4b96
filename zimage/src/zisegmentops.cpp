// Segments: the picture regions of a page as a segment list, a page split
// along such a list into a bilevel text layer and picture images, and
// segment images merged back into one image.
#include <pixmill/fthresh.h>
#include <pixmill/halftone.h>
#include <pixmill/morph.h>
#include <pixmill/props.h>
#include <pixmill/strel.h>
#include <zimage/ziconvert.h>
#include <zimage/zigeom.h>

#include <algorithm>
#include <cstring>

#include "zianalysisops.h"
#include "ziinstance.h"

namespace {

constexpr int32_t kCloseStrel = 40;

// v x to / from, rounded, in 64 bits (from is not 0).
uint64_t rescale(uint64_t v, uint32_t to, uint32_t from) {
    // Adding half the divisor rounds to nearest: 100 from 300 to 200 dpi gives (20000 + 150) / 300
    // = 67, where plain division would give 66.
    return (v * to + from / 2) / from;
}

// Saturating keeps an oversized position beyond the page edge, where the x < pageW tests reject
// it. A plain cast could wrap it back onto the page.
uint32_t clampWord(uint64_t v) {
    return static_cast<uint32_t>(std::min<uint64_t>(v, UINT32_MAX));
}

}  // namespace

// Destroys the masks first, while their handles can still be read from the list, then the list
// itself. Handles that no longer resolve are skipped, so a partly filled list can be passed as
// well.
void ZiFreeSegmentList(ZiInstance* owner, ZI_SegmentList* list) {
    if (!list) return;
    for (uint32_t i = 0; i < list->count; ++i)
        if (ZiImage* mask = ZiImage::FindOwned(owner, list->entries[i].mask))
            ZiOwnedObject::Destroy(mask);
    owner->Free(list);
}

// Cuts the link on both sides, so the mask survives the image that held it and does not keep a
// pointer to it. Returns null when there was no mask.
ZiImage* ZiImage::ReleaseMask() {
    ZiImage* mask = mask_;
    if (mask) mask->holder_ = nullptr;
    mask_ = nullptr;
    return mask;
}

// Runs the text analysis, searches for picture regions by one of two routes depending on the page
// type, then turns the rectangles found into list entries with cropped masks. After the early
// returns, each failure runs through ok to one common cleanup.
ZI_Result ZiImage::FindSegments(ZI_SegmentList** out) {
    if (ZiFailed(AnalyseTextLines())) return Owner()->Result();
    // The status is cleared so that it does not become the result of the search. Whether the page
    // counts as blank is decided by textFound on the next line.
    if (Owner()->Result() == ZI_BLANK_PAGE) Owner()->ClearResult();
    if (!analysis_.textFound) return Keep(ZI_BLANK_PAGE);
    // The search level and region sizes below are derived from the resolution and would mean
    // nothing at 0.
    if (xDpi_ == 0 || yDpi_ == 0) return Keep(ZI_ERR_PROCESSING);
    PxmContext* ctx = Context();
    // Only the horizontal resolution counts: 150 gives 1, 200 and 299 give 2, 300 gives 4.
    const int32_t level = xDpi_ < 200 ? 1 : xDpi_ < 300 ? 2 : 4;
    PxmRect* rects = nullptr;
    pixr* regions = nullptr;
    pixr* closed = nullptr;
    bool ok = true;
    if (type_ == ZI_TYPE_BILEVEL) {
        pixr* searched = library_;
        // At the lowest level the search runs on a closed duplicate. The closing is done in place
        // on that duplicate, so the page's own pixels stay as they are.
        if (level == 1) {
            PxmStrel* strel = nullptr;
            ok = Done(pxmDuplicateImage(ctx, library_, &closed)) &&
                 Done(pxmGetStdStrel(ctx, kCloseStrel, &strel)) &&
                 Done(pxmClose(ctx, closed, strel, &closed));
            searched = closed;
        }
        // Half the resolution is half an inch in pixels, 150 at 300 dpi, so the sizes follow the
        // scan resolution.
        ok = ok && Done(pxmFindHalftoneRegions(ctx, searched, level, 2, 1,
                                               static_cast<int32_t>(xDpi_ / 2),
                                               static_cast<int32_t>(yDpi_ / 2), &rects, &regions));
    } else {
        pixr* primary = nullptr;
        int32_t first = 0, second = 0;
        ok = Done(pxmGetPrimaryPlane(ctx, library_, &primary));
        // Pages up to 48 pixels wide skip the automatic threshold and use the middle of the grey
        // range: 8 of 16 levels or 128 of 256.
        if (ok && Width() <= 48) {
            first = second = type_ == ZI_TYPE_GREY4 ? 8 : 128;
        } else if (ok) {
            int32_t valid = 0, dense = 0;
            pixr* unused = nullptr;
            ok = Done(pxmAutoThreshold(ctx, primary, nullptr, 0, &first, &second, &valid, &dense,
                                       &unused));
            pxmDestroyImage(ctx, &unused);
            // Raises very low thresholds, so an automatic result of 0 or 1 becomes 2.
            first = std::max(first, 2);
            second = std::max(second, 2);
        }
        if (ok) {
            // Kept in the analysis so that each entry below can carry it. SegmentImage later uses
            // it as the upper level when stretching the cut picture.
            analysis_.greyLevel = static_cast<uint32_t>(first);
            analysis_.greyKnown = true;
            // The size arguments are 80% of the horizontal and 40% of the vertical resolution: 240
            // and 120 pixels at 300 dpi. The products are formed in 64 bits so they cannot
            // overflow.
            ok = Done(pxmFindPictureRects(
                ctx, primary, second, first, level, 2, 1,
                static_cast<int32_t>(uint64_t{xDpi_} * 80 / 100),
                static_cast<int32_t>(uint64_t{yDpi_} * 40 / 100), 2, &rects, &regions));
        }
    }
    // Counted first because the list is one block. No rectangles still produces a list, with count
    // 0.
    uint32_t count = 0;
    for (const PxmRect* r = rects; ok && r; r = r->next) ++count;
    ZI_SegmentList* list = nullptr;
    if (ok) {
        // Header of 8 bytes plus 24 per entry, so three regions take 80. The zeroed memory
        // matters: entries not yet filled have mask 0 if the cleanup runs early.
        list = static_cast<ZI_SegmentList*>(Owner()->Calloc(1, 8 + size_t{24} * count));
        ok = list != nullptr;
        if (!ok) Keep(ZI_ERR_NO_MEMORY);
    }
    if (ok) {
        // Set before any mask exists, so that ZiFreeSegmentList covers the masks made so far when
        // a later one fails.
        list->count = count;
        list->entrySize = sizeof(ZI_Segment);
        ZI_Segment* entry = list->entries;
        for (const PxmRect* r = rects; ok && r; r = r->next, ++entry) {
            entry->x = static_cast<uint32_t>(r->x);
            entry->y = static_cast<uint32_t>(r->y);
            entry->width = static_cast<uint32_t>(r->width);
            entry->height = static_cast<uint32_t>(r->height);
            entry->greyLevel = analysis_.greyKnown ? analysis_.greyLevel : 0;
            pixr* cropped = nullptr;
            // The mask is the region's own cut-out of the page-sized region image, so it starts at
            // the rectangle's corner and not at the page's.
            ok = Done(pxmCropImage(ctx, regions, r, &cropped));
            ZiImage* mask = ok ? Wrap(Owner(), ZI_TYPE_BILEVEL, xDpi_, yDpi_, cropped) : nullptr;
            if (ok && !mask) {
                Keep(ZI_ERR_NO_MEMORY);
                ok = false;
            }
            if (mask) entry->mask = mask->Handle();
        }
    }
    pxmDestroyImage(ctx, &regions);
    pxmDestroyRectList(ctx, &rects);
    pxmDestroyImage(ctx, &closed);
    // On failure the masks go with the list and *out is not written.
    if (!ok) {
        ZiFreeSegmentList(Owner(), list);
        return Owner()->Result();
    }
    *out = list;
    return Owner()->Result();
}

// Cuts and scales the pictures first, while the page still has its original type and resolution.
// The page itself is then converted into the bilevel text layer, and last the pictures are erased
// from it and masked.
ZI_Result ZiImage::SegmentImage(const ZI_SegmentList* list, uint32_t bx, uint32_t by, uint32_t px,
                                uint32_t py, ZI_PlacedImageList** out) {
    // Copied because the conversion of the page below changes its resolution, while the list's
    // coordinates stay on the original grid.
    const uint32_t xr = xDpi_, yr = yDpi_;
    // Every position below is divided by the page's resolution.
    if (xr == 0 || yr == 0) return Keep(ZI_ERR_PROCESSING);
    const uint32_t n = list->count;
    // One entry more than there are regions, for the text layer: 8 + 12 * (n + 1) bytes, so 44 for
    // two regions.
    auto* placed =
        static_cast<ZI_PlacedImageList*>(Owner()->Calloc(1, 20 + size_t{12} * n));
    if (!placed) return Keep(ZI_ERR_NO_MEMORY);
    // These two hold images that are not yet reachable through the list, so that the cleanup can
    // find them.
    ZiImage* making = nullptr;
    ZiImage* scaledMask = nullptr;
    bool ok = true;
    for (uint32_t i = 0; ok && i < n; ++i) {
        const ZI_Segment& s = list->entries[i];
        const ZI_Rect rect = {s.x, s.y, s.width, s.height};
        ok = !ZiFailed(Crop(rect, &making)) && making &&
             !ZiFailed(making->ScaleToResolution(px, py, ZI_CONV_BEST | ZI_CONV_BIN_DIFFUSE,
                                                 nullptr));
        // The type tested is still the original one, because the page is converted only after this
        // loop.
        if (ok && s.greyLevel != 0 && type_ != ZI_TYPE_BILEVEL)
            ok = !ZiFailed(making->StretchLevels(0, static_cast<int32_t>(s.greyLevel), nullptr));
        if (!ok) break;
        ZI_PlacedImage& p = placed->entries[i + 1];
        // Positions move to the picture resolution: x = 600 on a 300 dpi page at 150 dpi becomes
        // 300.
        p.x = clampWord(rescale(s.x, px, xr));
        p.y = clampWord(rescale(s.y, py, yr));
        p.image = making->Handle();
        // From here the list entry accounts for the image. Leaving the pointer set would make the
        // cleanup destroy it twice.
        making = nullptr;
    }
    // No output pointer is given, so the page itself is converted, and the next line puts its own
    // handle into entry 0.
    ok = ok && !ZiFailed(ScaleConvertToResolution(bx, by, ZI_TYPE_BILEVEL,
                                                  ZI_CONV_BEST | ZI_CONV_BIN_ADAPTIVE, nullptr));
    if (ok) placed->entries[0] = {0, 0, Handle()};
    for (uint32_t i = 0; ok && i < n; ++i) {
        const ZI_Segment& s = list->entries[i];
        const uint32_t pageW = Width(), pageH = Height();
        const uint32_t x = clampWord(rescale(s.x, bx, xr)), y = clampWord(rescale(s.y, by, yr));
        ZiImage* segment = Find(placed->entries[i + 1].image);
        if (s.mask == 0) {
            // Rounding can push a region off the scaled page: x = 2549 from 300 to 100 dpi gives
            // 850, which lies outside a page 850 wide. The test also keeps the unsigned pageW - x
            // from wrapping.
            if (x < pageW && y < pageH) {
                const ZI_Rect area = {
                    x, y, std::min(clampWord(rescale(s.width, bx, xr)), pageW - x),
                    std::min(clampWord(rescale(s.height, by, yr)), pageH - y)};
                ok = !ZiFailed(BitBlt(&area, nullptr, 0, 0, ZI_ROP_WHITE));
            }
            continue;
        }
        ZiImage* mask = FindOwned(Owner(), s.mask);
        if (!mask) {
            Keep(ZI_ERR_BAD_IMAGE);
            ok = false;
            break;
        }
        ZiImage* put = mask;
        if (mask->XDpi() != bx || mask->YDpi() != by) {
            // With equal resolutions the mask can be scaled in place, as the picture needs the
            // same size. Otherwise a separate copy serves the text layer, and the mask is later
            // scaled to the picture resolution without passing through the bilevel one.
            if (bx == px && by == py)
                ok = !ZiFailed(mask->ScaleToResolution(bx, by, ZI_CONV_BEST, nullptr));
            else
                ok = !ZiFailed(mask->ScaleToResolution(bx, by, ZI_CONV_BEST, &scaledMask)) &&
                     scaledMask;
            if (scaledMask) put = scaledMask;
        }
        if (ok && x < pageW && y < pageH) {
            // The picture's pixels leave the text layer.
            const ZI_Rect area = {x, y, std::min(put->Width(), pageW - x),
                                  std::min(put->Height(), pageH - y)};
            ok = !ZiFailed(BitBlt(&area, put, 0, 0, ZI_ROP_NOT_SRC_OR_DST));
        }
        Destroy(scaledMask);
        // Must be reset, or the next region could use this copy as its own mask.
        scaledMask = nullptr;
        // The mask has to match the picture's resolution before it is attached and applied.
        ok = ok && !ZiFailed(mask->ScaleToResolution(px, py, ZI_CONV_BEST, nullptr));
        if (ok) {
            segment->SetMask(mask);
            ok = !ZiFailed(segment->ApplyMask());
        }
    }
    if (ok) {
        // The count is filled in only on success, which is why the cleanup below loops over n.
        placed->count = n + 1;
        placed->entrySize = sizeof(ZI_PlacedImage);
        *out = placed;
        return Owner()->Result();
    }
    Destroy(making);
    Destroy(scaledMask);
    // Starts at entry i + 1: entry 0 stands for the page itself, which must not be destroyed.
    for (uint32_t i = 0; i < n; ++i) {
        ZiImage* segment = Find(placed->entries[i + 1].image);
        if (!segment) continue;
        // The caller's masks stay with the caller's list.
        const ZI_Handle held = segment->Mask() ? segment->Mask()->Handle() : 0;
        // Masks named in the list are detached before the segment is destroyed, so the list can
        // still be freed with its masks, as AutoSegment does after a failure.
        for (uint32_t k = 0; held && k < n; ++k)
            if (list->entries[k].mask == held) {
                segment->ReleaseMask();
                break;
            }
        Destroy(segment);
    }
    Owner()->Free(placed);
    return Owner()->Result();
}

ZI_Result ZiImage::AutoSegment(uint32_t bx, uint32_t by, uint32_t px, uint32_t py,
                               ZI_PlacedImageList** out) {
    ZI_SegmentList* list = nullptr;
    // Compares with ZI_OK, so a blank page also stops here with its status kept and *out
    // unwritten.
    if (FindSegments(&list) != ZI_OK || !list) return Owner()->Result();
    if (ZiFailed(SegmentImage(list, bx, by, px, py, out))) {
        ZiFreeSegmentList(Owner(), list);
        return Owner()->Result();
    }
    // The masks now belong to the segment images.
    Owner()->Free(list);
    return Owner()->Result();
}

ZI_Result ZiImage::MergeSegments(ZI_PlacedImageList* placed, bool destroy, uint32_t options) {
    if (placed->count == 0) return Owner()->Result();
    // Places and scales are relative to this image, even when it is not the target.
    ZiImage* base = Find(placed->entries[0].image);
    if (!base) return Keep(ZI_ERR_BAD_IMAGE);
    bool baseMerged = false;
    for (uint32_t i = 0; i < placed->count; ++i) {
        ZI_PlacedImage& entry = placed->entries[i];
        ZiImage* e = Find(entry.image);
        // The target may be in the list itself. It is neither merged into itself nor destroyed.
        if (e == this) continue;
        if (!e) return Keep(ZI_ERR_BAD_IMAGE);
        // Stopping here leaves the remaining images alive, while those already merged may be gone
        // with their handles set to 0.
        if (ZiFailed(MergeOne(*e, entry.x, entry.y, *base, options))) break;
        if (!destroy) continue;
        // Destroying the base has to wait, because each later MergeOne still reads its size and
        // resolution.
        if (e == base) {
            baseMerged = true;
            continue;
        }
        Destroy(e);
        entry.image = 0;
    }
    if (destroy && baseMerged) {
        Destroy(base);
        placed->entries[0].image = 0;
    }
    return Owner()->Result();
}

ZI_Result ZiImage::MergeOne(ZiImage& e, uint32_t x, uint32_t y, ZiImage& base, uint32_t options) {
    const uint64_t tw = Width(), th = Height(), bw = base.Width(), bh = base.Height();
    // Sizes and resolutions multiply beyond 32 bits; none of them may be 0
    // below a division.
    const uint64_t wDiv = bw * e.XDpi(), hDiv = bh * e.YDpi();
    if (wDiv == 0 || hDiv == 0) return Keep(ZI_ERR_PROCESSING);
    // Brings the image to the base's resolution and then to the target's scale. With a target 1000
    // wide, a base of 2000 at 300 dpi and an image of 400 at 150 dpi: 1000 * 400 * 300 / (2000 *
    // 150) = 400.
    const uint64_t w = tw * e.Width() * base.XDpi() / wDiv;
    const uint64_t h = th * e.Height() * base.YDpi() / hDiv;
    uint32_t bits = ZI_CONV_BEST;
    const bool isBase = &e == &base;
    // The base is made bilevel adaptively whatever the options say. For the others, bit 0 of
    // options chooses adaptive over diffused conversion, and only when the target is bilevel.
    if (isBase)
        bits = ZI_CONV_BEST | ZI_CONV_BIN_ADAPTIVE;
    else if (type_ == ZI_TYPE_BILEVEL)
        bits = (options & 1) ? ZI_CONV_BEST | ZI_CONV_BIN_ADAPTIVE
                             : ZI_CONV_BEST | ZI_CONV_BIN_DIFFUSE;
    const ZI_ImageType et = e.Type();
    if ((et == ZI_TYPE_BILEVEL || et == ZI_TYPE_GREY4 || et == ZI_TYPE_GREY8) &&
        type_ != ZI_TYPE_BILEVEL)
        bits |= ZI_CONV_DEFAULT_PALETTE;
    // An image that shrinks to nothing is left out without an error.
    if (w == 0 || h == 0) return Owner()->Result();
    if (w > INT32_MAX || h > INT32_MAX) return Keep(ZI_ERR_BAD_ARGUMENT);
    ZiImage* scaled = nullptr;
    // The conversion goes into a new image, so the source keeps its pixels. Success is judged
    // below by the pointer and the owner's status.
    e.ScaleAndConvert(static_cast<uint32_t>(w), static_cast<uint32_t>(h), type_, bits, &scaled);
    if (!scaled || ZiFailed(Owner()->Result())) {
        Destroy(scaled);
        return Owner()->Result();
    }
    scaled->SetResolution(xDpi_, yDpi_);
    // Places shrink or grow with the target: x = 500 on a base 2000 wide lands at 250 on a target
    // 1000 wide. The wDiv and hDiv test has already ruled out bw or bh being 0.
    const ZI_Rect area = {clampWord(tw * x / bw), clampWord(th * y / bh), scaled->Width(),
                          scaled->Height()};
    if (scaled->Mask()) scaled->ApplyMask();
    if (!ZiFailed(Owner()->Result())) {
        // The base overwrites its area, while the others are ANDed onto what is there. The base
        // therefore has to come first, as it does by being entry 0; copied later, it would wipe
        // out earlier merges.
        BitBlt(&area, scaled, 0, 0, isBase ? ZI_ROP_COPY : ZI_ROP_AND);
        if (isBase && scaled->HasStoredPalette() && ZiHasPalette(type_)) {
            uint8_t palette[768];
            scaled->GetPalette(palette);
            SetPalette(palette);
        }
    }
    Destroy(scaled);
    return Owner()->Result();
}
