// Glyph hinting: blue zones and standard stems per font and transform, and
// per glyph the placement of stems on the pixel grid, secondary strokes and
// edges, the piecewise-linear interpolation tables of both oru axes and the
// hint shift of the bitmap outputs.
#include <algorithm>

#include "fonts/fontlib/pfrcore.h"
#include "fonts/fontlib/pfrformat.h"

namespace dsq {

namespace {

// Returns the scale in 64 bits, so the callers' products with 16-bit oru values are formed in
// 64-bit arithmetic.
int64_t axisScale(const PfrTransformState& xf, int a) {
    return a == 0 ? xf.xScale : xf.yScale;
}
int64_t axisOffset(const PfrTransformState& xf, int a) {
    return a == 0 ? xf.xOffset : xf.yOffset;
}

// Device value of an oru value on an axis, unhinted.
int32_t deviceOf(const PfrTransformState& xf, int a, int64_t v) {
    // Scale and offset both carry R fraction bits, which the final shift drops. Distances must not
    // go through here, since the offset would be added to them.
    return static_cast<int32_t>((axisScale(xf, a) * v + axisOffset(xf, a)) >> xf.R);
}

// Rounds to a multiple of a pixel, halves upward. With 64 units to the pixel, 95 becomes 64, 96
// becomes 128 and -32 becomes 0.
int32_t roundPixel(const PfrTransformState& xf, int64_t v) {
    return static_cast<int32_t>((v + xf.halfPixel) & xf.pixelMask);
}

// Device width of the stem from oru `lower` to `upper`, fitted to the grid.
int32_t stemWidth(const PfrCore* core, int a, int32_t lower, int32_t upper) {
    // The width is a distance, so it is scaled without the axis offset. Each nonzero return value
    // is a whole number of pixels, so an edge placed on the grid puts the opposite edge there too.
    const PfrTransformState& xf = core->xf;
    const PfrStemInfo& s = core->stem[a];
    const int64_t w = ((int64_t{upper} - lower) * axisScale(xf, a) + xf.roundHalf) >> xf.R;
    const bool inRange = w >= s.low && w <= s.high;
    if (a == 0) {
        if (w < xf.pixel) return xf.pixel;
        if (inRange) return s.snapped;
        return roundPixel(xf, w);
    }
    // A pair of zero height stays at zero on y, while on x the same pair is widened to one pixel.
    if (w == 0) return 0;
    if (inRange) return s.snapped;
    if (w < xf.pixel) return xf.pixel;
    return roundPixel(xf, w);
}

// The lower edge of stem (i, i + 1) of an axis placed by its centre, or
// relative to parent pair p.
int32_t placeByCentre(const PfrCore* core, int a, int32_t i, int32_t p, int32_t w) {
    const PfrTransformState& xf = core->xf;
    const PfrAxisHints& h = core->axis[a];
    const int64_t scale = axisScale(xf, a);
    if (p < 0) {
        // Half the device width is taken off the scaled centre before rounding, so it is the lower
        // edge that lands on the grid and not the centre.
        const int64_t c = (int64_t{h.oru[i]} + h.oru[i + 1]) >> 1;
        return roundPixel(xf,
                          (scale * c + axisOffset(xf, a) - ((int64_t{w} << xf.R) >> 1)) >> xf.R);
    }
    // Here c is the oru distance between the two centres and d is the parent's device centre less
    // half of w. The offset is left out because the parent's device values already contain it. For
    // a parent at 100 to 200 and a stem at 400 to 500, c is 300; with the parent at device 64 to
    // 128 and w 64, d stands for 64.
    const int64_t c = (int64_t{h.oru[i]} + h.oru[i + 1] - h.oru[p] - h.oru[p + 1]) >> 1;
    const int64_t d = ((int64_t{h.device[p]} + h.device[p + 1] - w) * (int64_t{1} << xf.R)) / 2;
    return roundPixel(xf, (scale * c + d) >> xf.R);
}

// Takes the pairs in [first, last) and skips an unpaired last coordinate. A negative parent places
// each stem by its own centre; otherwise parent is the index of a pair whose device values are
// already set.
void placeXStems(PfrCore* core, int32_t first, int32_t last, int32_t parent) {
    PfrAxisHints& h = core->axis[0];
    for (int32_t i = first; i + 1 < last; i += 2) {
        const int32_t w = stemWidth(core, 0, h.oru[i], h.oru[i + 1]);
        const int32_t left = placeByCentre(core, 0, i, parent, w);
        h.device[i] = static_cast<int16_t>(left);
        h.device[i + 1] = static_cast<int16_t>(left + w);
    }
}

void placeYStems(PfrCore* core, int32_t first, int32_t last, int32_t parent) {
    const PfrTransformState& xf = core->xf;
    PfrAxisHints& h = core->axis[1];
    const int32_t* z = core->zones;
    const int32_t zones = core->zoneCount;
    // Zone 0 serves only bottom edges and the zones from 1 up only top edges. Both indices move
    // only forward during a call, so the pairs passed in one call must ascend or a later one can
    // miss its zone.
    int32_t bottomZone = 0;
    int32_t topZone = 1;
    for (int32_t i = first; i + 1 < last; i += 2) {
        const int32_t b = deviceOf(xf, 1, h.oru[i]);
        bool inBottom = false;
        int32_t alignedBottom = 0;
        if (bottomZone == 0 && zones > 0 && z[1] < b) bottomZone = 1;
        if (bottomZone == 0 && zones > 0 && z[0] <= b && b <= z[1]) {
            inBottom = true;
            // The overshoot is rounded apart from the reference. With 64 units to the pixel and a
            // reference of 0, a bottom at -20 aligns to 0 and one at -40 goes a full pixel down to
            // -64.
            const int32_t o = core->suppressOvershoot ? 0 : roundPixel(xf, int64_t{z[2]} - b);
            alignedBottom = roundPixel(xf, z[2]) - o;
        }
        const int32_t t = deviceOf(xf, 1, h.oru[i + 1]);
        while (topZone < zones && z[3 * topZone + 1] < t) ++topZone;
        bool inTop = false;
        int32_t alignedTop = 0;
        if (topZone < zones && z[3 * topZone] <= t) {
            inTop = true;
            const int32_t ref = z[3 * topZone + 2];
            int32_t o = 0;
            if (!core->suppressOvershoot) {
                o = roundPixel(xf, int64_t{t} - ref);
                // An overshoot that rounds away is still drawn as one pixel when blueShift is
                // below 1.
                if (o == 0 && core->blueShift < 1) o = xf.pixel;
            }
            // Adding two thirds of a pixel before masking rounds the reference up from about a
            // third of a pixel. With 64 units to the pixel twoThirds is 42, so 85 gives 64 and 86
            // gives 128.
            alignedTop = ((ref + core->twoThirds) & xf.pixelMask) + o;
        }
        const int32_t w = stemWidth(core, 1, h.oru[i], h.oru[i + 1]);
        int32_t bottom, top;
        if (!inBottom && !inTop) {
            bottom = placeByCentre(core, 1, i, parent, w);
            top = bottom + w;
            // A stem outside the zones may not rise above the aligned height of the next top zone.
            // It is moved down as a whole, so its width is kept.
            if (topZone < zones) {
                const int32_t limit = (z[3 * topZone + 2] + core->twoThirds) & xf.pixelMask;
                if (limit < top) {
                    top = limit;
                    bottom = top - w;
                }
            }
        } else if (!inTop) {
            bottom = alignedBottom;
            top = bottom + w;
        } else if (!inBottom) {
            top = alignedTop;
            bottom = top - w;
        } else {
            // With both edges in zones the alignments decide the height and the fitted width w is
            // not used.
            bottom = alignedBottom;
            top = alignedTop;
        }
        h.device[i] = static_cast<int16_t>(bottom);
        h.device[i + 1] = static_cast<int16_t>(top);
    }
}

// Types 1 and 2 are the glyph's own x and y stems, 3 and 4 secondary strokes, 5 to 8 secondary
// edges. The record lives on the stack, so the callback must not keep its address.
void report(PfrCore* core, uint16_t type, int32_t a, int32_t b, int32_t c) {
    if (core->stage->hint == nullptr) return;
    const PfrHintRecord r{
        type, {static_cast<int16_t>(a), static_cast<int16_t>(b), static_cast<int16_t>(c)}};
    core->stage->hint(core, &r);
}

// Room for one more controlled coordinate on an axis, within the table and
// the source's own maximum.
bool roomFor(const PfrCore* core, int a, int32_t more) {
    const PfrAxisHints& h = core->axis[a];
    const PfrSourceRecord& r = core->sources[core->physical.source];
    const int32_t limit = std::min<int32_t>(h.capacity, a == 0 ? r.maxX : r.maxY);
    return h.count + more <= limit;
}

// Reads a count byte and that many pairs of 16-bit edges for x, then the same for y. Each stroke
// is appended behind the glyph's own coordinates, which must already be placed because they act as
// parents.
bool secondaryStrokes(PfrCore* core, PfrCursor& c) {
    for (int a = 0; a < 2; ++a) {
        PfrAxisHints& h = core->axis[a];
        const uint32_t n = c.u8();
        for (uint32_t s = 0; s < n; ++s) {
            const int32_t lower = c.s16();
            const int32_t upper = c.s16();
            if (c.bad || !roomFor(core, a, 2)) return false;
            const int32_t k = h.count;
            h.oru[k] = static_cast<int16_t>(lower);
            h.oru[k + 1] = static_cast<int16_t>(upper);
            // These unhinted values matter when the glyph has no coordinates of its own on the
            // axis: the first stroke then sits at index 0, is its own parent, and placeByCentre
            // centres it on them.
            h.device[k] = static_cast<int16_t>(deviceOf(core->xf, a, lower));
            h.device[k + 1] = static_cast<int16_t>(deviceOf(core->xf, a, upper));
            h.count += 2;
            // The parent is the first own pair that does not end below the stroke, provided the
            // stroke reaches past its lower edge; otherwise it is pair 0. With pairs 0 to 50 and
            // 100 to 150, a stroke 120 to 130 gets index 2, and 60 to 80 falls back to 0.
            int32_t j = 0;
            while (j + 1 < h.own && h.oru[j + 1] < lower) j += 2;
            const int32_t parent = (j + 1 < h.own && upper > h.oru[j]) ? j : 0;
            if (a == 0) {
                placeXStems(core, k, k + 2, parent);
            } else {
                placeYStems(core, k, k + 2, parent);
            }
            report(core, static_cast<uint16_t>(3 + a), h.device[k], h.device[k + 1], 0);
        }
    }
    return !c.bad;
}

bool secondaryEdges(PfrCore* core, PfrCursor& c) {
    const PfrTransformState& xf = core->xf;
    for (int a = 0; a < 2; ++a) {
        PfrAxisHints& h = core->axis[a];
        const uint32_t n = c.u8();
        // The parent index runs on from edge to edge, because the short form stores only an
        // advance. It restarts at 0 for each axis.
        int32_t parent = 0;
        for (uint32_t e = 0; e < n; ++e) {
            const uint32_t b = c.u8();
            int32_t threshold = 16;
            int32_t delta;
            if (b & 0x80) {
                // Long form: the low six bits hold the parent plus one, with 0 meaning that the
                // index is in the next byte. An optional threshold byte follows, then a signed
                // delta byte, where 0 announces a 16-bit delta. 0xC3 means parent 2 with the
                // default threshold.
                parent = static_cast<int32_t>(b & 63) - 1;
                if (parent == -1) parent = static_cast<int32_t>(c.u8());
                if (!(b & 0x40)) threshold = static_cast<int32_t>(c.u8());
                delta = c.s8();
                if (delta == 0) delta = c.s16();
            } else {
                // Short form: three bits advance the parent by 0 to 7 and the low nibble is a
                // signed delta from -8 to 7. 0x1E advances by one with delta -2.
                parent += static_cast<int32_t>(b >> 4);
                delta = static_cast<int32_t>((b & 15) ^ 8) - 8;
            }
            // The test is against count and not own, so an edge may hang on a stroke or edge
            // appended before it.
            if (c.bad || parent >= h.count || !roomFor(core, a, 1)) return false;
            int32_t d =
                static_cast<int32_t>((int64_t{delta} * axisScale(xf, a) + xf.roundHalf) >> xf.R);
            // The threshold is in sixteenths of a pixel, 16 being a whole one. An edge whose
            // scaled distance is below it collapses onto its parent; a larger distance is rounded
            // to the grid.
            const int32_t t = (threshold << xf.P) >> 4;
            d = (d < t && d > -t) ? 0 : roundPixel(xf, d);
            const int32_t k = h.count++;
            h.oru[k] = static_cast<int16_t>(h.oru[parent] + delta);
            h.device[k] = static_cast<int16_t>(h.device[parent] + d);
            report(core, static_cast<uint16_t>(5 + 2 * a + (parent & 1)), h.device[parent], d,
                   threshold);
        }
    }
    return !c.bad;
}

// Each segment holds an upper breakpoint, a slope and an offset with R fraction bits. At most
// count + 1 segments arise, which the three arrays must be able to hold.
void buildInterpolation(PfrCore* core, int a) {
    const PfrTransformState& xf = core->xf;
    PfrAxisHints& h = core->axis[a];
    const int64_t scale = axisScale(xf, a);
    const int64_t half = xf.roundHalf;
    if (h.count == 0) {
        h.segments = 1;
        h.breakpoint[0] = 32767;
        h.slope[0] = static_cast<int32_t>(scale);
        h.offset[0] = axisOffset(xf, a);
        return;
    }
    // The glyph's own coordinates in their order, the appended ones sorted in.
    const bool appended = h.count > h.own;
    // Only the appended coordinates are inserted; the glyph's own are taken to be ascending
    // already. The strict comparison puts an appended duplicate behind the equal value, so the
    // earlier one is the one kept below.
    if (appended) {
        for (int32_t i = 0; i < h.own; ++i) h.order[i] = static_cast<int16_t>(i);
        for (int32_t k = h.own; k < h.count; ++k) {
            int32_t pos = k;
            while (pos > 0 && h.oru[h.order[pos - 1]] > h.oru[k]) {
                h.order[pos] = h.order[pos - 1];
                --pos;
            }
            h.order[pos] = static_cast<int16_t>(k);
        }
    }
    auto ordered = [&](int32_t i) { return appended ? h.order[i] : i; };
    int32_t n = 0;
    auto add = [&](int32_t bp, int64_t slope, int64_t offset) {
        // A segment on the same line as the one before only extends it, which keeps the table
        // short.
        if (n > 0 && h.slope[n - 1] == slope && h.offset[n - 1] == offset) {
            h.breakpoint[n - 1] = static_cast<int16_t>(bp);
            return;
        }
        h.breakpoint[n] = static_cast<int16_t>(bp);
        h.slope[n] = static_cast<int32_t>(slope);
        h.offset[n] = offset;
        ++n;
    };
    int32_t prevOru = h.oru[ordered(0)];
    int32_t prevDevice = h.device[ordered(0)];
    // Below the first coordinate the unhinted scale applies, shifted so that the line passes
    // through the hinted position. The added half makes the later shift round to nearest.
    add(prevOru, scale, (int64_t{prevDevice} << xf.R) - scale * prevOru + half);
    for (int32_t i = 1; i < h.count; ++i) {
        const int32_t k = ordered(i);
        // Duplicate oru values are skipped, which also keeps the divisor of the slope positive.
        if (h.oru[k] <= prevOru) continue;
        // The device difference of 16-bit values shifted by at most 13 bits
        // fits 32 bits.
        const int64_t slope =
            ((h.device[k] - prevDevice) * (int32_t{1} << xf.R)) / (h.oru[k] - prevOru);
        // The offset is solved at the upper end, so the truncated slope still gives the exact
        // device value there. With R 13, 100 to 64 and 300 to 192 give slope 5242 and offset 264
        // plus half, and 300 maps back to 192.
        add(h.oru[k], slope, (int64_t{h.device[k]} << xf.R) - slope * h.oru[k] + half);
        prevOru = h.oru[k];
        prevDevice = h.device[k];
    }
    add(32767, scale, (int64_t{prevDevice} << xf.R) - scale * prevOru + half);
    h.breakpoint[n - 1] = 32767;
    h.segments = n;
}

// Averages how far hinting moved the outermost stem edges lying within the advance, as unhinted
// minus hinted position. Without such an edge, or for a vertical font, the shift is 0.
void hintShift(PfrCore* core) {
    core->hintShift = 0;
    if (core->physical.flags & kPfrPhysVertical) return;
    const PfrTransformState& xf = core->xf;
    const PfrAxisHints& h = core->axis[0];
    // The set width is a 16-bit fraction of the outline resolution: 0x8000 at resolution 1000
    // gives 500 oru. It may be negative, hence the ordered bounds.
    const int64_t sw = (int64_t{core->physical.outlineResolution} * core->setWidth + 0x8000) >> 16;
    const int64_t lo = std::min<int64_t>(0, sw), hi = std::max<int64_t>(0, sw);
    int32_t firstPair = -1, lastPair = -1;
    for (int32_t i = 0; i + 1 < h.own; i += 2) {
        if (firstPair < 0 && h.oru[i] >= lo && h.oru[i] <= hi) firstPair = i;
        if (h.oru[i + 1] >= lo && h.oru[i + 1] <= hi) lastPair = i + 1;
    }
    int32_t sum = 0, n = 0;
    for (int32_t i : {firstPair, lastPair}) {
        if (i < 0) continue;
        sum += deviceOf(xf, 0, h.oru[i]) - h.device[i];
        ++n;
    }
    // Two edges give their mean, so a sum of 5 becomes 3; a single edge counts in full.
    core->hintShift = n == 2 ? (sum + 1) >> 1 : sum;
}

}  // namespace

extern "C" {

// Blue zones, overshoot suppression, the two-thirds pixel, the blue shift and
// both standard stems for the current font and transform.
void PfrSetupFontHints(PfrCore* core) {
    // Must run again after a change of font or transform and before PfrHintGlyph, whose stem
    // placement reads everything set here.
    const PfrTransformState& xf = core->xf;
    const PfrPhysicalFont& f = core->physical;
    core->zoneCount = f.blueCount / 2;
    for (int32_t z = 0; z < core->zoneCount; ++z) {
        const int32_t first = core->blues[2 * z];
        const int32_t second = core->blues[2 * z + 1];
        core->zones[3 * z] = deviceOf(xf, 1, first - f.blueFuzz);
        core->zones[3 * z + 1] = deviceOf(xf, 1, second + f.blueFuzz);
        // The bottom zone aligns to the baseline at oru 0 whatever its own values are; the others
        // align to their first value, without the fuzz.
        core->zones[3 * z + 2] = deviceOf(xf, 1, z == 0 ? 0 : first);
    }
    // Overshoot is suppressed while the y scale is small enough, that is, at small sizes.
    core->suppressOvershoot = (int64_t{f.blueScale} << xf.S) > xf.yScale * f.outlineResolution;
    core->twoThirds = 2731 >> (12 - xf.P);
    core->blueShift = static_cast<int32_t>((xf.yScale * f.blueDerived) >> xf.R);
    // The constants below are in 65536ths of a pixel, and this shift brings them to device units.
    // With P 6 and a width of 70, snapped is 64, low is 47 and high is 108, so stems from 47 to
    // 108 are all drawn 64 wide.
    const int shift = 16 - xf.P;
    for (int a = 0; a < 2; ++a) {
        PfrStemInfo& s = core->stem[a];
        const int32_t stem = a == 0 ? f.standardVStem : f.standardHStem;
        s.width = static_cast<int32_t>((axisScale(xf, a) * stem + xf.roundHalf) >> xf.R);
        s.snapped = std::max(roundPixel(xf, s.width), xf.pixel);
        s.low = std::max(s.width - (23593 >> shift), s.snapped - (47513 >> shift));
        s.high = std::min(s.snapped + (57344 >> shift), s.width + (39322 >> shift));
    }
}

// Fits the controlled coordinates of the glyph being decoded to the grid
// (the decoder has read them into the axis tables), takes the secondary
// strokes and edges of its extra items [items, end) (or none), builds the
// interpolation tables and the hint shift. 3 when the items cannot be read
// or exceed the tables.
int32_t PfrHintGlyph(PfrCore* core, const uint8_t* items, const uint8_t* end) {
    // Pairs are placed below; a coordinate left over keeps its own place.
    for (int a = 0; a < 2; ++a) {
        PfrAxisHints& h = core->axis[a];
        if (h.own & 1)
            h.device[h.own - 1] = static_cast<int16_t>(deviceOf(core->xf, a, h.oru[h.own - 1]));
    }
    // The own stems come first, since the secondary strokes and edges are placed relative to their
    // device values.
    if (core->axis[0].own > 1) placeXStems(core, 0, core->axis[0].own, -1);
    if (core->axis[1].own > 1) placeYStems(core, 0, core->axis[1].own, -1);
    if (core->stage->hint != nullptr) {
        for (int a = 0; a < 2; ++a) {
            const PfrAxisHints& h = core->axis[a];
            for (int32_t i = 0; i + 1 < h.own; i += 2)
                report(core, static_cast<uint16_t>(1 + a), h.device[i], h.device[i + 1], 0);
        }
    }
    if (items != nullptr) {
        PfrCursor c{items, end};
        const uint32_t n = c.u8();
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t size = c.u8();
            const uint32_t type = c.u8();
            const uint8_t* data = c.p;
            // The data is stepped over before its type is looked at, so items of other types are
            // skipped. Each known item gets its own cursor that ends at its size.
            if (!c.take(size)) return kPfrReadFailed;
            PfrCursor item{data, data + size};
            if (type == kPfrItemSecondaryStrokes && !secondaryStrokes(core, item))
                return kPfrReadFailed;
            if (type == kPfrItemSecondaryEdges && !secondaryEdges(core, item))
                return kPfrReadFailed;
        }
        if (c.bad) return kPfrReadFailed;
    }
    // The tables are built last because they take in the strokes and edges appended above. After a
    // failed return they and the hint shift have not been updated for this glyph.
    buildInterpolation(core, 0);
    buildInterpolation(core, 1);
    hintShift(core);
    return 0;
}

// The device value of oru value `v` on an axis (0 x, 1 y) through the
// glyph's interpolation table.
int32_t PfrInterpolate(const PfrCore* core, int32_t axis, int32_t v) {
    return pfrInterpolate(core->axis[axis], core->xf.R, v);
}

}  // extern "C"

}  // namespace dsq
