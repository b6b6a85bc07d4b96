// Page analysis: the bilevel analysis copy, text lines, skew, crop
// rectangle, orientation and colour detection, each finding kept in the
// image's analysis state for the next operation on the unchanged image.
#include <pixmill/color.h>
#include <pixmill/crop.h>
#include <pixmill/imginfo.h>
#include <pixmill/logicops.h>
#include <pixmill/morph.h>
#include <pixmill/skew.h>
#include <pixmill/strel.h>
#include <zimage/ziconvert.h>

#include <algorithm>
#include <cstdint>

#include "zianalysisops.h"
#include "ziinstance.h"

// Measures a page's skew, crop rectangle, orientation and use of colour. Grey and colour pages are
// measured on a bilevel copy made on first need, while a bilevel page is measured itself. The
// skew, text-line and crop steps leave their findings in analysis_, and the text finding decides
// the path: with text lines the angle and the rectangle come from the content, without them from
// the corners of the sheet. ZI_BLANK_PAGE means that nothing was found; it does not count as a
// failure, so callers clear it before they go on.
thread_local ZiAnalysisCalls gZiAnalysisCalls;

namespace {

// Pages below this are enlarged by half for the copy, so 100 dpi is analysed at 150.
constexpr uint32_t kAnalysisDpi = 150;
constexpr uint32_t kColourErodeStrel = 41;

// Rows between scored rows of the skew detector, and the other
// detections' level: 1 below 200 dpi, 2 below 300, else 4.
int32_t detectionLevel(uint32_t xDpi) {
    return xDpi < 200 ? 1 : xDpi < 300 ? 2 : 4;
}

// Skew detector radians (single precision) and page-corner radians (double)
// to the tenths that ZI_Rotate straightens the page with, each rounded to
// the nearest tenth (halves away from zero, so that both senses agree).
int32_t skewTenths(float radians) {
    // One radian is about 573 tenths of a degree, and the minus turns the detector's sense into
    // that of Rotate. For 0.01 t is -5.73, then -6.23, and the cast cuts it to -6.
    const float t = radians * -573.0f;
    return static_cast<int32_t>(t < 0 ? t - 0.5f : t + 0.5f);
}
int32_t cornerTenths(double radians) {
    // No change of sign here, unlike in skewTenths: 0.02 gives 11.46, then 11.96, and so 11.
    const double t = radians * 573.0;
    return static_cast<int32_t>(t < 0 ? t - 0.5 : t + 0.5);
}

bool isGreyOrColour(ZI_ImageType type) {
    return type == ZI_TYPE_GREY4 || type == ZI_TYPE_GREY8 || type == ZI_TYPE_RGB24;
}

// The skew detector over the levels from the image's own down to 1, until
// a pass finds an angle.
bool measureSkew(const ZiImage& a, uint32_t* found, float* angle) {
    *found = 0;
    // A 300 dpi page is tried at 4, 2 and 1; halving 1 gives 0 and ends the loop.
    for (int32_t level = detectionLevel(a.XDpi()); level >= 1 && *found < 1; level /= 2) {
        ++gZiAnalysisCalls.skewDetections;
        if (!a.Done(pxmDetectSkew(a.Context(), a.Library(), level, found, angle))) return false;
    }
    // True says only that no detector call failed. Whether there is an angle has to be read from
    // found.
    return true;
}

}  // namespace

ZI_Result ZiImage::MakeAnalysisCopy() {
    // A second copy is refused, so callers test analysis_.Copy() first, as AnalysisImage does.
    if (!isGreyOrColour(type_) || analysis_.Copy()) return Keep(ZI_ERR_PROCESSING);
    uint64_t width = Width(), height = Height();
    if (xDpi_ < kAnalysisDpi) {
        // Done in 64 bits so that the product cannot wrap before the range check below.
        width = width * 3 / 2;
        height = height * 3 / 2;
    }
    if (width > INT32_MAX || height > INT32_MAX) return Keep(ZI_ERR_BAD_ARGUMENT);
    ZiImage* copy = nullptr;
    ++gZiAnalysisCalls.copies;
    ScaleAndConvert(static_cast<uint32_t>(width), static_cast<uint32_t>(height), ZI_TYPE_BILEVEL,
                    ZI_CONV_BEST | ZI_CONV_BIN_ADAPTIVE, &copy);
    if (!copy) return Owner()->Result();
    // The conversion can hand back an image and still have failed; that image must not become the
    // cached copy.
    if (ZiFailed(Owner()->Result())) {
        Destroy(copy);
        return Owner()->Result();
    }
    // The resolution grows with the pixels, so 140 dpi becomes 210. The detection level and the
    // half inch in DetectCropRect are taken from the copy's resolution and depend on this.
    if (copy->Width() > Width()) copy->SetResolution(xDpi_ * 3 / 2, yDpi_ * 3 / 2);
    analysis_.SetCopy(copy);
    return Owner()->Result();
}

ZiImage* ZiImage::AnalysisImage() {
    // For a bilevel page the caller gets the page itself, so whatever it turns in place it must
    // turn back.
    if (type_ == ZI_TYPE_BILEVEL) return this;
    if (!analysis_.Copy() && ZiFailed(MakeAnalysisCopy())) return nullptr;
    return analysis_.Copy();
}

// The text-line boxes of a as a temporary bilevel image of a's resolution.
static ZiImage* markTextLines(ZiImage& a) {
    pixr* marks = nullptr;
    ++gZiAnalysisCalls.textLineMarks;
    if (!a.Done(pxmMarkTextLines(a.Context(), a.Library(), &marks))) return nullptr;
    ZiImage* temp = ZiImage::Derive(a, marks);
    if (!temp) {
        a.Keep(ZI_ERR_NO_MEMORY);
        return nullptr;
    }
    temp->SetResolution(a.XDpi(), a.YDpi());
    return temp;
}

// Marks the text lines on a temporary image, lets DetectSkew measure that image, and copies the
// findings from its analysis state into this one's.
ZI_Result ZiImage::AnalyseTextLines() {
    if (analysis_.textKnown) return Owner()->Result();
    ZiImage* a = AnalysisImage();
    if (!a) return Owner()->Result();
    ZiImage* temp = markTextLines(*a);
    if (!temp) return Owner()->Result();
    int32_t angle = 0;
    // The temporary image is bilevel, so DetectSkew measures it directly and neither makes a copy
    // nor looks for page corners.
    ZI_Result r = temp->DetectSkew(&angle);
    if (r == ZI_BLANK_PAGE) {
        // Lines that run down the page: a quarter turn and the marks again.
        Owner()->ClearResult();
        Destroy(temp);
        temp = nullptr;
        if (ZiFailed(a->Rotate(900, nullptr))) return Owner()->Result();
        temp = markTextLines(*a);
        if (temp) r = temp->DetectSkew(&angle);
        // Read before the page is turned back, while it still tells how the second try went.
        const ZI_Result failure = Owner()->Result();
        if (!temp || ZiFailed(failure)) {
            // Turn back; what failed first stays the result.
            a->Rotate(-900, nullptr);
            Destroy(temp);
            return Owner()->Result();
        }
        // The outcome of the second try stays in r, so clearing the result loses nothing, and a
        // failure seen after the next turn belongs to that turn.
        Owner()->ClearResult();
        if (ZiFailed(a->Rotate(-900, nullptr))) {
            Destroy(temp);
            return Owner()->Result();
        }
    }
    // After any other outcome textKnown stays false, and the next call analyses again.
    if (r == ZI_OK || r == ZI_BLANK_PAGE) {
        Owner()->ClearResult();
        // An angle measured on the turned page is taken over unchanged, since a quarter turn
        // leaves the tilt of the lines against the page axes as it was.
        if (temp->analysis_.skewKnown) {
            analysis_.skewKnown = true;
            analysis_.skewAngle = temp->analysis_.skewAngle;
        }
        analysis_.textKnown = true;
        analysis_.textFound = temp->analysis_.textFound;
    }
    Destroy(temp);
    return Owner()->Result();
}

// Page corners of the image's own pixels: the angle in tenths and the
// bounding rectangle of the corners, clipped to the image.
ZI_Result ZiImage::FindPageCorners(int32_t* tenths, ZI_Rect* rect) {
    PxmContext* ctx = Context();
    PxmPointList* list = nullptr;
    if (!Done(pxmCreatePointList(ctx, 4, &list))) return Owner()->Result();
    double fitError = 0, angle = 0;
    ++gZiAnalysisCalls.pageCorners;
    if (Done(pxmFindPageCorners(ctx, library_, nullptr, &fitError, &angle, list))) {
        const int32_t* x = list->x;
        const int32_t* y = list->y;
        const int64_t w = Width(), h = Height();
        // The points are used as top left, top right, bottom left, bottom right. With x of -5,
        // 900, 10, 905 on a page 900 wide, left becomes 0 and right 900.
        const int64_t left = std::clamp<int64_t>(std::min(x[0], x[2]), 0, w);
        const int64_t top = std::clamp<int64_t>(std::min(y[0], y[1]), 0, h);
        // The lower bound is left, not 0, so that right - left cannot go negative and wrap in the
        // unsigned width.
        const int64_t right = std::clamp<int64_t>(std::max(x[1], x[3]), left, w);
        const int64_t bottom = std::clamp<int64_t>(std::max(y[2], y[3]), top, h);
        *rect = {static_cast<uint32_t>(left), static_cast<uint32_t>(top),
                 static_cast<uint32_t>(right - left), static_cast<uint32_t>(bottom - top)};
        *tenths = cornerTenths(angle);
    }
    // Freed after a failed search too; in that case tenths and rect have not been written.
    pxmFreePointList(ctx, &list);
    return Owner()->Result();
}

// Tries the text lines first, then the same image after a quarter turn, and for grey and colour
// pages the sheet's corners last. Ends with ZI_BLANK_PAGE and leaves out unwritten when none of
// them gives an angle.
ZI_Result ZiImage::DetectSkew(int32_t* out) {
    if (analysis_.skewKnown) {
        *out = analysis_.skewAngle;
        return Owner()->Result();
    }
    ZiImage* a = nullptr;
    // A grey or colour page already known to have no text lines keeps a null here and goes
    // straight to the corners, without a new copy.
    if (type_ == ZI_TYPE_BILEVEL)
        a = this;
    else if (!(analysis_.textKnown && !analysis_.textFound) && !(a = AnalysisImage()))
        return Owner()->Result();
    if (a) {
        uint32_t found = 0;
        float angle = 0;
        if (!measureSkew(*a, &found, &angle)) return Owner()->Result();
        if (found < 1) {
            if (ZiFailed(a->Rotate(900, nullptr))) return Owner()->Result();
            const bool measured = measureSkew(*a, &found, &angle);
            // The turn back comes before the test of measured, so the image is turned back even
            // when the detector failed.
            if (ZiFailed(a->Rotate(-900, nullptr)) || !measured) return Owner()->Result();
        }
        if (found >= 1) {
            const int32_t t = skewTenths(angle);
            analysis_.skewKnown = analysis_.textKnown = true;
            analysis_.skewAngle = t;
            analysis_.textFound = 1;
            *out = t;
            return Owner()->Result();
        }
        analysis_.textFound = 0;
        analysis_.textKnown = true;
        // For a grey or colour page a may be the copy released here, so it must not be used below.
        analysis_.ReleaseCopy();
    }
    if (type_ != ZI_TYPE_BILEVEL) {
        // A page without text lines: the edges of the sheet may still tell.
        int32_t t = 0;
        ZI_Rect rect{};
        if (ZiFailed(FindPageCorners(&t, &rect))) return Owner()->Result();
        // Only angles under 10 degrees are believed: 99 tenths are kept, 100 are refused and the
        // rectangle found with them is dropped.
        if (t > -100 && t < 100) {
            analysis_.skewKnown = analysis_.rectKnown = true;
            analysis_.skewAngle = t;
            analysis_.rect = rect;
            *out = t;
            return Owner()->Result();
        }
    }
    return Keep(ZI_BLANK_PAGE);
}

// minimum is in tenths of a degree. With a minimum of 10 a skew of -5 leaves the page alone,
// returns ZI_OK and does not write out.
ZI_Result ZiImage::AutoDeskew(int32_t minimum, ZiImage** out) {
    int32_t t = 0;
    if (DetectSkew(&t) != ZI_OK) return Owner()->Result();
    // Negated in 64 bits, because the lowest int32_t has no positive counterpart.
    const int64_t magnitude = t < 0 ? -int64_t{t} : t;
    if (magnitude >= minimum) Rotate(t, out);
    return Owner()->Result();
}

ZI_Result ZiImage::DetectCropRect(ZI_Rect* out) {
    if (analysis_.rectKnown) {
        *out = analysis_.rect;
        return Owner()->Result();
    }
    ZiImage* a = nullptr;
    if (type_ == ZI_TYPE_BILEVEL) {
        a = this;
        if (!analysis_.textKnown && ZiFailed(AnalyseTextLines())) return Owner()->Result();
    } else {
        if (!analysis_.textKnown || analysis_.textFound) {
            if (!AnalysisImage() || ZiFailed(AnalyseTextLines())) return Owner()->Result();
        }
        // Without text lines a stays null, which sends the page to the corner search below.
        if (analysis_.textKnown && analysis_.textFound) a = AnalysisImage();
        if (ZiFailed(Owner()->Result())) return Owner()->Result();
    }
    // The text analysis may have left "nothing found"; it is no failure.
    if (Owner()->Result() == ZI_BLANK_PAGE) Owner()->ClearResult();
    ZI_Rect rect{};
    if (!a || !analysis_.textKnown || analysis_.textFound != 1) {
        int32_t t = 0;
        if (ZiFailed(FindPageCorners(&t, &rect))) return Owner()->Result();
        analysis_.skewKnown = true;
        analysis_.skewAngle = t;
    } else {
        // Resolutions of 0 would reach the divisions below.
        if (a->XDpi() == 0 || a->YDpi() == 0 || xDpi_ == 0 || yDpi_ == 0)
            return Keep(ZI_ERR_PROCESSING);
        PxmRect area{};
        ++gZiAnalysisCalls.contentAreas;
        // Half the horizontal resolution is half an inch in pixels, 75 on a 150 dpi copy.
        const PxmError err = pxmFindContentArea(Context(), a->Library(), nullptr,
                                                static_cast<int32_t>(a->XDpi() / 2), 1, &area);
        // Text lines are known to exist at this point, so an empty content area is reported as an
        // error and not as a blank page.
        if (err == PXM_ERR_BLANK_PAGE) return Keep(ZI_ERR_PROCESSING);
        if (!Done(err)) return Owner()->Result();
        int64_t x = area.x, y = area.y, w = area.width, h = area.height;
        // Moves the left edge to 0 and keeps the right one: x -10 with width 100 becomes x 0 with
        // width 90.
        if (x < 0) {
            w += x;
            x = 0;
        }
        if (y < 0) {
            h += y;
            y = 0;
        }
        w = std::clamp<int64_t>(w, 0, int64_t{a->Width()} - x);
        h = std::clamp<int64_t>(h, 0, int64_t{a->Height()} - y);
        // Converts from the copy's resolution to the page's, rounded to nearest: 76 at 150 dpi is
        // (7600 + 75) / 150 = 51 at 100 dpi.
        const auto scale = [](int64_t v, uint32_t to, uint32_t from) {
            return static_cast<uint32_t>((v * to + from / 2) / from);
        };
        rect = {scale(x, xDpi_, a->XDpi()), scale(y, yDpi_, a->YDpi()),
                scale(w, xDpi_, a->XDpi()), scale(h, yDpi_, a->YDpi())};
        // Rounding must not carry the rectangle past the image.
        rect.x = std::min(rect.x, Width());
        rect.y = std::min(rect.y, Height());
        // The origin is limited first, so this subtraction cannot wrap.
        rect.width = std::min(rect.width, Width() - rect.x);
        rect.height = std::min(rect.height, Height() - rect.y);
    }
    analysis_.rectKnown = true;
    analysis_.rect = rect;
    *out = rect;
    return Owner()->Result();
}

ZI_Result ZiImage::AutoCrop(ZiImage** out) {
    ZI_Rect rect{};
    if (DetectCropRect(&rect) != ZI_OK) return Owner()->Result();
    return Crop(rect, out);
}

// Gives the turn for Rotate in tenths of a degree. The answer is not cached, so each successful
// call runs the library's test again.
ZI_Result ZiImage::DetectOrientation(uint32_t mode, int32_t* out) {
    if (!analysis_.textKnown && ZiFailed(AnalyseTextLines())) return Owner()->Result();
    if (Owner()->Result() == ZI_BLANK_PAGE) Owner()->ClearResult();
    if (!analysis_.textFound) return Keep(ZI_BLANK_PAGE);
    ZiImage* temp = nullptr;
    ZiImage* work = nullptr;
    if (type_ == ZI_TYPE_BILEVEL) {
        // The lines are removed into a new image, which leaves the page itself unchanged.
        RemoveLines(&temp);
        work = temp;
    } else {
        ZiImage* copy = AnalysisImage();
        if (!copy) return Owner()->Result();
        if (copy->XDpi() < 200) {
            // Works in place on the cached copy, so later analyses that use the copy see it
            // without its lines.
            copy->RemoveLines(nullptr);
            work = copy;
        } else {
            // From 200 dpi on the test runs on a half-size image, so a 300 dpi copy is tested at
            // about 150 dpi and stays as it is.
            copy->Resample(copy->Width() / 2, copy->Height() / 2, ZI_CONV_BEST, &temp);
            if (temp) temp->RemoveLines(nullptr);
            work = temp;
        }
    }
    if (work && !ZiFailed(Owner()->Result())) {
        uint32_t degrees = 0;
        ++gZiAnalysisCalls.orientations;
        // With a mode, 270 degrees give 2700 and 360 give 0. With mode 0 the landscape test tells
        // just two cases apart: 90 gives 2700, anything else 0.
        if (mode != 0) {
            // The library tells how far the content is turned clockwise:
            // the same turn counter-clockwise undoes it, and an upright
            // page answers 0.
            if (Done(pxmDetectTextOrientation(Context(), work->Library(), &degrees)))
                *out = static_cast<int32_t>(degrees % 360 * 10);
        } else if (Done(pxmDetectLandscape(Context(), work->Library(), &degrees))) {
            *out = degrees == 90 ? 2700 : 0;
        }
    }
    // Only the temporary image goes; the cached copy stays with analysis_.
    Destroy(temp);
    return Owner()->Result();
}

ZI_Result ZiImage::AutoOrient(uint32_t mode, ZiImage** out) {
    int32_t value = 0;
    if (DetectOrientation(mode, &value) != ZI_OK) return Owner()->Result();
    // An upright page is passed to Rotate as well, with 0.
    return Rotate(value, out);
}

ZI_Result ZiImage::HasColor(uint32_t* out) {
    if (type_ != ZI_TYPE_RGB24) return Keep(ZI_ERR_PROCESSING);
    PxmContext* ctx = Context();
    PxmColorTable* table = nullptr;
    pixr* marks = nullptr;
    pixr* eroded = nullptr;
    PxmStrel* strel = nullptr;
    uint64_t count = 0;
    int32_t w = 0, h = 0;
    // Each step needs the one before, and the chain stops at the first failure. The erosion
    // removes small specks and thin fringes, so that only solid areas of colour are counted.
    if (Done(pxmCreateColorTable(ctx, 150.0, 0.1, &table)) &&
        Done(pxmMarkColorPixels(ctx, table, library_, &marks)) &&
        Done(pxmGetStdStrel(ctx, kColourErodeStrel, &strel)) &&
        Done(pxmErode(ctx, marks, strel, &eroded))) {
        pxmDestroyImage(ctx, &marks);
        // The page has colour when more than 5 pixels in 1000 survive: on 1000 by 1000 pixels 5000
        // still answer 0, and 5001 answer 1.
        if (Done(pxmCountSetPixels(ctx, eroded, &count)) && Done(pxmGetWidth(ctx, eroded, &w)) &&
            Done(pxmGetHeight(ctx, eroded, &h)))
            *out = uint64_t(w) * uint64_t(h) * 5 / 1000 >= count ? 0 : 1;
    }
    pxmDestroyImage(ctx, &eroded);
    pxmDestroyImage(ctx, &marks);
    pxmFreeColorTable(ctx, &table);
    return Owner()->Result();
}
