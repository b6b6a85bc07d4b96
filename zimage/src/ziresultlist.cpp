// The result list of an autoscan session: the analysed page as new image
// objects of the instance placed in the first one's pixels, the other
// regions composed into it.
#include <pixmill/page.h>
#include <zimage/zigeom.h>

#include <algorithm>
#include <cstring>

#include "ziautoscan.h"

namespace {

constexpr uint32_t kEntrySize = 12;
constexpr uint32_t kListHead = 8;
// Scaling of a mask to the reference's resolution: smooth, diffused.
constexpr uint32_t kMaskScaleMode = 3;

uint32_t roundedDpi(uint32_t res) {
    return static_cast<uint32_t>((uint64_t{res} + 32768) / 65536);
}

void putWord(void* buffer, size_t offset, uint32_t value) {
    std::memcpy(static_cast<uint8_t*>(buffer) + offset, &value, sizeof value);
}
uint32_t wordAt(const void* buffer, size_t offset) {
    uint32_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(buffer) + offset, sizeof value);
    return value;
}

// A library image taken out of the description into a new image object at
// its rounded y resolution (both ways); null with -1000 kept.
ZiImage* adopt(ZiInstance* owner, pixr* library, uint32_t* dpi) {
    PxmContext* ctx = owner->Context();
    int32_t depth = 0, planes = 0;
    uint32_t xRes = 0, yRes = 0;
    if (pxmGetDepth(ctx, library, &depth) != PXM_OK ||
        pxmGetPlaneCount(ctx, library, &planes) != PXM_OK ||
        pxmGetResolution(ctx, library, &xRes, &yRes) != PXM_OK) {
        pxmDestroyImage(ctx, &library);
        owner->RecordResult(ZI_ERR_NO_MEMORY);
        return nullptr;
    }
    *dpi = roundedDpi(yRes);
    const uint32_t bits = static_cast<uint32_t>(depth * planes);
    ZiImage* image = ZiImage::Wrap(owner, bits == 1 ? ZI_TYPE_BILEVEL : ZiBitsType(bits), *dpi,
                                   *dpi, library);
    if (!image || !image->Library()) {
        ZiOwnedObject::Destroy(image);
        owner->RecordResult(ZI_ERR_NO_MEMORY);
        return nullptr;
    }
    return image;
}

// n pixels at dpi in pixels at D, rounded.
int64_t atReference(uint32_t n, uint32_t dpi, uint32_t D) {
    return dpi ? (int64_t{dpi} / 2 + int64_t{n} * D) / dpi : 0;
}

// The part of a w x h block at (x, y) that lies inside the reference:
// its rectangle and the offset into the block. False when none does.
bool clipToReference(int64_t x, int64_t y, int64_t w, int64_t h, const ZiImage& R, ZI_Rect* rect,
                     uint32_t* sx, uint32_t* sy) {
    const int64_t W = R.Width(), H = R.Height();
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min(x + w, W), y1 = std::min(y + h, H);
    if (x0 >= x1 || y0 >= y1) return false;
    *rect = ZI_Rect{static_cast<uint32_t>(x0), static_cast<uint32_t>(y0),
                    static_cast<uint32_t>(x1 - x0), static_cast<uint32_t>(y1 - y0)};
    *sx = static_cast<uint32_t>(x0 - x);
    *sy = static_cast<uint32_t>(y0 - y);
    return true;
}

}  // namespace

bool ZiAutoscan::Reported(const PxmPageNode* region, int32_t index) const {
    if (params_.mode == ZI_AUTOSCAN_MODE_PAGE && index > 0) return false;
    return region->kind == PXM_NODE_TEXT || region->kind == PXM_NODE_PICTURE;
}

uint32_t ZiAutoscan::CountReported(const PxmPageNode* page) const {
    uint32_t n = 0;
    int32_t index = 0;
    for (const PxmPageNode* r = page->first.node; r; r = r->next, ++index) n += Reported(r, index);
    return n;
}

void ZiAutoscan::GetResultSize(uint32_t* size) {
    *size = 0;
    if (!analysed_ || handedOut_) {
        Keep(ZI_ERR_NOT_SUPPORTED);
        return;
    }
    PxmPageNode* page = nullptr;
    if (ZiFailed(KeepLibrary(pxmAutoscanGetPage(Context(), state_, &page)))) return;
    if (page->kind == PXM_NODE_PAGE) {
        *size = kListHead + kEntrySize * (CountReported(page) + 1);
        sizeAsked_ = true;
        reportedSize_ = *size;
    } else {
        Keep(ZI_ERR_PROCESSING);
    }
    pxmPageDestroy(Context(), 0, &page);
    // The layers and regions stay the analysis's until a list takes them.
    state_->handedOut = 0;
}

void ZiAutoscan::GetResult(void* buffer) {
    if (!analysed_ || handedOut_) {
        Keep(ZI_ERR_NOT_SUPPORTED);
        return;
    }
    if (!sizeAsked_) {
        Keep(ZI_ERR_BAD_ARGUMENT);
        return;
    }
    PxmContext* ctx = Context();
    PxmPageNode* page = nullptr;
    if (ZiFailed(KeepLibrary(pxmAutoscanGetPage(ctx, state_, &page)))) return;
    const uint32_t n = page->kind == PXM_NODE_PAGE ? CountReported(page) : 0;
    // A list longer than the size reported would overrun the buffer.
    const bool isPage = page->kind == PXM_NODE_PAGE;
    if (!isPage || kListHead + kEntrySize * n > reportedSize_) {
        pxmPageDestroy(ctx, 0, &page);
        state_->handedOut = 0;
        Keep(isPage ? ZI_ERR_BAD_ARGUMENT : ZI_ERR_PROCESSING);
        return;
    }
    // From here on the images leave the analysis, whatever happens.
    handedOut_ = true;
    ZiImage* R = nullptr;
    ZiImage* pending = nullptr;  // made and not listed yet
    uint32_t D = 0, k = 0;
    bool stopped = false;
    int32_t index = 0;
    for (PxmPageNode* region = page->first.node; region && !stopped;
         region = region->next, ++index) {
        if (!Reported(region, index)) continue;
        pixr* library = region->first.image;
        if (!library) {
            Keep(ZI_ERR_PROCESSING);
            stopped = true;
            break;
        }
        region->first.image = nullptr;  // the object ends it from now on
        uint32_t dpi = 0;
        ZiImage* E = adopt(Owner(), library, &dpi);
        if (!E) {
            stopped = true;
            break;
        }
        pending = E;
        if (k == 0) {
            R = E;
            D = dpi;
        }
        const int64_t px = int64_t{region->x} * D / PXM_PAGE_UNITS_PER_INCH;
        int64_t py = int64_t{region->y} * D / PXM_PAGE_UNITS_PER_INCH;
        if (linesBottomUp_) {
            // The strips came upside down: each image is turned back and
            // its place mirrored.
            E->FlipVertical();
            py = int64_t{R->Height()} - atReference(E->Height(), dpi, D) - py - 1;
        }
        bool composed = true;
        ZI_Rect rect{};
        uint32_t sx = 0, sy = 0;
        if (region->mask) {
            pixr* maskLibrary = region->mask;
            region->mask = nullptr;
            uint32_t maskDpi = 0;
            ZiImage* M = adopt(Owner(), maskLibrary, &maskDpi);
            if (!M) {
                stopped = true;
                break;
            }
            if (linesBottomUp_) M->FlipVertical();
            E->SetMask(M);
            E->ApplyMask();
            // The mask at the reference's resolution, whited out of it.
            ZiImage* M2 = M;
            if (maskDpi != D) {
                M2 = nullptr;
                composed = !ZiFailed(M->ScaleToResolution(D, D, kMaskScaleMode, &M2)) && M2;
            }
            if (composed && M2 &&
                clipToReference(px, py, M2->Width(), M2->Height(), *R, &rect, &sx, &sy))
                composed = !ZiFailed(R->BitBlt(&rect, M2, sx, sy, ZI_ROP_NOT_SRC_OR_DST));
            if (M2 && M2 != M) ZiOwnedObject::Destroy(M2);
        } else if (E != R) {
            if (clipToReference(px, py, atReference(E->Width(), dpi, D),
                                atReference(E->Height(), dpi, D), *R, &rect, &sx, &sy))
                composed = !ZiFailed(R->BitBlt(&rect, nullptr, 0, 0, ZI_ROP_WHITE));
        }
        if (!composed) {
            stopped = true;
            break;
        }
        const size_t at = kListHead + size_t{kEntrySize} * k;
        putWord(buffer, at, static_cast<uint32_t>(std::max<int64_t>(px, 0)));
        putWord(buffer, at + 4, static_cast<uint32_t>(std::max<int64_t>(py, 0)));
        putWord(buffer, at + 8, E->Handle());
        pending = nullptr;
        ++k;
    }
    if (!stopped) {
        putWord(buffer, 0, k);
        putWord(buffer, 4, kEntrySize);
    } else {
        // Nothing is handed out: every object made ends with its pixels.
        ZiOwnedObject::Destroy(pending);
        for (uint32_t i = 0; i < k; ++i)
            ZiOwnedObject::Destroy(ZiImage::FindOwned(
                Owner(), wordAt(buffer, kListHead + size_t{kEntrySize} * i + 8)));
    }
    // What no object took (regions left unreported) ends with the list.
    pxmPageDestroy(ctx, 1, &page);
}
