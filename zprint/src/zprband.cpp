// Band output: an image cut into bands that the caller produces as packed
// DIBs, each stretched onto the device; and the overlap composition.
#include "zprband.h"

#include <win/gdi.h>
#include <win/memory.h>

#include <algorithm>
#include <cstdlib>

namespace zpr {

using namespace win;

namespace {

// Upper limit for the pixel data of one band, from which printImage derives its first guess at the
// band height.
constexpr int64_t kBandBytes = 524288;
constexpr int64_t kMaxBandRows = 32767;
// Applies to heights reached by halving; a shorter band is still fine when the first probe accepts
// it.
constexpr int32_t kFewestProbeRows = 5;

// Also true for inverted rectangles, which is what intersect returns when its arguments do not
// meet.
bool empty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

RECT intersect(const RECT& a, const RECT& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

LONG clampTo(int64_t v, int64_t lo, int64_t hi) {
    return LONG(std::clamp(v, lo, hi));
}

// Tells the image callback that the image's bands are done.
void endImage(const PrintTarget& t, const ZPR_IMAGEDESC_S& image, const RECT& band) {
    // No image is expected here, but a block the callback hands out anyway is freed.
    HGLOBAL dib = nullptr;
    t.image(image.imageIndex, &band, ZPR_CB_END, &dib);
    if (dib) GlobalFree(dib);
}

// The band on the device: image pixels to primary pixels, the offset, the
// device's unequal resolutions, then the scale.
RECT deviceRect(const RECT& band, const PrintTarget& t, const PrintParams& p, int64_t offX,
                int64_t offY) {
    const ZprFraction& r = p.resolution;
    int64_t l = mulDiv(band.left, r.num, r.den) + offX;
    int64_t top = mulDiv(band.top, r.num, r.den) + offY;
    // Width and height are differences of converted edges, so at this point top + h is exactly the
    // top of the band below and rounding opens no gap.
    int64_t w = mulDiv(band.right, r.num, r.den) + offX - l;
    int64_t h = mulDiv(band.bottom, r.num, r.den) + offY - top;
    // Resolutions up to 3 dpi apart count as equal. Otherwise the axis with more dots is
    // stretched: at 600 x 300 dpi the left edge and the width double.
    if (std::abs(t.dpiX - t.dpiY) > 3) {
        const double ratio = t.dpiX > t.dpiY ? double(t.dpiX) / t.dpiY : double(t.dpiY) / t.dpiX;
        int64_t& at = t.dpiX > t.dpiY ? l : top;
        int64_t& extent = t.dpiX > t.dpiY ? w : h;
        at = int64_t(double(at) * ratio + 0.5);
        extent = int64_t(double(extent) * ratio + 0.5);
    }
    const ZprFraction& q = p.scale;
    const int64_t dl = mulDiv(l, q.num, q.den), dt = mulDiv(top, q.num, q.den);
    const int64_t dr = mulDiv(l + w, q.num, q.den), db = mulDiv(top + h, q.num, q.den);
    // Half the 32-bit range, so that right - left and bottom - top in drawBand cannot overflow.
    constexpr int64_t kLimit = INT32_MAX / 2;
    return {clampTo(dl, -kLimit, kLimit), clampTo(dt, -kLimit, kLimit),
            clampTo(dr, -kLimit, kLimit), clampTo(db, -kLimit, kLimit)};
}

// Stretches a band's DIB onto the device; false when it cannot be locked.
bool drawBand(HGLOBAL dib, const RECT& dest, const ZPR_IMAGEDESC_S& image, const PrintTarget& t,
              const PrintParams& p) {
    PackedDib packed;
    if (!LockPackedDib(dib, DIB_RGB_COLORS, &packed)) return false;
    // When rows or columns are merged, BLACKONWHITE keeps black pixels, so thin lines survive in
    // bilevel images; HALFTONE averages colours instead.
    const int old = SetStretchBltMode(t.dc, image.bitsPerPixel == 1 ? BLACKONWHITE : HALFTONE);
    // The source size is the DIB's own, not the band's, since the callback may deliver the band at
    // another resolution.
    StretchDIBits(t.dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, 0, 0,
                  packed.layout.width, packed.layout.height, packed.bits, packed.info,
                  DIB_RGB_COLORS, p.rop);
    // Zero means the mode could not be set, so there is no old one to restore.
    if (old != 0) SetStretchBltMode(t.dc, old);
    GlobalUnlock(dib);
    return true;
}

}  // namespace

// Rules out zero sizes and resolutions, which later become divisors in the row size and the
// resolution fractions.
bool validImage(const ZPR_IMAGEDESC_S& d) {
    return d.width > 0 && d.height > 0 && d.xResolution > 0 && d.yResolution > 0 && d.x >= 0 &&
           d.y >= 0 &&
           (d.bitsPerPixel == 1 || d.bitsPerPixel == 4 || d.bitsPerPixel == 8 ||
            d.bitsPerPixel == 24);
}

// A band height below 1 is raised to 1, since next() would otherwise never advance.
ZprBandIterator::ZprBandIterator(int32_t bandHeight, int32_t width, int32_t height, bool topDown)
    : band_(std::max(bandHeight, 1)),
      width_(width),
      height_(height),
      topDown_(topDown),
      at_(topDown ? 0 : height) {}

// The short band comes last in either direction. Height 10 in bands of 4 gives 0-4, 4-8, 8-10
// top-down and 6-10, 2-6, 0-2 bottom-up.
bool ZprBandIterator::next(RECT* band) {
    if (topDown_) {
        if (at_ >= height_) return false;
        const int32_t bottom = int32_t(std::min<int64_t>(int64_t(at_) + band_, height_));
        *band = {0, at_, width_, bottom};
        at_ = bottom;
    } else {
        if (at_ <= 0) return false;
        const int32_t top = std::max(at_ - band_, 0);
        *band = {0, top, width_, at_};
        at_ = top;
    }
    return true;
}

// Scales both edges instead of position and size, so images of one resolution that touch still
// touch after rounding.
RECT primaryRect(const ZPR_IMAGEDESC_S& d, const ZprFraction& r) {
    const auto s = [&](int64_t v) { return LONG(scaleRound(v, r.num, r.den)); };
    return {s(d.x), s(d.y), s(int64_t(d.x) + d.width), s(int64_t(d.y) + d.height)};
}

// Finds the printed part, picks a band height, lowers it by probing, then fetches and draws band
// after band. Once the band loop has begun, every way out calls endImage; the earlier returns do
// not.
int32_t printImage(const ZPR_IMAGEDESC_S& image, const PrintTarget& t, const PrintParams& p) {
    const ZprFraction& res = p.resolution;  // S/U
    const ZprFraction& q = p.scale;         // Q/R
    const RECT rect = primaryRect(image, res);
    int64_t offX = rect.left, offY = rect.top;
    int64_t printW = image.width, printH = image.height;
    RECT area{0, 0, image.width, image.height};  // the printed part, in image pixels
    if (t.hasRegion) {
        const RECT in = intersect(rect, t.region);
        if (empty(in)) return 0;
        // The region's corner becomes the origin, so the offset may be negative: an image at 100
        // with a region from 150 gets -50.
        offX = int64_t(rect.left) - t.region.left;
        offY = int64_t(rect.top) - t.region.top;
        printW = scaleRound(in.right - in.left, res.den, res.num);
        printH = scaleRound(in.bottom - in.top, res.den, res.num);
        // The visible part goes back to image pixels, relative to the image's own corner. Clamping
        // catches rounding that steps past an edge.
        area = {clampTo(mulDiv(in.left, res.den, res.num) - image.x, 0, image.width),
                clampTo(mulDiv(in.top, res.den, res.num) - image.y, 0, image.height),
                clampTo(mulDiv(in.right, res.den, res.num) - image.x, 0, image.width),
                clampTo(mulDiv(in.bottom, res.den, res.num) - image.y, 0, image.height)};
        if (empty(area)) return 0;
    }
    // A thin sliver can round to 0, which would make rowBytes a zero divisor.
    printW = std::max<int64_t>(printW, 1);
    printH = std::max<int64_t>(printH, 1);

    // Band height: what fits in memory, unless the profile limits it.
    const int64_t rowBytes = (printW * image.bitsPerPixel + 31) / 32 * 4;
    // Rows are padded to 4 bytes: a bilevel image 2550 pixels wide takes 320 bytes a row, which
    // allows 1638 rows.
    int64_t rows = std::min(kBandBytes / rowBytes, kMaxBandRows);
    // The fraction is primary pixels per image pixel, so 100 rows at a 300 dpi primary are 50 rows
    // of a 150 dpi image.
    if (p.flags & kWithPrimary) rows = mulDiv(rows, res.den, res.num);
    if ((p.flags & kDiffuse) && image.bitsPerPixel > 1) {
        // Such bands come at device size.
        if (image.bitsPerPixel == 24 && (p.flags & kTwoColour) &&
            double(res.num) / (double(res.den) * q.den) * q.num > 0.5)
            rows /= 4;
        // Both factors are applied twice because enlarging makes the DIB wider as well as taller:
        // at scale 2 and equal resolutions, 400 rows become 100.
        rows = mulDiv(rows, q.den, q.num);
        rows = mulDiv(rows, res.den, res.num);
        rows = mulDiv(rows, q.den, q.num);
        rows = mulDiv(rows, res.den, res.num);
    }
    // A height from the profile replaces the estimate, but it too is held between one row and the
    // printed height.
    if (p.bandHeight > 0) rows = p.bandHeight;
    rows = std::clamp<int64_t>(rows, 1, printH);
    int32_t bandHeight = int32_t(rows);

    // Ask whether bands of that height can be made: the first band of a
    // bottom-up pass over the printed part.
    uint32_t flags = (p.flags & kComposing ? ZPR_CB_COMPOSED : 0) |
                     (p.flags & kDiffuse ? ZPR_CB_ATPRIMARY : 0) |
                     (p.flags & kWithPrimary ? ZPR_CB_WITHPRIMARY : 0);
    bool lowered = false;
    // Each refusal halves the height: 40, 20, 10, 5, and then 2 is too few and ends the image with
    // an error.
    for (;;) {
        const RECT probe{area.left, std::max(area.top, area.bottom - bandHeight), area.right,
                         area.bottom};
        HGLOBAL dib = nullptr;
        const int32_t answer = t.image(image.imageIndex, &probe, flags | ZPR_CB_PROBE, &dib);
        if (dib) GlobalFree(dib);
        if (answer == 0) break;
        if (answer == ZPR_ERR_CALLBACK) return ZPR_ERR_CALLBACK;
        bandHeight /= 2;
        lowered = true;
        if (bandHeight < kFewestProbeRows) return ZPR_ERR_NOMEMORY;
    }
    // After a refusal the accepted height is halved once more: refused at 40 and accepted at 20,
    // the image is printed in bands of 10.
    if (lowered && bandHeight > 1) bandHeight /= 2;

    const bool topDown = (p.flags & kTopDown) || ((p.flags & kDiffuse) && image.bitsPerPixel > 1);
    ZprBandIterator bands(bandHeight, image.width, image.height, topDown);
    // endImage reports the last band asked for, or the whole image when printing stops before the
    // first one.
    RECT band{0, 0, image.width, image.height};
    int32_t result = ZPR_OK;
    for (RECT next; bands.next(&next);) {
        if (t.abort != nullptr && t.abort() != 0) {
            result = ZPR_ERR_ABORTED;
            break;
        }
        if (t.hasRegion) {
            // The iterator walks the whole image, so bands outside the printed part are skipped
            // here without calling the image callback.
            const RECT clipped = intersect(next, area);
            if (empty(clipped)) continue;
            next = clipped;
        }
        band = next;
        HGLOBAL dib = nullptr;
        const int32_t answer = t.image(image.imageIndex, &band, flags, &dib);
        if (answer != 0) {
            if (dib) GlobalFree(dib);
            endImage(t, image, band);
            return answer;
        }
        // An answer of 0 without a DIB is treated like a block that cannot be locked: both end in
        // ZPR_ERR_NOMEMORY.
        const bool drawn = dib && drawBand(dib, deviceRect(band, t, p, offX, offY), image, t, p);
        if (dib) GlobalFree(dib);
        if (!drawn) {
            endImage(t, image, band);
            return ZPR_ERR_NOMEMORY;
        }
    }
    endImage(t, image, band);
    return result;
}

// Prints the areas where images overlap again, as compositions made by the caller. Sets grow from
// pairs to five members, and each set's area is printed as soon as it is found, so a triple is
// drawn after the pairs it contains.
int32_t composeOverlaps(const std::vector<ZPR_IMAGEDESC_S>& images, size_t primary,
                        const PrintTarget& t, const PrintParams& params, ZPR_COMPOSEFUNC compose) {
    const int32_t reference = images[primary].xResolution;
    // A bilevel primary takes no part, so two other images are needed before anything can overlap.
    const bool skipPrimary = images[primary].bitsPerPixel == 1;
    if (images.size() < (skipPrimary ? 3u : 2u)) return ZPR_OK;

    struct Member {
        int32_t index;
        RECT rect;
    };
    std::vector<Member> members;
    for (size_t i = 0; i < images.size(); ++i) {
        if (i == primary && skipPrimary) continue;
        // Rectangles of differing resolutions can only be intersected once they are all in primary
        // pixels.
        const RECT r = primaryRect(images[i], ZprFraction(reference, images[i].xResolution));
        if (t.hasRegion && empty(intersect(r, t.region))) continue;
        members.push_back({images[i].imageIndex, r});
    }

    struct Tuple {
        std::vector<size_t> members;
        RECT area;
    };
    const auto composeArea = [&](const Tuple& tuple) -> int32_t {
        std::vector<int32_t> indexes;
        for (size_t m : tuple.members) indexes.push_back(members[m].index);
        ZPR_IMAGEDESC_S composed{};
        const int32_t answer =
            compose(&tuple.area, int32_t(indexes.size()), indexes.data(), &composed);
        if (answer != 0) return answer;
        // The description comes from the callback, and its resolution becomes a divisor just
        // below.
        if (!validImage(composed)) return ZPR_ERR_BADARG;
        PrintParams p = params;
        p.resolution = ZprFraction(reference, composed.xResolution);
        return printImage(composed, t, p);
    };

    // Pairs, then triples built on the pairs that meet, and so on to five.
    std::vector<Tuple> level;
    for (size_t size = 2; size <= 5; ++size) {
        std::vector<Tuple> found;
        const auto candidate = [&](std::vector<size_t> tuple, RECT area) -> int32_t {
            if (t.abort != nullptr && t.abort() != 0) return ZPR_ERR_ABORTED;
            if (t.hasRegion) area = intersect(area, t.region);
            if (empty(area)) return ZPR_OK;
            // Only sets with a non-empty area are kept, so the next size builds on nothing else.
            found.push_back({std::move(tuple), area});
            return composeArea(found.back());
        };
        if (size == 2) {
            for (size_t i = 0; i < members.size(); ++i)
                for (size_t j = i + 1; j < members.size(); ++j)
                    if (int32_t r = candidate({i, j}, intersect(members[i].rect, members[j].rect)))
                        return r;
        } else {
            for (const Tuple& lower : level) {
                // Indexes in a set ascend and only later members are added, so each set arises
                // once: {0,1} grows to {0,1,2}, while {0,2} never goes back to 1.
                for (size_t m = lower.members.back() + 1; m < members.size(); ++m) {
                    std::vector<size_t> tuple = lower.members;
                    tuple.push_back(m);
                    if (int32_t r =
                            candidate(std::move(tuple), intersect(lower.area, members[m].rect)))
                        return r;
                }
            }
        }
        // When no set of this size overlaps, no larger one can.
        if (found.empty()) break;
        level = std::move(found);
    }
    return ZPR_OK;
}

}  // namespace zpr
