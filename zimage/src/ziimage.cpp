// Image objects: making, adopting and destroying them, masks, palettes and
// resolution.
#include "ziimage.h"

#include <cstring>

#include "ziinstance.h"

namespace {

// Builds image objects around library images and keeps their masks, palettes, resolution and
// analysis findings consistent. Create and Derive both end in Wrap, which checks that type and
// pixels agree and takes ownership of the pixels even when it fails. An image owns its mask, and
// SetMask keeps the link in both directions. The analysis state drops findings according to how
// the image was changed.
constexpr uint32_t kBorder = 32;
constexpr uint32_t kFixedOne = 65536;  // 16.16 dots per inch

}  // namespace

uint32_t ZiTypeBits(ZI_ImageType type) {
    switch (type) {
        case ZI_TYPE_BILEVEL:
            return 1;
        case ZI_TYPE_GREY4:
        case ZI_TYPE_PALETTE4:
            return 4;
        case ZI_TYPE_GREY8:
        case ZI_TYPE_PALETTE8:
            return 8;
        case ZI_TYPE_RGB24:
            return 24;
        default:
            return 0;
    }
}

// Yields no palette type, as the depth alone cannot tell grey from palette. Derive therefore tries
// the source's own type first.
ZI_ImageType ZiBitsType(uint32_t bits) {
    switch (bits) {
        case 4:
            return ZI_TYPE_GREY4;
        case 8:
            return ZI_TYPE_GREY8;
        case 24:
            return ZI_TYPE_RGB24;
        default:
            return ZI_TYPE_BILEVEL;
    }
}

bool ZiHasPalette(ZI_ImageType type) {
    return type == ZI_TYPE_PALETTE4 || type == ZI_TYPE_PALETTE8;
}

// Three bytes for each entry: 3 << 4 is 48 for 16 colours and 3 << 8 is 768 for 256.
uint32_t ZiPaletteBytes(ZI_ImageType type) {
    return ZiHasPalette(type) ? 3u << ZiTypeBits(type) : 0;
}

ZiImage* ZiImage::FindOwned(const ZiInstance* instance, ZI_Handle handle) {
    ZiImage* image = Find(handle);
    // An image of another instance is treated like an unknown handle.
    return image && image->Owner() == instance ? image : nullptr;
}

ZiImage* ZiImage::Create(ZiInstance* owner, ZI_ImageType type, uint32_t width, uint32_t height,
                         uint32_t xDpi, uint32_t yDpi) {
    const uint32_t bits = ZiTypeBits(type);
    if (bits == 0 || width > INT32_MAX || height > INT32_MAX) {
        owner->RecordResult(ZI_ERR_BAD_ARGUMENT);
        return nullptr;
    }
    pixr* library = nullptr;
    const auto w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    // RGB24 is stored as three planes of 8 bits, so depth times planes gives the 24 that Wrap
    // checks for.
    const PxmError err =
        type == ZI_TYPE_RGB24
            ? pxmCreateImageEx(owner->Context(), w, h, 8, xDpi * kFixedOne, yDpi * kFixedOne,
                               kBorder, 3, PXM_MODEL_RGB, 0, &library)
            : pxmCreateImage(owner->Context(), w, h, static_cast<int32_t>(bits), xDpi * kFixedOne,
                             yDpi * kFixedOne, kBorder, &library);
    owner->RecordLibrary(err);
    if (err != PXM_OK) return nullptr;
    return Wrap(owner, type, xDpi, yDpi, library);
}

ZiImage* ZiImage::Wrap(ZiInstance* owner, ZI_ImageType type, uint32_t xDpi, uint32_t yDpi,
                       pixr* library) {
    int32_t depth = 0, planes = 0;
    const bool fits = library && pxmGetDepth(owner->Context(), library, &depth) == PXM_OK &&
                      pxmGetPlaneCount(owner->Context(), library, &planes) == PXM_OK &&
                      ZiTypeBits(type) != 0 &&
                      static_cast<uint32_t>(depth * planes) == ZiTypeBits(type);
    ZiImage* image = fits ? ZiMake<ZiImage>(owner) : nullptr;
    if (!image) {
        if (!fits) owner->RecordResult(ZI_ERR_PROCESSING);
        // The pixels are destroyed on every failing path, so callers must not free them after a
        // null return.
        pxmDestroyImage(owner->Context(), &library);
        return nullptr;
    }
    image->library_ = library;
    image->type_ = type;
    image->xDpi_ = xDpi;
    image->yDpi_ = yDpi;
    return image;
}

ZiImage* ZiImage::Derive(const ZiImage& source, pixr* library) {
    ZiInstance* owner = source.Owner();
    int32_t depth = 0, planes = 0;
    // A type of -1 has no bits, so Wrap refuses it and destroys the pixels. This is how an
    // unreadable or unsupported image leaves this function.
    ZI_ImageType type = -1;
    if (library && pxmGetDepth(owner->Context(), library, &depth) == PXM_OK &&
        pxmGetPlaneCount(owner->Context(), library, &planes) == PXM_OK) {
        if (static_cast<uint32_t>(depth * planes) == ZiTypeBits(source.type_))
            type = source.type_;
        else if (planes == 3)
            type = ZI_TYPE_RGB24;
        else if (depth == 1 || depth == 4 || depth == 8)
            type = ZiBitsType(static_cast<uint32_t>(depth));
    }
    ZiImage* image = Wrap(owner, type, source.xDpi_, source.yDpi_, library);
    if (image && source.palette_) {
        image->SetPalette(source.palette_);
        // SetPalette returns nothing, so a failed allocation shows as a palette that is still
        // missing.
        if (ZiHasPalette(image->type_) && !image->palette_) {
            Destroy(image);
            return nullptr;
        }
    }
    return image;
}

ZiImage::~ZiImage() {
    DropRenderState();
    KeepLibrary(pxmDestroyImage(Context(), &library_));
    if (palette_) Owner()->Free(palette_);
    SetMask(nullptr);
}

uint32_t ZiImage::Width() const {
    int32_t w = 0;
    if (!library_ || pxmGetWidth(Context(), library_, &w) != PXM_OK) return 0;
    return static_cast<uint32_t>(w);
}

uint32_t ZiImage::Height() const {
    int32_t h = 0;
    if (!library_ || pxmGetHeight(Context(), library_, &h) != PXM_OK) return 0;
    return static_cast<uint32_t>(h);
}

// Keeps masks in a simple chain: an image cannot be its own mask, a mask has one holder, and the
// candidate's own masks must not lead back here, which would make a loop.
bool ZiImage::MayHold(const ZiImage& mask) const {
    if (&mask == this || (mask.holder_ && mask.holder_ != this)) return false;
    for (const ZiImage* m = mask.mask_; m; m = m->mask_)
        if (m == this) return false;
    return true;
}

void ZiImage::SetMask(ZiImage* mask) {
    // Without this return, setting the same mask again would destroy it and then keep the dead
    // pointer.
    if (mask == mask_) return;
    if (mask_) {
        mask_->holder_ = nullptr;
        Destroy(mask_);
    }
    mask_ = mask;
    if (mask_) mask_->holder_ = this;
}

// The buffer must have room for ZiPaletteBytes of the image's type when a palette is stored.
void ZiImage::GetPalette(uint8_t* buffer) const {
    if (palette_)
        std::memcpy(buffer, palette_, ZiPaletteBytes(type_));
    else
        ZiDefaultPalette(ZiTypeBits(type_), buffer);
}

void ZiImage::SetPalette(const uint8_t* palette) {
    const uint32_t bytes = ZiPaletteBytes(type_);
    if (bytes == 0) return;
    if (!palette_) {
        palette_ = static_cast<uint8_t*>(Owner()->Alloc(bytes));
        if (!palette_) {
            Keep(ZI_ERR_NO_MEMORY);
            return;
        }
    }
    std::memcpy(palette_, palette, bytes);
}

void ZiImage::SetResolution(uint32_t xDpi, uint32_t yDpi) {
    // The whole chain of masks gets the same resolution. The walk stops at the first library
    // error, leaving the masks further down unchanged.
    for (ZiImage* image = this; image; image = image->mask_) {
        image->xDpi_ = xDpi;
        image->yDpi_ = yDpi;
        const PxmError err =
            pxmSetResolution(Context(), image->library_, xDpi * kFixedOne, yDpi * kFixedOne);
        if (err != PXM_OK) {
            KeepLibrary(err);
            return;
        }
    }
}

void ZiAnalysisState::SetCopy(ZiImage* copy) {
    ReleaseCopy();
    copy_ = copy;
    if (copy_) copy_->MakePart();
}

void ZiAnalysisState::ReleaseCopy() {
    ZiOwnedObject::Destroy(copy_);
    copy_ = nullptr;
}

void ZiAnalysisState::Invalidate() {
    textKnown = skewKnown = rectKnown = greyKnown = false;
    ReleaseCopy();
}

void ZiAnalysisState::OnRotate(int32_t tenths) {
    ReleaseCopy();
    rectKnown = false;
    // Quarter turns keep the skew and text findings. A turn by 30 tenths drops the skew but keeps
    // the text finding, and from 50 tenths on that goes too.
    if (tenths % 900 == 0) return;
    skewKnown = false;
    if (tenths >= 50 || tenths <= -50) textKnown = false;
}

void ZiAnalysisState::OnCrop(const ZI_Rect& crop) {
    ReleaseCopy();
    const auto end = [](uint32_t start, uint32_t size) { return uint64_t{start} + size; };
    const bool inside = rectKnown && rect.x >= crop.x && rect.y >= crop.y &&
                        end(rect.x, rect.width) <= end(crop.x, crop.width) &&
                        end(rect.y, rect.height) <= end(crop.y, crop.height);
    // When the known rectangle lies wholly inside the crop, skew and text findings survive.
    // Otherwise the skew is dropped, but a finding of no text is kept, since cutting an image down
    // adds none.
    if (!inside) {
        skewKnown = false;
        if (textFound) textKnown = false;
    }
    // Dropped in either case, as its coordinates refer to the image before the crop.
    rectKnown = false;
}
