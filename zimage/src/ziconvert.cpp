// Image type conversion at the same size: depth changes of grey images,
// grey and palettes to colour, colour and palettes to grey, palette
// remapping, colour to palettes by diffusion or ordered dither, grey to
// bilevel by threshold, diffusion or the strip binarizer; and the export
// ZI_ScaleAndDepthConv, whose other sizes come with scaling.
#include <pixmill/binarize.h>
#include <pixmill/color.h>
#include <pixmill/dither.h>
#include <pixmill/floyd.h>
#include <pixmill/props.h>
#include <pixmill/prxform.h>
#include <pixmill/pxm_scale.h>
#include <pixmill/rasterop.h>
#include <zimage/ziconvert.h>

#include <algorithm>
#include <cstring>

#include "zicall.h"

namespace {

// Converts images between bilevel, grey, palette and colour, either in place or into a new image
// when an out pointer is given. ConvertType picks the route: two chained steps, ordered dither,
// the strip binarizer, or one direct step in ConvertRow. Errors are recorded on the owning
// instance, and the steps read its result to decide whether to go on. A new image is handed out
// only once its pixels, palette and mask are in place, and intermediate library images are
// released on failure.
constexpr uint32_t kBorder = 32;
// One in 16.16 fixed point. Resolutions are multiplied by it for the library: 300 dpi becomes
// 19660800.
constexpr uint32_t kFixedOne = 65536;
constexpr int32_t kBinarizeStrip = 64;
// Index of the two-level colour 4r + 2g + b in the default 16-entry palette.
constexpr uint8_t kCubeToDefault4[8] = {0, 12, 10, 14, 9, 13, 11, 15};

void identity(uint8_t* table) {
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
}

}  // namespace

// Compares squared distances in red, green and blue; the largest, 3 * 255 * 255 = 195075, fits
// easily. Both palettes need n entries, and n may be at most 256 because indices are stored as
// bytes. Table entries from n on are left as they were.
void ZiNearestPaletteIndices(const uint8_t* source, const uint8_t* target, uint32_t n,
                             uint8_t* table) {
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* s = source + 3 * i;
        uint32_t best = 0;
        int32_t bestDistance = INT32_MAX;
        // An exact match ends the search. The strict comparison below keeps the lowest index among
        // equal distances, so duplicate colours map to their first entry.
        for (uint32_t j = 0; j < n && bestDistance != 0; ++j) {
            const uint8_t* t = target + 3 * j;
            const int32_t dr = s[0] - t[0], dg = s[1] - t[1], db = s[2] - t[2];
            const int32_t distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = j;
            }
        }
        table[i] = static_cast<uint8_t>(best);
    }
}

// Builds a library palette of tableSize entries from packed triples. Entries beyond n stay zero,
// and triples beyond tableSize are ignored. The caller releases the result with
// ZiFreePaletteRecord.
PxmPalette* ZiMakePaletteRecord(ZiInstance* owner, const uint8_t* triples, uint32_t n,
                                uint32_t tableSize) {
    auto* record = static_cast<PxmPalette*>(ZiOwnerAlloc(owner, sizeof(PxmPalette)));
    if (!record) return nullptr;
    record->count = static_cast<uint16_t>(tableSize);
    record->flags = 1;
    record->entries = static_cast<uint8_t*>(owner->Calloc(tableSize, 4));
    if (!record->entries) {
        owner->Free(record);
        owner->RecordResult(ZI_ERR_NO_MEMORY);
        return nullptr;
    }
    // Source entries are three bytes wide and record entries four: entry 5 moves from offset 15 to
    // offset 20, and its fourth byte stays zero.
    for (uint32_t i = 0; i < n && i < tableSize; ++i)
        std::memcpy(record->entries + 4 * i, triples + 3 * i, 3);
    return record;
}

void ZiFreePaletteRecord(ZiInstance* owner, PxmPalette* record) {
    if (!record) return;
    // The entries go first, since their pointer is read from the record. A null record is
    // accepted, so callers can release without testing.
    owner->Free(record->entries);
    owner->Free(record);
}

// The caller gives up the three planes whatever happens: a failure destroys them here, so the
// caller must not destroy them again.
PxmError ZiMakeColorFromPlanes(PxmContext* context, pixr* planes[3], pixr** out) {
    const PxmError err = pxmCreatePlaneSet(context, planes, 3, PXM_MODEL_RGB, out);
    if (err != PXM_OK)
        for (int i = 0; i < 3; ++i) pxmDestroyImage(context, &planes[i]);
    return err;
}

ZI_Result ZiImage::ScaleAndConvert(uint32_t width, uint32_t height, ZI_ImageType type,
                                   uint32_t options, ZiImage** out) {
    if (width != Width() || height != Height())
        return ScaleToOtherSize(width, height, type, options, out);
    // Analysis results describe the old pixels, so they are dropped before an in-place change.
    // With out this image stays as it is and keeps them.
    if (!out) analysis_.Invalidate();
    return type != type_ ? ConvertType(type, options, out) : Copy(out);
}

ZI_Result ZiImage::ConvertType(ZI_ImageType type, uint32_t options, ZiImage** out) {
    if (!out) analysis_.Invalidate();
    const ZI_ImageType t = type_;
    if (type == t) return Copy(out);
    // A type without a bit depth is unknown and is refused before any route is chosen.
    if (ZiTypeBits(type) == 0) return Keep(ZI_ERR_PROCESSING);
    const bool best = (options & ZI_CONV_QUALITY_MASK) == ZI_CONV_BEST;

    // Chained rows: to an intermediate type, then that image in place.
    ZI_ImageType via = -1;
    // Most chained pairs have no case in ConvertRow. Each intermediate leads to the target
    // directly, so the recursion ends after one extra step: colour to bilevel runs as colour to
    // 8-bit grey, then grey to bilevel.
    if (t == ZI_TYPE_GREY4 && type == ZI_TYPE_PALETTE8) via = ZI_TYPE_GREY8;
    if (t == ZI_TYPE_PALETTE4 && (type == ZI_TYPE_BILEVEL || type == ZI_TYPE_GREY8))
        via = ZI_TYPE_GREY4;
    if ((t == ZI_TYPE_PALETTE8 || t == ZI_TYPE_RGB24) &&
        (type == ZI_TYPE_BILEVEL || type == ZI_TYPE_GREY4))
        via = ZI_TYPE_GREY8;
    // ConvertRow also has a direct nearest-colour case for this pair. Best quality goes through
    // colour instead, to reach error diffusion.
    if (t == ZI_TYPE_PALETTE8 && type == ZI_TYPE_PALETTE4 && best) via = ZI_TYPE_RGB24;
    if (via >= 0) {
        ConvertType(via, options, out);
        ZiImage* first = out ? *out : this;
        // The outcome of the first step is read from the instance, not from the return value.
        if (!first || ZiFailed(Owner()->Result())) return Owner()->Result();
        // The second step works in place on the intermediate image, so no third image is needed.
        // The same options are passed on, which lets the binarizer settings take effect in this
        // step.
        if (ZiFailed(first->ConvertType(type, options, nullptr)) && out) {
            Destroy(*out);
            *out = nullptr;
        }
        return Owner()->Result();
    }

    // Ordered dither brings the mask along itself.
    if (t == ZI_TYPE_RGB24 && ZiHasPalette(type) && !best)
        return DitherToPalette(Width(), Height(), type, out);

    // A new image takes a copy of the mask, unless it is bilevel.
    ZiImage* mask = nullptr;
    // The comma expression ignores the result of Copy and judges by the pointer: a mask that is
    // still null means the copy failed.
    if (out && type != ZI_TYPE_BILEVEL && mask_ && (mask_->Copy(&mask), !mask))
        return Owner()->Result();
    const uint32_t bin = options & ZI_CONV_BIN_MASK;
    // The binarizer serves only best quality with one of these two modes. Other grey to bilevel
    // requests go through the depth conversion in ConvertRow.
    if ((t == ZI_TYPE_GREY4 || t == ZI_TYPE_GREY8) && type == ZI_TYPE_BILEVEL && best &&
        (bin == ZI_CONV_BIN_ADAPTIVE || bin == ZI_CONV_BIN_TABLE))
        Binarize(options, 0, out);
    else
        ConvertRow(type, options, mask, out);
    // In place, a bilevel result drops the mask once it succeeded.
    if (!out && type == ZI_TYPE_BILEVEL && !ZiFailed(Owner()->Result())) SetMask(nullptr);
    return Owner()->Result();
}

// One direct row of the conversion table into a new library image (with
// out, or where the row cannot work in place) or into the image itself.
ZI_Result ZiImage::ConvertRow(ZI_ImageType type, uint32_t options, ZiImage* mask, ZiImage** out) {
    PxmContext* ctx = Context();
    const uint32_t quality = options & ZI_CONV_QUALITY_MASK;
    // Best gives method 3, quality 1 gives 2, and anything else gives 1.
    const int32_t method = quality == ZI_CONV_BEST ? 3 : quality == 1 ? 2 : 1;
    const ZI_ImageType t = type_;
    // Holds either a new library image or, in place, library_ itself. The failure path compares
    // the two to decide whether it may destroy it.
    pixr* made = nullptr;
    // Room for 256 triples. It also serves as scratch for the source palette, so only storePalette
    // decides whether its contents go onto the result.
    uint8_t palette[768];
    bool storePalette = false;
    auto rampPalette = [&](uint32_t bits) {
        ZiGreyRampPalette(bits, palette);
        storePalette = true;
    };
    auto depth = [&](int32_t bits) {
        return Done(pxmConvertDepth(ctx, library_, bits, 0, method, &made));
    };
    // The same pixels: a copy with out, the library image itself in place.
    auto same = [&] {
        if (out) return Done(pxmDuplicateImage(ctx, library_, &made));
        made = library_;
        return true;
    };
    // Pixels through a table, into a new image with out.
    auto map = [&](pixr* source, const uint8_t* table, pixr** into) {
        // In place the target is preset to the source, which makes the mapping write over it. A
        // source other than library_ leaves the target as the caller set it.
        if (!out && source == library_) *into = library_;
        return Done(pxmMapThroughTable(ctx, source, table, into));
    };
    // An 8-bit grey library image (consumed) and two copies as the three
    // planes of a colour image.
    auto colour = [&](pixr* grey) {
        // Unset planes start as null, so the cleanup below can go over all three whichever copy
        // failed.
        pixr* planes[3] = {grey, nullptr, nullptr};
        if (!Done(pxmDuplicateImage(ctx, grey, &planes[1])) ||
            !Done(pxmDuplicateImage(ctx, grey, &planes[2]))) {
            for (pixr*& p : planes) pxmDestroyImage(ctx, &p);
            return false;
        }
        return Done(ZiMakeColorFromPlanes(ctx, planes, &made));
    };
    auto toColour = [&](uint32_t entries) {
        GetPalette(palette);
        PxmPalette* record = ZiMakePaletteRecord(Owner(), palette, entries, entries);
        const bool ok = record && Done(pxmPaletteToColor(ctx, library_, nullptr, record, &made));
        ZiFreePaletteRecord(Owner(), record);
        return ok;
    };
    // Palette P of n entries to the nearest entries of target.
    auto nearest = [&](uint32_t n, const uint8_t* target) {
        // Matches the image's own palette, read into the scratch buffer. The table starts as
        // identity, so with 16 entries the values from 16 to 255 map to themselves.
        GetPalette(palette);
        uint8_t table[256];
        identity(table);
        ZiNearestPaletteIndices(palette, target, n, table);
        return map(library_, table, &made);
    };

    bool ok = false;
    uint8_t buffer[768];
    // Source and target type are packed into one number, which stays unique while every type is
    // below 8.
    switch (t * 8 + type) {
        case ZI_TYPE_BILEVEL * 8 + ZI_TYPE_GREY4:
        case ZI_TYPE_GREY8 * 8 + ZI_TYPE_GREY4:
            ok = depth(4);
            break;
        case ZI_TYPE_BILEVEL * 8 + ZI_TYPE_GREY8:
        case ZI_TYPE_GREY4 * 8 + ZI_TYPE_GREY8:
            ok = depth(8);
            break;
        case ZI_TYPE_GREY4 * 8 + ZI_TYPE_BILEVEL:
        case ZI_TYPE_GREY8 * 8 + ZI_TYPE_BILEVEL:
            ok = depth(1);
            break;
        case ZI_TYPE_BILEVEL * 8 + ZI_TYPE_PALETTE4:
        case ZI_TYPE_GREY8 * 8 + ZI_TYPE_PALETTE4:
            // The 4-bit grey value becomes the index into a grey ramp, so the pixels need no
            // further change.
            ok = depth(4);
            rampPalette(4);
            break;
        case ZI_TYPE_BILEVEL * 8 + ZI_TYPE_PALETTE8:
            ok = depth(8);
            rampPalette(8);
            break;
        case ZI_TYPE_BILEVEL * 8 + ZI_TYPE_RGB24: {
            ok = depth(8);
            pixr* grey = made;
            // Cleared because the colour step consumes the grey image. A pointer left here would
            // make the failure path destroy it a second time.
            made = nullptr;
            ok = ok && colour(grey);
            break;
        }
        case ZI_TYPE_GREY4 * 8 + ZI_TYPE_PALETTE4:
            // Pixels stay as they are; only the type and the added ramp palette differ.
            ok = same();
            rampPalette(4);
            break;
        case ZI_TYPE_GREY4 * 8 + ZI_TYPE_RGB24: {
            pixr* grey = nullptr;
            ok = Done(pxmConvertGrey4To8(ctx, library_, &grey)) && colour(grey);
            break;
        }
        case ZI_TYPE_GREY8 * 8 + ZI_TYPE_PALETTE8:
            // With the default palette the grey values are translated into its indices. Without it
            // the values themselves index a 256-entry ramp and the pixels stay.
            if (options & ZI_CONV_DEFAULT_PALETTE) {
                uint8_t table[256];
                GreyIndexTable(table);
                ok = map(library_, table, &made);
                ZiDefaultPalette(8, palette);
                storePalette = true;
            } else {
                ok = same();
                rampPalette(8);
            }
            break;
        case ZI_TYPE_GREY8 * 8 + ZI_TYPE_RGB24: {
            pixr* grey = nullptr;
            // A copy is needed even in place: the colour step consumes its input, and library_
            // must stay valid until Replace.
            ok = Done(pxmDuplicateImage(ctx, library_, &grey)) && colour(grey);
            break;
        }
        case ZI_TYPE_PALETTE4 * 8 + ZI_TYPE_GREY4:
            ZiGreyRampPalette(4, buffer);
            GetPalette(palette);
            // 48 bytes are 16 triples. If the palette is already the grey ramp, the indices are
            // grey levels and no remapping is needed.
            ok = std::memcmp(palette, buffer, 48) == 0 ? same() : nearest(16, buffer);
            break;
        case ZI_TYPE_PALETTE4 * 8 + ZI_TYPE_PALETTE8: {
            uint8_t table[256];
            // Keeps the low four bits, so a pixel widened to 0x55 becomes index 5 again.
            for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i & 15);
            ok = Done(pxmConvertGrey4To8(ctx, library_, &made)) && map(made, table, &made);
            GetPalette(palette);
            // The 16 source colours fill the first 48 bytes; the other 240 entries become black.
            std::memset(palette + 48, 0, sizeof palette - 48);
            storePalette = true;
            break;
        }
        case ZI_TYPE_PALETTE4 * 8 + ZI_TYPE_RGB24:
            ok = toColour(16);
            break;
        case ZI_TYPE_PALETTE8 * 8 + ZI_TYPE_GREY8:
            ZiGreyRampPalette(8, buffer);
            ok = nearest(256, buffer);
            break;
        case ZI_TYPE_PALETTE8 * 8 + ZI_TYPE_PALETTE4: {
            // The default 16 colours, then black entries that never win
            // before index 0 (black too).
            std::memset(buffer, 0, sizeof buffer);
            ZiDefaultPalette(4, buffer);
            GetPalette(palette);
            uint8_t table[256];
            ZiNearestPaletteIndices(palette, buffer, 256, table);
            // The index moves to the upper four bits, 9 becoming 0x90, ahead of the reduction to 4
            // bits.
            for (uint8_t& v : table) v = static_cast<uint8_t>(v << 4);
            pixr* mapped = nullptr;
            ok = Done(pxmMapThroughTable(ctx, library_, table, &mapped)) &&
                 Done(pxmConvertGrey8To4(ctx, mapped, &made));
            pxmDestroyImage(ctx, &mapped);
            // The buffer held the source colours for the matching, so the target colours are
            // loaded again before they are stored.
            ZiDefaultPalette(4, palette);
            storePalette = true;
            break;
        }
        case ZI_TYPE_PALETTE8 * 8 + ZI_TYPE_RGB24:
            ok = toColour(256);
            break;
        case ZI_TYPE_RGB24 * 8 + ZI_TYPE_GREY8:
            if (out) {
                ok = Done(pxmColorToGrey(ctx, library_, &made));
            } else {
                ok = Done(pxmColorToGreyInPlace(ctx, library_));
                // Set after success and failure alike, so the failure path sees the image's own
                // pixels and leaves them alone.
                made = library_;
            }
            break;
        case ZI_TYPE_RGB24 * 8 + ZI_TYPE_PALETTE4:
        case ZI_TYPE_RGB24 * 8 + ZI_TYPE_PALETTE8: {
            // Error diffusion into the default palette.
            const uint32_t bits = ZiTypeBits(type), n = 1u << bits;
            ZiDefaultPalette(bits, palette);
            storePalette = true;
            PxmPalette* record = ZiMakePaletteRecord(Owner(), palette, n, n);
            uint8_t* inverse = nullptr;
            uint8_t levels[256];
            // Identity tables for all three channels: the diffusion gets the colours without a
            // tone change.
            identity(levels);
            ok = record && Done(pxmCreateInverseColorMap(ctx, record, &inverse)) &&
                 Done(pxmFloydColorToPalette(ctx, library_, nullptr, levels, levels, levels, record,
                                             inverse, 0, static_cast<int32_t>(bits), &made));
            // The map and the record serve only this call and are released whether or not it
            // succeeded.
            pxmDestroyInverseColorMap(ctx, &inverse);
            ZiFreePaletteRecord(Owner(), record);
            break;
        }
        default:
            Keep(ZI_ERR_PROCESSING);
            break;
    }

    if (!ok) {
        // In place, made can be the image's own library image, which must outlive a failed
        // conversion.
        if (made != library_) pxmDestroyImage(ctx, &made);
        Destroy(mask);
        return Owner()->Result();
    }
    if (out) {
        ZiImage* image = Wrap(Owner(), type, xDpi_, yDpi_, made);
        if (image && storePalette) {
            image->SetPalette(palette);
            // Success of SetPalette is read from the stored pointer. An indexed image without its
            // palette is not handed out.
            if (!image->palette_) {
                Destroy(image);
                image = nullptr;
            }
        }
        if (!image) {
            Destroy(mask);
            return Keep(ZI_ERR_NO_MEMORY);
        }
        // The mask passes to the new image only here; on every earlier exit it still has to be
        // destroyed.
        image->SetMask(mask);
        *out = image;
        return Owner()->Result();
    }
    Replace(made, type);
    // The old palette goes only after the pixels were converted, because the cases above read it.
    // A grey or colour result then keeps no stale palette.
    if (palette_) {
        Owner()->Free(palette_);
        palette_ = nullptr;
    }
    if (storePalette) SetPalette(palette);
    return Owner()->Result();
}

// Feeds the image to a binarizer session in strips of 64 lines. Only grey sources and enlargements
// 0 to 2 are accepted.
ZI_Result ZiImage::Binarize(uint32_t options, int32_t enlargement, ZiImage** out) {
    if ((type_ != ZI_TYPE_GREY4 && type_ != ZI_TYPE_GREY8) || enlargement < 0 || enlargement > 2)
        return Keep(ZI_ERR_PROCESSING);
    PxmContext* ctx = Context();
    const auto bits = static_cast<int32_t>(ZiTypeBits(type_));
    const auto width = static_cast<int32_t>(Width()), height = static_cast<int32_t>(Height());
    uint8_t table[256] = {};
    const bool useTable = (options & ZI_CONV_BIN_MASK) == ZI_CONV_BIN_TABLE;
    if (useTable) {
        // The table covers 0 to 255 for either depth: 8-bit values stand for themselves, and 4-bit
        // ones are multiplied by 17, so 5 gives 85 and 15 gives 255.
        if (bits == 8)
            identity(table);
        else
            for (int k = 0; k < 16; ++k) table[k] = static_cast<uint8_t>(17 * k);
    }
    pixr* output = nullptr;
    PxmBinarizer* session = nullptr;
    if (!Done(pxmBinarizeStart(ctx, width, height, bits, xDpi_ * kFixedOne, enlargement,
                               useTable ? table : nullptr, useTable ? 0 : 1, 0, 0, &output,
                               &session)))
        return Owner()->Result();
    pixr* strip = nullptr;
    // One image is reused for every full strip, so memory does not grow with the height.
    bool ok = Done(pxmCreateImage(ctx, width, kBinarizeStrip, bits, xDpi_ * kFixedOne,
                                  yDpi_ * kFixedOne, kBorder, &strip));
    // 150 lines give strips of 64, 64 and 22. A failed step ends the loop through ok.
    for (int32_t y = 0; ok && y < height; y += kBinarizeStrip) {
        // The last strip, when shorter, is an image of its own lines.
        const int32_t lines = std::min(kBinarizeStrip, height - y);
        pixr* target = lines == kBinarizeStrip ? strip : nullptr;
        ok = target || Done(pxmCreateImage(ctx, width, lines, bits, xDpi_ * kFixedOne,
                                           yDpi_ * kFixedOne, kBorder, &target));
        // Copies the lines from y on to the top of the strip before handing it to the session;
        // strips must go in from top to bottom.
        ok = ok &&
             Done(pxmImageRasterop(ctx, 0, y, library_, PXM_ROP_SRC, 0, 0, width, lines, target)) &&
             Done(pxmBinarizeStrip(ctx, session, target));
        // Only the short last strip is destroyed here. The shared one is still needed and goes
        // after the loop.
        if (target != strip) pxmDestroyImage(ctx, &target);
    }
    pxmDestroyImage(ctx, &strip);
    // Finish stands before the && so that it runs after a failed strip too and the session is
    // always ended.
    ok = Done(pxmBinarizeFinish(ctx, &session)) && ok;
    if (!ok) {
        pxmDestroyImage(ctx, &output);
        return Owner()->Result();
    }
    if (!out) {
        Replace(output, ZI_TYPE_BILEVEL);
        return Owner()->Result();
    }
    ZiImage* image = Wrap(Owner(), ZI_TYPE_BILEVEL, xDpi_, yDpi_, output);
    if (!image) return Keep(ZI_ERR_NO_MEMORY);
    *out = image;
    return Owner()->Result();
}

// Accepts its own width and height, and the mask must match them. A new mask is prepared before
// the dither, so a failure there leaves the image and its mask unchanged.
ZI_Result ZiImage::DitherToPalette(uint32_t width, uint32_t height, ZI_ImageType type,
                                   ZiImage** out) {
    if (type_ != ZI_TYPE_RGB24 || !ZiHasPalette(type) || width == 0 || height == 0 ||
        width > INT32_MAX || height > INT32_MAX)
        return Keep(ZI_ERR_PROCESSING);
    if (!out) analysis_.Invalidate();
    ZiImage* mask = nullptr;
    if (mask_) {
        // A mask of another size is resampled into a new mask, installed
        // once the dither succeeded.
        if (width != Width() || height != Height()) {
            if ((mask_->Resample(width, height, ZI_CONV_BEST, &mask), !mask))
                return Owner()->Result();
        } else if (out && (mask_->Copy(&mask), !mask)) {
            // In place at the same size no copy is made: the image simply keeps its own mask and
            // the local pointer stays null.
            return Owner()->Result();
        }
    }
    PxmContext* ctx = Context();
    // Levels for each channel: 2 * 2 * 2 makes 8 colours, within 16 entries, and 6 * 6 * 6 makes
    // 216, within 256.
    const uint32_t levels = type == ZI_TYPE_PALETTE4 ? 2 : 6;
    uint8_t level[256];
    identity(level);
    PxmDitherTable* table = nullptr;
    pixr* target = nullptr;
    bool ok = Done(pxmCreateDitherTable(ctx, levels, levels, levels, level, level, level, &table)) &&
              Done(pxmCreateImage(ctx, static_cast<int32_t>(width), static_cast<int32_t>(height),
                                  static_cast<int32_t>(ZiTypeBits(type)), xDpi_ * kFixedOne,
                                  yDpi_ * kFixedOne, kBorder, &target));
    if (ok)
        ok = type == ZI_TYPE_PALETTE4
                 ? Done(pxmDitherColorTo4(ctx, library_, nullptr, 0, 0, table, kCubeToDefault4,
                                          sizeof kCubeToDefault4, target))
                 : Done(pxmDitherColorTo8(ctx, library_, nullptr, 0, 0, table, target));
    pxmDestroyDitherTable(ctx, &table);
    if (!ok) {
        pxmDestroyImage(ctx, &target);
        Destroy(mask);
        return Owner()->Result();
    }
    if (!out) {
        Replace(target, type);
        // The test matters: passing null would drop the mask that an in-place dither at the same
        // size means to keep.
        if (mask) SetMask(mask);
        return Owner()->Result();
    }
    ZiImage* image = Wrap(Owner(), type, xDpi_, yDpi_, target);
    if (!image) {
        Destroy(mask);
        return Keep(ZI_ERR_NO_MEMORY);
    }
    image->SetMask(mask);
    *out = image;
    return Owner()->Result();
}

namespace {

const ZiOperationRow kScaleAndDepthConv = {"ZI_ScaleAndDepthConv", ZI_OP_SCALE_AND_DEPTH_CONV,
                                           kZiAllTypes, false};

}  // namespace

extern "C" {

ZI_Result ZI_ScaleAndDepthConv(ZI_Handle instance, ZI_Handle image, uint32_t width, uint32_t height,
                               ZI_ImageType type, ZI_ConvertOptions options, ZI_Handle* newImage) {
    return ZiRunOperation(
        kScaleAndDepthConv, instance, image, newImage,
        [&](const ZiCall& call, const ZiImage&) {
            // The checks run in this order and stop at the first failure; all three give the same
            // error code.
            return call.Check(width != 0, ZI_ERR_BAD_ARGUMENT) &&
                   call.Check(height != 0, ZI_ERR_BAD_ARGUMENT) &&
                   call.Check(ZiTypeBits(type) != 0, ZI_ERR_BAD_ARGUMENT);
        },
        [&](ZiImage& found, ZiImage** made) {
            // A null made is passed through unchanged and selects conversion in place.
            return found.ScaleAndConvert(width, height, type, options, made);
        });
}

}  // extern "C"
