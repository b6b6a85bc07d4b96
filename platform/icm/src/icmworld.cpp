// Colour worlds: a chain of profiles concatenated into transforms of 24-bit
// lines, and bitmaps matched in place through them.
#include <algorithm>
#include <memory>
#include <new>

#include "icm_internal.h"

namespace {

// The most profiles the colour library chains.
constexpr uint16_t kMostProfiles = 255;

// Maps the quality word to flags for the transform; 0 leaves the library's own default precision.
cmsUInt32Number precisionFlags(uint32_t quality) {
    switch (quality) {
        case ICM_QUALITY_DRAFT:
            return cmsFLAGS_LOWRESPRECALC;
        case ICM_QUALITY_BEST:
            return cmsFLAGS_HIGHRESPRECALC;
        case ICM_QUALITY_EXACT:
            return cmsFLAGS_NOOPTIMIZE;
        default:
            return 0;
    }
}

// Either handle may be null, as a world whose second transform could not be made also ends up
// here.
void disposeTransforms(IcmWorld* w) {
    if (w->rgb) cmsDeleteTransform(w->rgb);
    if (w->bgr) cmsDeleteTransform(w->bgr);
    w->rgb = w->bgr = nullptr;
}

}  // namespace

extern "C" {

IcmStatus CWConcatColorWorld(IcmWorldRef* world, const IcmProfileSet* set) {
    if (world == nullptr || set == nullptr) return ICM_ERR_BAD_ARGUMENT;
    *world = nullptr;
    // The two fields must agree, for example count 3 with last 2. The set carries no other length,
    // so count alone decides how many references are read.
    if (set->count == 0 || set->last != set->count - 1) return ICM_ERR_BAD_ARGUMENT;
    // Has to precede the loop, which fills a fixed array of kMostProfiles handles.
    if (set->count > kMostProfiles) return ICM_ERR_CANNOT_CONCAT;
    cmsHPROFILE chain[kMostProfiles];
    for (uint16_t i = 0; i < set->count; ++i) {
        if (set->profiles[i] == nullptr) return ICM_ERR_BAD_ARGUMENT;
        chain[i] = set->profiles[i]->lcms;
    }
    const IcmProfileHeader& source = set->profiles[0]->header;
    // Flags of 0x00080000, for example, give (flags & 0xC0000) >> 18 = 2, saturation.
    const cmsUInt32Number intent = (source.flags & ICM_INTENT_MASK) >> ICM_INTENT_SHIFT;
    const cmsUInt32Number flags = precisionFlags(source.quality);

    auto made = std::unique_ptr<IcmWorld>(new (std::nothrow) IcmWorld);
    if (!made) return ICM_ERR_NO_MEMORY;
    // Both transforms run through the same chain and differ only in byte order. Input and output
    // share one layout, which is what lets CWMatchBitmap() write over its source.
    made->rgb = cmsCreateMultiprofileTransformTHR(nullptr, chain, set->count, TYPE_RGB_8,
                                                  TYPE_RGB_8, intent, flags);
    if (made->rgb)
        made->bgr = cmsCreateMultiprofileTransformTHR(nullptr, chain, set->count, TYPE_BGR_8,
                                                      TYPE_BGR_8, intent, flags);
    // One test covers both failures, because bgr is not even tried when rgb is null. IcmWorld has
    // no destructor, so the transforms must be released by hand.
    if (!made->bgr) {
        disposeTransforms(made.get());
        return ICM_ERR_CANNOT_CONCAT;
    }
    *world = made.release();
    return ICM_OK;
}

IcmStatus CWMatchBitmap(IcmWorldRef world, IcmBitmap* bitmap, IcmProgressProc progress,
                        void* refCon, IcmBitmap* matched) {
    // Dividing rowBytes avoids an overflow of 3 x width. For width 5, 15 bytes pass (15 / 3 = 5)
    // and 14 do not; a negative rowBytes fails as well.
    if (world == nullptr || bitmap == nullptr || matched != nullptr || bitmap->image == nullptr ||
        bitmap->width <= 0 || bitmap->height <= 0 || bitmap->pixelSize != 24 ||
        bitmap->rowBytes / 3 < bitmap->width)
        return ICM_ERR_BAD_ARGUMENT;
    cmsHTRANSFORM t = bitmap->space == ICM_RGB24_SPACE   ? world->rgb
                      : bitmap->space == ICM_BGR24_SPACE ? world->bgr
                                                         : nullptr;
    if (t == nullptr) return ICM_ERR_BAD_ARGUMENT;
    const auto stride = static_cast<size_t>(bitmap->rowBytes);
    // Works in blocks of 16 lines: a height of 40 gives blocks of 16, 16 and 8, and progress hears
    // 40, 24 and 8. Asking before each block is what leaves the remaining lines untouched on a
    // stop.
    for (int32_t y = 0; y < bitmap->height; y += ICM_PROGRESS_LINES) {
        if (progress != nullptr && progress(bitmap->height - y, refCon) != 0)
            return ICM_ERR_CANCELLED;
        const int32_t n = std::min<int32_t>(ICM_PROGRESS_LINES, bitmap->height - y);
        // The offset is computed in size_t, as line times stride can exceed 32 bits.
        uint8_t* lines = bitmap->image + static_cast<size_t>(y) * stride;
        cmsDoTransformLineStride(t, lines, lines, static_cast<cmsUInt32Number>(bitmap->width),
                                 static_cast<cmsUInt32Number>(n),
                                 static_cast<cmsUInt32Number>(stride),
                                 static_cast<cmsUInt32Number>(stride),
                                 static_cast<cmsUInt32Number>(stride * n),
                                 static_cast<cmsUInt32Number>(stride * n));
    }
    return ICM_OK;
}

// A null world is accepted. The transforms go before the record that holds their handles.
void CWDisposeColorWorld(IcmWorldRef world) {
    if (world == nullptr) return;
    disposeTransforms(world);
    delete world;
}

}  // extern "C"
