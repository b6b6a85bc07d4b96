// Band rendering: one rectangle of an image scaled and converted into a
// band of a converting get stream, by the cached scale-to-grey reduction,
// the cached ordered dither, a diffusion carried from band to band, or a
// crop, the scaling planner and a copy.
#include "zibands.h"

#include <zimage/ziconvert.h>
#include <zimage/zigeom.h>

#include <bit>
#include <cstring>

#include "zicall.h"

namespace {

// Index of the two-level colour 4r + 2g + b in the default 16-entry palette.
constexpr uint8_t kCubeToDefault4[8] = {0, 12, 10, 14, 9, 13, 11, 15};
// The ordered dither's matrix repeats every 16 pixels.
constexpr uint32_t kDitherPeriod = 16;

struct Tables {
    uint8_t identity[256];
    uint8_t grey4[16];
    Tables() {
        for (int i = 0; i < 256; ++i) identity[i] = static_cast<uint8_t>(i);
        for (int i = 0; i < 16; ++i) grey4[i] = static_cast<uint8_t>(17 * i);
    }
};
const Tables kTables;

// Rows of a 4-bit grey image widened into an 8-bit one of the same size,
// each pixel v becoming 17 v and the bits after the width cleared: the
// pixels of the library's 4-to-8 conversion, 32 pixels a step.
bool widenGrey4(PxmContext* ctx, const pixr* from, pixr* to) {
    uint32_t* src = nullptr;
    uint32_t* out = nullptr;
    if (pxmGetOrigin(ctx, from, &src) != PXM_OK || pxmGetOrigin(ctx, to, &out) != PXM_OK ||
        from->width != to->width || from->height != to->height || from->depth != 4 ||
        to->depth != 8)
        return false;
    static_assert(std::endian::native == std::endian::little);
    using V16 = uint8_t __attribute__((vector_size(16)));
    using V4 = uint32_t __attribute__((vector_size(16)));
    const auto w = static_cast<size_t>(from->width);
    const size_t outWords = (8 * w + 31) / 32, srcWords = (4 * w + 31) / 32;
    const uint32_t last = w % 4 ? ~0u << (32 - 8 * (w % 4)) : ~0u;
    // Two 8-bit pixels of a 4-bit byte, the first the high byte.
    auto pair = [](uint32_t b) { return (17 * (b >> 4)) << 8 | 17 * (b & 15); };
    for (int32_t y = 0; y < from->height; ++y) {
        const auto* s = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(src) +
                                                          size_t(y) * from->bytesPerLine);
        auto* o = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) +
                                              size_t(y) * to->bytesPerLine);
        size_t k = 0;
        // Four source words at a time: the nibbles of each byte doubled and
        // interleaved low first give the output words of a source word in
        // swapped order.
        for (; 2 * (k + 4) <= outWords; k += 4) {
            V16 v;
            std::memcpy(&v, s + k, sizeof v);
            V16 lo = v & 15, hi = v >> 4;
            lo |= lo << 4;
            hi |= hi << 4;
            const V4 a = reinterpret_cast<V4>(__builtin_shufflevector(
                lo, hi, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
            const V4 b = reinterpret_cast<V4>(__builtin_shufflevector(
                lo, hi, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31));
            const V4 words[2] = {__builtin_shufflevector(a, a, 1, 0, 3, 2),
                                 __builtin_shufflevector(b, b, 1, 0, 3, 2)};
            std::memcpy(o + 2 * k, words, sizeof words);
        }
        for (; k < srcWords; ++k) {
            const uint32_t word = s[k];
            if (2 * k < outWords) o[2 * k] = pair(word >> 24) << 16 | pair((word >> 16) & 255);
            if (2 * k + 1 < outWords) o[2 * k + 1] = pair((word >> 8) & 255) << 16 | pair(word & 255);
        }
        o[outWords - 1] &= last;
    }
    return true;
}

}  // namespace

ZiDisplayCache::~ZiDisplayCache() {
    DropReducer();
    DropGreyBand();
    DropDither();
}

void ZiDisplayCache::DropPlan() {
    pxmFreeGreyReducePlan(Context(), &plan_);
}

void ZiDisplayCache::DropReducer() {
    DropPlan();
    pxmFreeGreyReduceFilter(Context(), &filter_);
}

void ZiDisplayCache::DropDither() {
    if (dither_) KeepLibrary(pxmDestroyDitherTable(Context(), &dither_));
    dither_ = nullptr;
}

void ZiDisplayCache::DropGreyBand() {
    Destroy(greyBand_);
    greyBand_ = nullptr;
}

ZiImage* ZiDisplayCache::GreyBand(uint32_t width, uint32_t height, uint32_t xDpi, uint32_t yDpi) {
    if (greyBand_ && (greyBand_->Width() != width || greyBand_->Height() != height ||
                      greyBand_->XDpi() != xDpi || greyBand_->YDpi() != yDpi))
        DropGreyBand();
    return greyBand_;
}

void ZiDisplayCache::KeepGreyBand(ZiImage* band) {
    DropGreyBand();
    greyBand_ = band;
}

bool ZiDisplayCache::PrepareReducer(const ZiImage& image, uint32_t x, uint32_t sourceSize,
                                    uint32_t destSize) {
    DropDither();
    PxmContext* ctx = Context();
    if (sourceSize == 0 || destSize == 0 || sourceSize > INT32_MAX) {
        Keep(ZI_ERR_PROCESSING);
        return false;
    }
    if (!filter_ || filterSource_ != sourceSize || filterDest_ != destSize) {
        DropReducer();
        const PxmError err = pxmCreateGreyReduceFilter(ctx, static_cast<int32_t>(destSize),
                                                       static_cast<int32_t>(sourceSize), 4, 8, 3,
                                                       &filter_);
        if (err != PXM_OK) {
            KeepLibrary(err);
            return false;
        }
        filterSource_ = sourceSize;
        filterDest_ = destSize;
    }
    // The plan depends on the image's width too: an image changed in place
    // between streams gets a new one.
    const uint32_t width = image.Width();
    if (plan_ && planX_ == x && planSource_ == sourceSize && planDest_ == destSize &&
        planWidth_ == width)
        return true;
    DropPlan();
    const uint64_t first = uint64_t{destSize} * x / sourceSize;
    const uint64_t full = uint64_t{width} * destSize / sourceSize;
    if (first > INT32_MAX || full > INT32_MAX) {
        Keep(ZI_ERR_PROCESSING);
        return false;
    }
    const PxmError err =
        pxmCreateGreyReducePlan(ctx, filter_, static_cast<int32_t>(first),
                                static_cast<int32_t>(destSize), static_cast<int32_t>(full),
                                image.Library(), &plan_);
    if (err != PXM_OK) {
        KeepLibrary(err);
        return false;
    }
    planX_ = x;
    planSource_ = sourceSize;
    planDest_ = destSize;
    planWidth_ = width;
    return true;
}

bool ZiDisplayCache::PrepareDither(ZI_ImageType paletteType, const uint8_t* levels) {
    DropReducer();
    DropGreyBand();
    // Kept per palette type and level table: another tone map makes a new one.
    if (dither_ && ditherType_ == paletteType &&
        std::memcmp(ditherLevels_, levels, sizeof ditherLevels_) == 0)
        return true;
    DropDither();
    const uint32_t n = paletteType == ZI_TYPE_PALETTE4 ? 2 : 6;
    const PxmError err =
        pxmCreateDitherTable(Context(), n, n, n, levels, levels, levels, &dither_);
    if (err != PXM_OK) {
        KeepLibrary(err);
        return false;
    }
    ditherType_ = paletteType;
    std::memcpy(ditherLevels_, levels, sizeof ditherLevels_);
    return true;
}

ZiDiffusionStrip::~ZiDiffusionStrip() {
    if (active_) End();
}

bool ZiDiffusionStrip::Begin(const ZiImage& source, ZiImage& target, uint32_t x, uint32_t y,
                             const uint8_t* tone) {
    if (active_ || x > INT32_MAX || y > INT32_MAX || target.Width() > INT32_MAX) {
        Keep(ZI_ERR_PROCESSING);
        return false;
    }
    if (!tone) tone = source.Type() == ZI_TYPE_GREY4 ? kTables.grey4 : kTables.identity;
    target_ = &target;
    rows_ = target.Height();
    const PxmError err = pxmFloydStripStart(Context(), source.Library(), static_cast<int32_t>(x),
                                            static_cast<int32_t>(y),
                                            static_cast<int32_t>(target.Width()), tone, &rows_,
                                            &state_);
    if (err != PXM_OK) {
        Keep(ZI_ERR_PROCESSING);
        return false;
    }
    active_ = true;
    return true;
}

bool ZiDiffusionStrip::End() {
    if (!active_ || !state_) {
        Keep(ZI_ERR_PROCESSING);
        return false;
    }
    const PxmError err =
        pxmFloydStripFinish(Context(), static_cast<int32_t>(target_->Width()),
                            static_cast<int32_t>(target_->Height()), &state_, target_->Library());
    active_ = false;
    target_ = nullptr;
    if (err != PXM_OK) {
        Keep(ZI_ERR_PROCESSING);
        return false;
    }
    return true;
}

ZiDisplayCache* ZiImage::DisplayCache() {
    if (!displayCache_) displayCache_ = ZiMake<ZiDisplayCache>(Owner());
    if (!displayCache_) Keep(ZI_ERR_NO_MEMORY);
    return displayCache_;
}

ZiDiffusionStrip* ZiImage::Diffusion() {
    if (!diffusion_) diffusion_ = ZiMake<ZiDiffusionStrip>(Owner());
    if (!diffusion_) Keep(ZI_ERR_NO_MEMORY);
    return diffusion_;
}

bool ZiImage::DiffusionActive() const {
    return diffusion_ && diffusion_->Active();
}

void ZiImage::EndDiffusion() {
    if (diffusion_) diffusion_->End();
}

void ZiImage::DropRenderState() {
    Destroy(diffusion_);
    diffusion_ = nullptr;
    Destroy(displayCache_);
    displayCache_ = nullptr;
}

ZI_Result ZiImage::RenderBand(uint32_t x, uint32_t y, uint32_t w, uint32_t h, ZiImage& band,
                              uint32_t dx, uint32_t dy, uint32_t options, const uint8_t* table) {
    const ZI_ImageType t = type_, T = band.Type();
    const uint32_t B = band.Width(), N = band.Height();
    PxmContext* ctx = Context();
    ZiInstance* owner = Owner();
    if (w == 0 || h == 0 || B == 0 || N == 0 || x > INT32_MAX || y > INT32_MAX ||
        w > INT32_MAX || h > INT32_MAX)
        return Keep(ZI_ERR_PROCESSING);

    // Bilevel to 4-bit grey, reducing: the cached reducer.
    if (t == ZI_TYPE_BILEVEL && T == ZI_TYPE_GREY4 && B < w) {
        ZiDisplayCache* cache = DisplayCache();
        if (!cache || !cache->PrepareReducer(*this, x, w, B)) return owner->Result();
        const uint64_t lines = uint64_t{B} * h / w;
        if (lines == 0) return owner->Result();
        const bool partial = Height() <= uint64_t{y} + h && N > lines;
        ZiImage* temp = partial ? Create(owner, T, B, static_cast<uint32_t>(lines), band.XDpi(),
                                         band.YDpi())
                                : nullptr;
        if (partial && !temp) return owner->Result();
        const uint64_t first = uint64_t{B} * y / w;
        if (Done(pxmReduceToGrey(ctx, library_, static_cast<int32_t>(first), cache->Filter(),
                                 cache->Plan(), (temp ? temp : &band)->library_)) &&
            temp) {
            const ZI_Rect top = {0, 0, B, static_cast<uint32_t>(lines)};
            band.BitBlt(&top, temp, 0, 0, ZI_ROP_COPY);
        }
        Destroy(temp);
        return owner->Result();
    }

    // Colour to a palette without the best quality: the cached dither, its
    // phase set by the display origin.
    if (t == ZI_TYPE_RGB24 && ZiHasPalette(T) &&
        (options & ZI_CONV_QUALITY_MASK) != ZI_CONV_BEST) {
        ZiDisplayCache* cache = DisplayCache();
        if (!cache || !cache->PrepareDither(T, table ? table : kTables.identity))
            return owner->Result();
        PxmRect rect{};
        rect.x = static_cast<int32_t>(x);
        rect.y = static_cast<int32_t>(y);
        rect.width = static_cast<int32_t>(w);
        rect.height = static_cast<int32_t>(h);
        const auto px = static_cast<int32_t>(dx % kDitherPeriod);
        const auto py = static_cast<int32_t>(dy % kDitherPeriod);
        if (T == ZI_TYPE_PALETTE4)
            Done(pxmDitherColorTo4(ctx, library_, &rect, px, py, cache->DitherTable(),
                                   kCubeToDefault4, sizeof kCubeToDefault4, band.library_));
        else
            Done(pxmDitherColorTo8(ctx, library_, &rect, px, py, cache->DitherTable(),
                                   band.library_));
        return owner->Result();
    }

    const bool whole = x == 0 && y == 0 && w == Width() && h == Height();

    // Grey or colour to bilevel by a diffusion whose error runs on into
    // the next band.
    if ((t == ZI_TYPE_GREY4 || t == ZI_TYPE_GREY8 || t == ZI_TYPE_RGB24) &&
        T == ZI_TYPE_BILEVEL && (options & ZI_CONV_BIN_MASK) == ZI_CONV_BIN_DIFFUSE) {
        // The image itself only when it is the band at its own size.
        const bool direct = t != ZI_TYPE_RGB24 && whole && B == w && N == h;
        ZiImage* temp = nullptr;
        if (!direct) {
            temp = Create(owner, t == ZI_TYPE_RGB24 ? ZI_TYPE_GREY8 : t, B, N, band.XDpi(),
                          band.YDpi());
            if (!temp) return owner->Result();
            if (ZiFailed(RenderBand(x, y, w, h, *temp, 0, 0, options, nullptr))) {
                Destroy(temp);
                return owner->Result();
            }
        }
        const ZiImage& source = temp ? *temp : *this;
        ZiDiffusionStrip* strip = Diffusion();
        if (strip && (strip->Active() || strip->Begin(source, band, 0, 0, table)))
            Done(pxmFloydStripFirst(ctx, 0, source.library_, 0, 0, strip->State(),
                                    band.library_));
        Destroy(temp);
        return owner->Result();
    }

    // Bilevel to 8-bit grey, reducing: the cached reducer into a 4-bit band
    // kept between bands, widened into the band in place. The pixels are
    // those of the plain way below; a band the image's end cuts short gets
    // a fresh 4-bit band as that way does.
    if (t == ZI_TYPE_BILEVEL && T == ZI_TYPE_GREY8 && B < w) {
        const bool partial = Height() <= uint64_t{y} + h && N > uint64_t{B} * h / w;
        ZiDisplayCache* cache = partial ? nullptr : DisplayCache();
        if (!partial && !cache) return owner->Result();
        ZiImage* grey = partial ? nullptr : cache->GreyBand(B, N, band.XDpi(), band.YDpi());
        if (!grey) {
            grey = Create(owner, ZI_TYPE_GREY4, B, N, band.XDpi(), band.YDpi());
            if (!grey) return owner->Result();
            if (!partial) {
                grey->MakePart();
                cache->KeepGreyBand(grey);
            }
        }
        if (!ZiFailed(RenderBand(x, y, w, h, *grey, dx, dy, options, nullptr))) {
            if (!widenGrey4(ctx, grey->library_, band.library_))
                Keep(ZI_ERR_PROCESSING);
            else if (table)
                band.MapThroughTable(table, nullptr);
        }
        if (partial) Destroy(grey);
        return owner->Result();
    }

    // Bilevel into a deeper band: through a 4-bit grey band first.
    ZiImage* grey = nullptr;
    if (t == ZI_TYPE_BILEVEL && T != ZI_TYPE_BILEVEL && T != ZI_TYPE_GREY4) {
        grey = Create(owner, ZI_TYPE_GREY4, B, N, band.XDpi(), band.YDpi());
        if (!grey) return owner->Result();
        if (ZiFailed(RenderBand(x, y, w, h, *grey, dx, dy, options, nullptr))) {
            Destroy(grey);
            return owner->Result();
        }
    }

    // Everything else: a crop, the scaling planner, a copy.
    ZiImage* source = grey ? grey : this;
    ZiImage* cropped = nullptr;
    if (!grey && !whole && (Crop(ZI_Rect{x, y, w, h}, &cropped), !cropped)) return owner->Result();
    if (cropped) source = cropped;
    ZiImage* rendered = nullptr;
    source->ScaleAndConvert(B, N, T, options, &rendered);
    Destroy(cropped);
    Destroy(grey);
    if (!rendered) return owner->Result();
    if (table) rendered->MapThroughTable(table, nullptr);
    if (!ZiFailed(owner->Result())) band.BitBlt(nullptr, rendered, 0, 0, ZI_ROP_COPY);
    Destroy(rendered);
    return owner->Result();
}
