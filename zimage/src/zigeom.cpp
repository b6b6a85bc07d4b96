// Geometric operations: copy, clear, crop, rotation, the block transfer and
// the vertical flip, and the exports ZI_Clear, ZI_Crop, ZI_Rotate and
// ZI_BitBlt.
#include <pixmill/appsutil.h>
#include <pixmill/cut.h>
#include <pixmill/grbinop.h>
#include <pixmill/gsrot.h>
#include <pixmill/props.h>
#include <pixmill/prxform.h>
#include <pixmill/rasterop.h>
#include <pixmill/rotatop.h>
#include <pixmill/shear.h>
#include <zimage/zigeom.h>

#include <algorithm>
#include <utility>
#include <cstring>

#include "zicall.h"

namespace {

// Implements copying, clearing, cropping, turning, flipping and combining images on top of the
// library, and exports four of these operations. Clear, Crop and Rotate change the image itself
// when out is null and otherwise produce a new one. Crop and Rotate build the new mask before they
// touch the pixels, so both can be installed together. Library errors are gathered through Done
// into the owner's result, which later steps test, and in-place changes also tell analysis_ which
// findings no longer hold. BitBlt does the work for Clear as well as for its own export.
constexpr uint32_t kBorder = 32;
constexpr uint32_t kScratchDpi = 100 * 65536;
constexpr float kRadiansPerTenth = 0.0017452007f;
// Compared with radians in turn: 68 tenths of a degree give about 0.1187 and take the small-angle
// path, 69 give about 0.1204 and do not.
constexpr float kSmallAngle = 0.12f;
constexpr uint32_t kStripLines = 80;
constexpr int32_t kNot = PXM_ROP_SET;  // XOR with it complements a library code

PxmRect libraryRect(const ZI_Rect& r) {
    PxmRect rect{};
    rect.x = static_cast<int32_t>(r.x);
    rect.y = static_cast<int32_t>(r.y);
    rect.width = static_cast<int32_t>(r.width);
    rect.height = static_cast<int32_t>(r.height);
    return rect;
}

int32_t planesOf(const ZiImage& image) {
    int32_t planes = 0;
    pxmGetPlaneCount(image.Context(), image.Library(), &planes);
    return planes;
}

// The library rasterop of a code; -1 for a code outside 1..15. Codes 1-10
// combine NOT source for a bilevel source (else source) with NOT
// destination for a bilevel destination (else destination), complemented
// again into a bilevel destination.
int32_t libraryOp(uint32_t code, bool srcBilevel, bool dstBilevel, bool dstPalette8) {
    switch (code) {
        case ZI_ROP_COPY:
            return PXM_ROP_SRC;
        case ZI_ROP_NOT_SRC:
            return PXM_ROP_NOT_SRC;
        case ZI_ROP_NOT_DST:
            return PXM_ROP_NOT_DST;
        case ZI_ROP_BLACK:
            // A set bit is black in a bilevel image, whereas in grey and RGB pixels black is zero,
            // so the two kinds need opposite fills.
            return dstBilevel ? PXM_ROP_SET : PXM_ROP_CLEAR;
        case ZI_ROP_WHITE:
            return dstBilevel || dstPalette8 ? PXM_ROP_CLEAR : PXM_ROP_SET;
        default:
            break;
    }
    // For bilevel images the operands are complemented so that the codes act on brightness. AND of
    // two bilevel images becomes NOT(NOT s AND NOT d), which is s OR d on the stored bits: a pixel
    // black in either one ends up black. For grey images AND stays s AND d.
    const int32_t s = srcBilevel ? PXM_ROP_NOT_SRC : PXM_ROP_SRC;
    const int32_t d = dstBilevel ? PXM_ROP_NOT_DST : PXM_ROP_DST;
    int32_t op = 0;
    switch (code) {
        case ZI_ROP_AND:
            op = s & d;
            break;
        case ZI_ROP_NAND:
            op = (s & d) ^ kNot;
            break;
        case ZI_ROP_OR:
            op = s | d;
            break;
        case ZI_ROP_NOR:
            op = (s | d) ^ kNot;
            break;
        case ZI_ROP_XOR:
            op = s ^ d;
            break;
        case ZI_ROP_XNOR:
            op = s ^ d ^ kNot;
            break;
        case ZI_ROP_NOT_SRC_AND_DST:
            op = (s ^ kNot) & d;
            break;
        case ZI_ROP_SRC_OR_NOT_DST:
            op = s | (d ^ kNot);
            break;
        case ZI_ROP_SRC_AND_NOT_DST:
            op = s & (d ^ kNot);
            break;
        case ZI_ROP_NOT_SRC_OR_DST:
            op = (s ^ kNot) | d;
            break;
        default:
            return -1;
    }
    return dstBilevel ? op ^ kNot : op;
}

bool isExactTurn(int32_t e) {
    return e == 900 || e == -900 || e == 1800 || e == -1800 || e == 2700 || e == -2700;
}

// An exact turn of w in place by e (library sense: positive is clockwise).
// Quarter turns go through a scratch strip of about a quarter of the
// height, halved until it can be had.
bool exactTurn(const ZiImage& image, pixr* w, int32_t e) {
    PxmContext* ctx = image.Context();
    // A half turn keeps width and height, so it needs no scratch strip.
    if (e == 1800 || e == -1800) return image.Done(pxmRotate180(ctx, w));
    int32_t width = 0, height = 0, depth = 0;
    if (!image.Done(pxmGetWidth(ctx, w, &width)) || !image.Done(pxmGetHeight(ctx, w, &height)) ||
        !image.Done(pxmGetDepth(ctx, w, &depth)))
        return false;
    pixr* scratch = nullptr;
    // The strip's width is rounded down to a multiple of 32: a height of 1000 gives 281 and so
    // 256, and if that is refused 128, 64 and 32 are tried. Its height is the image's width, since
    // the turn swaps the axes.
    for (int32_t n = height / 4 + 31; n > 0 && !scratch;) {
        n &= ~31;
        if (pxmCreateImage(ctx, n, width, depth, kScratchDpi, kScratchDpi, kBorder, &scratch) !=
            PXM_OK)
            n /= 2;
    }
    if (!scratch) {
        image.Keep(ZI_ERR_NO_MEMORY);
        return false;
    }
    // Three quarter turns one way equal one the other way, so -2700 joins 900 here, while -900 and
    // 2700 take the other call.
    const bool clockwise = e == 900 || e == -2700;
    const PxmError err = clockwise ? pxmRotate90(ctx, w, scratch) : pxmRotate270(ctx, w, scratch);
    pxmDestroyImage(ctx, &scratch);
    return image.Done(err);
}

// A shear of w in place by a radians; palette images then take the
// lightest entry for the uncovered corners.
bool shear(ZiImage& image, pixr* w, float a) {
    // Passing w as the output as well makes the library write the result back into the same image.
    pixr* out = w;
    if (!image.Done(pxmShearRotate(image.Context(), w, a, 1, 0, &out))) return false;
    if (ZiHasPalette(image.Type())) image.RemapFillToLightest(w);
    return true;
}

// Turns w in place by e tenths in the library's sense.
bool turn(ZiImage& image, pixr* w, int32_t e) {
    // Exact turns come first because they move pixels without any shearing. Small angles then
    // depend on the type, angles up to 45 degrees are sheared directly, and larger ones are split
    // into a quarter or half turn plus a shear.
    if (isExactTurn(e)) return exactTurn(image, w, e);
    const float a = static_cast<float>(e) * kRadiansPerTenth;
    if (a > -kSmallAngle && a < kSmallAngle) {
        const ZI_ImageType t = image.Type();
        if (t == ZI_TYPE_GREY4 || t == ZI_TYPE_GREY8 || t == ZI_TYPE_RGB24)
            return image.Done(pxmRotateGrey(image.Context(), a, w));
        return shear(image, w, a);
    }
    if (e >= -450 && e <= 450) return shear(image, w, a);
    // One wrap brings e within half a turn, as angles stay below a full one. For example 3000
    // becomes -600, q becomes -900, and the 300 left over, 30 degrees, are sheared.
    if (e > 1800) e -= 3600;
    if (e < -1800) e += 3600;
    // The nearest quarter turn; none for what is left within 45 degrees.
    int32_t q = 0;
    if (e > 450) q = e <= 1350 ? 900 : 1800;
    if (e < -450) q = e >= -1350 ? -900 : -1800;
    if (q != 0 && !exactTurn(image, w, q)) return false;
    return shear(image, w, static_cast<float>(e - q) * kRadiansPerTenth);
}

// Whether a turn by e tenths includes an odd quarter turn, which swaps the
// image's axes and so its two resolutions.
bool swapsAxes(int32_t e) {
    // The limits must match those in turn, or the resolutions would be swapped for the wrong
    // angles. 600 goes by way of 900 and swaps, 2700 wraps to -900 and swaps, and 1351 goes by way
    // of 1800 and does not.
    if (e > 1800) e -= 3600;
    if (e < -1800) e += 3600;
    if (e < 0) e = -e;
    return e > 450 && e <= 1350;
}

}  // namespace

// Takes ownership of library. It may be the image's own pixels, as after a direct quarter turn in
// Rotate, and these must not be destroyed.
void ZiImage::Replace(pixr* library, ZI_ImageType type) {
    if (library != library_) {
        KeepLibrary(pxmDestroyImage(Context(), &library_));
        library_ = library;
    }
    type_ = type;
}

// Takes ownership of both library and mask. Derive has already destroyed the pixels when it
// returns null, so on failure just the mask is left to destroy.
ZI_Result ZiImage::Hand(pixr* library, ZiImage* mask, ZiImage** out) {
    ZiImage* made = Derive(*this, library);
    if (!made) {
        Destroy(mask);
        return Keep(ZI_ERR_NO_MEMORY);
    }
    made->SetMask(mask);
    *out = made;
    return Owner()->Result();
}

ZI_Result ZiImage::Copy(ZiImage** out) {
    // With no place for a result this does nothing and changes nothing, which Rotate relies on for
    // an in-place turn by zero.
    if (!out) return Owner()->Result();
    pixr* copy = nullptr;
    if (!Done(pxmDuplicateImage(Context(), library_, &copy))) return Owner()->Result();
    ZiImage* made = Derive(*this, copy);
    if (!made) return Keep(ZI_ERR_NO_MEMORY);
    // A copy that could not get its mask is destroyed rather than handed out incomplete.
    if (ZiFailed(CopyMaskTo(*made))) {
        Destroy(made);
        return Owner()->Result();
    }
    *out = made;
    return Owner()->Result();
}

ZI_Result ZiImage::Clear(const ZI_Rect& rect, ZiImage** out) {
    if (!out) {
        analysis_.Invalidate();
        return BitBlt(&rect, nullptr, 0, 0, ZI_ROP_WHITE);
    }
    // Copy leaves *out alone when it fails, so *out must be null on entry for the next test to
    // mean that a copy was made.
    Copy(out);
    if (*out && ZiFailed((*out)->BitBlt(&rect, nullptr, 0, 0, ZI_ROP_WHITE))) {
        Destroy(*out);
        *out = nullptr;
    }
    return Owner()->Result();
}

// The mask is cropped into a new mask first, in place too, so that a
// failing cut leaves image and mask as they were.
ZI_Result ZiImage::Crop(const ZI_Rect& rect, ZiImage** out) {
    ZiImage* mask = nullptr;
    // The comma expression runs the mask's crop and then tests the pointer, not the returned
    // result. A missing new mask ends the operation before the pixels are touched.
    if (mask_ && (mask_->Crop(rect, &mask), !mask)) return Owner()->Result();
    const PxmRect r = libraryRect(rect);
    if (out) {
        pixr* cropped = nullptr;
        if (!Done(pxmCropImage(Context(), library_, &r, &cropped))) {
            Destroy(mask);
            return Owner()->Result();
        }
        return Hand(cropped, mask, out);
    }
    analysis_.OnCrop(rect);
    if (!Done(pxmCutRect(Context(), r.x, r.y, r.width, r.height, library_))) {
        Destroy(mask);
        return Owner()->Result();
    }
    // SetMask destroys the old mask, so it waits until the cut has succeeded.
    if (mask) SetMask(mask);
    return Owner()->Result();
}

// The mask is turned into a new mask and the image, in place too, on a
// copy, both installed only when everything succeeded. A lone quarter turn
// in place works on the image itself: the library turns the pixels back
// when it is stopped.
ZI_Result ZiImage::Rotate(int32_t tenths, ZiImage** out) {
    // The findings belong to this image and change when it is itself turned. A new image leaves
    // them as they are.
    if (!out) analysis_.OnRotate(tenths);
    if (tenths == 0) return Copy(out);
    ZiImage* mask = nullptr;
    if (mask_ && (mask_->Rotate(tenths, &mask), !mask)) return Owner()->Result();
    // The public angle runs against the library's sense: 900 becomes -900 here, which exactTurn
    // carries out as a counter-clockwise quarter turn.
    const int32_t e = -tenths;
    const bool direct = !out && isExactTurn(e) && e != 1800 && e != -1800;
    pixr* w = direct ? library_ : nullptr;
    if (!direct && !Done(pxmDuplicateImage(Context(), library_, &w))) {
        Destroy(mask);
        return Owner()->Result();
    }
    if (!turn(*this, w, e)) {
        // On the direct path w is the image's own library_, which must survive a failure. In the
        // other case it is a private duplicate.
        if (w != library_) pxmDestroyImage(Context(), &w);
        Destroy(mask);
        return Owner()->Result();
    }
    if (out) {
        Hand(w, mask, out);
        // The derived image takes over this image's resolutions unswapped, so they are exchanged
        // after Hand. The mask did the same in its own Rotate call.
        if (*out && swapsAxes(e)) std::swap((*out)->xDpi_, (*out)->yDpi_);
        return Owner()->Result();
    }
    Replace(w, type_);
    if (mask) SetMask(mask);
    if (swapsAxes(e)) std::swap(xDpi_, yDpi_);
    return Owner()->Result();
}

// Without a stored palette nothing changes: the default palettes' last
// entry is white already.
ZI_Result ZiImage::RemapFillToLightest(pixr* library) {
    // Corners uncovered by a shear hold the highest index, n - 1, which in a stored palette may be
    // any colour. They are redirected to the lightest entry.
    const uint32_t bits = ZiTypeBits(type_);
    if (!palette_ || !ZiHasPalette(type_)) return Owner()->Result();
    const uint32_t n = 1u << bits;
    uint32_t lightest = 0;
    int32_t best = -1;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* c = palette_ + 3 * i;
        // Green counts double, so the brightness runs from 0 to 1020. Of equally light entries the
        // lowest index wins, because the comparison is strict.
        const int32_t v = c[0] + 2 * c[1] + c[2];
        if (v > best) {
            best = v;
            lightest = i;
        }
    }
    if (lightest == n - 1) return Owner()->Result();
    // The table is the identity except for one entry: with 16 colours and entry 3 the lightest,
    // index 15 maps to 3.
    uint8_t table[256];
    for (uint32_t i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
    table[n - 1] = static_cast<uint8_t>(lightest);
    pixr* mapped = library;
    Done(pxmMapThroughTable(Context(), library, table, &mapped));
    return Owner()->Result();
}

// Takes one of four ways: a whole bilevel source laid over every plane, converted strips for other
// differing depths, a composite through the source's mask, or a plain library rasterop. The
// rectangle is clipped to this image first, and one lying wholly outside changes no pixels and is
// not an error.
ZI_Result ZiImage::BitBlt(const ZI_Rect* rect, ZiImage* source, uint32_t sx, uint32_t sy,
                          uint32_t code) {
    const bool needsSource = code != ZI_ROP_NOT_DST && code != ZI_ROP_BLACK && code != ZI_ROP_WHITE;
    if (needsSource && !source) return Keep(ZI_ERR_PROCESSING);
    analysis_.Invalidate();
    const uint32_t width = Width(), height = Height();
    const ZI_Rect whole = {0, 0, width, height};
    const ZI_Rect r = rect ? *rect : whole;
    const uint32_t dstBits = ZiTypeBits(type_);
    const uint32_t srcBits = source && needsSource ? ZiTypeBits(source->type_) : dstBits;
    // Between two 8-bit images AND means a plain copy, unless the source has a mask. In that case
    // the code stays AND and reaches the masked composite further down.
    if (dstBits == 8 && srcBits == 8 && code == ZI_ROP_AND && !source->mask_) code = ZI_ROP_COPY;
    // The part of the rectangle inside this image, in library numbers.
    if (r.x >= width || r.y >= height) return Owner()->Result();
    const auto x = static_cast<int32_t>(r.x), y = static_cast<int32_t>(r.y);
    // The subtractions cannot wrap, because r.x and r.y were just found to lie inside the image.
    const auto w = static_cast<int32_t>(std::min(r.width, width - r.x));
    const auto h = static_cast<int32_t>(std::min(r.height, height - r.y));
    // Capped before the cast, since a larger offset would turn negative as a signed number.
    const auto srcX = static_cast<int32_t>(std::min<uint32_t>(sx, INT32_MAX));
    const auto srcY = static_cast<int32_t>(std::min<uint32_t>(sy, INT32_MAX));

    if (needsSource && srcBits != dstBits) {
        if (code != ZI_ROP_AND && code != ZI_ROP_OR) return Keep(ZI_ERR_PROCESSING);
        if (srcBits == 1 && sx == 0 && sy == 0 && source->Width() == r.width &&
            source->Height() == r.height) {
            // The whole source as a bilevel mask over every plane, which it
            // must cover exactly.
            if (r.x != 0 || r.y != 0 || r.width != width || r.height != height)
                return Keep(ZI_ERR_PROCESSING);
            const int32_t op = code == ZI_ROP_AND ? PXM_ROP_OR : PXM_ROP_AND;
            for (int32_t p = 0, n = planesOf(*this); p < n; ++p) {
                pixr* plane = nullptr;
                if (!Done(pxmGetPlane(Context(), library_, p, &plane)) ||
                    !Done(pxmCombineWithMask(Context(), plane, source->library_, op, &plane)))
                    break;
            }
            return Owner()->Result();
        }
        // Strips of the source converted to this image's kind of pixels.
        const ZI_ImageType stripType = dstBits >= 8 ? ZI_TYPE_GREY8 : type_;
        // The strip's type decides here, not the source's, because by the time the rasterop runs
        // the strip has been converted.
        const int32_t op = libraryOp(code, stripType == ZI_TYPE_BILEVEL, dstBits == 1, false);
        const uint32_t srcWidth = source->Width(), srcHeight = source->Height();
        if (sx >= srcWidth || sy >= srcHeight) return Owner()->Result();
        const uint32_t stripWidth = std::min<uint32_t>(srcWidth - sx, static_cast<uint32_t>(w));
        const uint32_t lines = std::min<uint32_t>(srcHeight - sy, static_cast<uint32_t>(h));
        // Working in strips keeps the converted copy small: 200 lines are done as 80, 80 and 40.
        // Any recorded failure ends the loop.
        for (uint32_t done = 0; done < lines && !ZiFailed(Owner()->Result());
             done += kStripLines) {
            const uint32_t n = std::min(kStripLines, lines - done);
            ZiImage* strip = nullptr;
            // Crop makes a new image, so the conversion that follows leaves the source unchanged.
            source->Crop(ZI_Rect{sx, sy + done, stripWidth, n}, &strip);
            if (!strip) break;
            if (strip->type_ != stripType) strip->ConvertType(stripType, 0, nullptr);
            for (int32_t p = 0, planes = planesOf(*this);
                 p < planes && !ZiFailed(Owner()->Result()); ++p) {
                pixr* plane = nullptr;
                if (Done(pxmGetPlane(Context(), library_, p, &plane)))
                    Done(pxmImageRasterop(Context(), 0, 0, strip->library_, op, x,
                                          y + static_cast<int32_t>(done),
                                          static_cast<int32_t>(stripWidth),
                                          static_cast<int32_t>(n), plane));
            }
            Destroy(strip);
        }
        return Owner()->Result();
    }

    if (needsSource && source->mask_ && dstBits == 8 && code == ZI_ROP_AND) {
        // The library clears the pixels outside the mask of a source it
        // takes whole: that source is a copy.
        const bool whole = sx == 0 && sy == 0 && source->Width() == static_cast<uint32_t>(w) &&
                           source->Height() == static_cast<uint32_t>(h);
        pixr* pixels = whole ? nullptr : source->library_;
        if (whole && !Done(pxmDuplicateImage(Context(), source->library_, &pixels)))
            return Owner()->Result();
        Done(pxmCompositeThroughMask(Context(), srcX, srcY, pixels, srcX, srcY,
                                     source->mask_->library_, x, y, w, h, library_));
        if (pixels != source->library_) pxmDestroyImage(Context(), &pixels);
        return Owner()->Result();
    }

    // From here on the depths agree, or the code uses no source and srcBits was set to dstBits. A
    // code unknown to libraryOp gives -1 and is refused.
    const int32_t op = libraryOp(code, srcBits == 1, dstBits == 1, type_ == ZI_TYPE_PALETTE8);
    if (op < 0) return Keep(ZI_ERR_PROCESSING);
    Done(pxmImageRasterop(Context(), srcX, srcY, needsSource ? source->library_ : nullptr, op, x, y,
                          w, h, library_));
    return Owner()->Result();
}

ZI_Result ZiImage::FlipVertical() {
    // The mask is flipped first, so a failure there leaves the pixels as they were.
    if (mask_ && ZiFailed(mask_->FlipVertical())) return Owner()->Result();
    const uint32_t height = Height();
    for (int32_t p = 0, planes = planesOf(*this); p < planes; ++p) {
        pixr* plane = nullptr;
        uint32_t bytes = 0, *origin = nullptr;
        if (pxmGetPlane(Context(), library_, p, &plane) != PXM_OK ||
            pxmGetBytesPerLine(Context(), plane, &bytes) != PXM_OK ||
            pxmGetOrigin(Context(), plane, &origin) != PXM_OK)
            return Keep(ZI_ERR_PROCESSING);
        auto* line = static_cast<uint8_t*>(Owner()->Alloc(bytes));
        if (!line) return Keep(ZI_ERR_NO_MEMORY);
        auto* first = reinterpret_cast<uint8_t*>(origin);
        // Whole raw lines are swapped, so the depth does not matter. With an odd height the middle
        // line stays: for 5 lines, 0 swaps with 4 and 1 with 3.
        for (uint32_t i = 0; i < height / 2; ++i) {
            uint8_t* a = first + size_t{i} * bytes;
            uint8_t* b = first + size_t{height - 1 - i} * bytes;
            std::memcpy(line, a, bytes);
            std::memcpy(a, b, bytes);
            std::memcpy(b, line, bytes);
        }
        Owner()->Free(line);
    }
    return Owner()->Result();
}

namespace {

const ZiOperationRow kClear = {"ZI_Clear", ZI_OP_CLEAR, kZiAllTypes, true};
const ZiOperationRow kCrop = {"ZI_Crop", ZI_OP_CROP, kZiAllTypes, true};
const ZiOperationRow kRotate = {"ZI_Rotate", ZI_OP_ROTATE, kZiAllTypes, true};

// The null test has to stay first, since the second check reads through the pointer.
bool rectChecks(const ZiCall& call, const ZI_Rect* rect, const ZiImage& image) {
    return call.Check(rect != nullptr, ZI_ERR_BAD_ARGUMENT) &&
           call.Check(ZiRectInside(*rect, image.Width(), image.Height()), ZI_ERR_BAD_ARGUMENT);
}

}  // namespace

extern "C" {

ZI_Result ZI_Clear(ZI_Handle instance, ZI_Handle image, const ZI_Rect* rect, ZI_Handle* newImage) {
    return ZiRunOperation(
        kClear, instance, image, newImage,
        [&](const ZiCall& call, const ZiImage& found) { return rectChecks(call, rect, found); },
        [&](ZiImage& found, ZiImage** made) { return found.Clear(*rect, made); });
}

ZI_Result ZI_Crop(ZI_Handle instance, ZI_Handle image, const ZI_Rect* rect, ZI_Handle* newImage) {
    return ZiRunOperation(
        kCrop, instance, image, newImage,
        [&](const ZiCall& call, const ZiImage& found) { return rectChecks(call, rect, found); },
        [&](ZiImage& found, ZiImage** made) { return found.Crop(*rect, made); });
}

ZI_Result ZI_Rotate(ZI_Handle instance, ZI_Handle image, int32_t angle, ZI_Handle* newImage) {
    return ZiRunOperation(
        kRotate, instance, image, newImage,
        [&](const ZiCall& call, const ZiImage&) {
            // A full turn is excluded in both directions, which is why a single wrap in turn is
            // enough: 3599 becomes -1.
            return call.Check(angle >= -3599 && angle <= 3599, ZI_ERR_BAD_ARGUMENT);
        },
        [&](ZiImage& found, ZiImage** made) { return found.Rotate(angle, made); });
}

// No operation is announced and no analysis copy released. A source that
// is the destination itself is read from a copy.
ZI_Result ZI_BitBlt(ZI_Handle instance, ZI_Handle destination, ZI_Handle source, uint32_t x,
                    uint32_t y, ZI_RasterOp code) {
    ZiCall call("ZI_BitBlt");
    if (!call.Enter(instance)) return ZI_ERR_BAD_INSTANCE;
    ZiImage* dst = call.Image(destination);
    // The source handle must be valid even for codes that ignore the source, because its size sets
    // the rectangle to be changed.
    ZiImage* src = dst ? call.Image(source) : nullptr;
    if (!src) return call.Result();
    ZiImage* copy = nullptr;
    if (src == dst && (src->Copy(&copy), !copy)) return call.Result();
    const ZI_Rect rect = {x, y, src->Width(), src->Height()};
    dst->BitBlt(&rect, copy ? copy : src, 0, 0, code);
    ZiOwnedObject::Destroy(copy);
    return call.Result();
}

}  // extern "C"
