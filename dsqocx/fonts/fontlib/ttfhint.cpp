// The hinting system of a built TrueType font: the instruction writer
// (operands deferred into push instructions in front of the opcodes), the
// control value table, the font program's three functions, the control
// value program and the program of each glyph, which anchors its stem
// edges, links the opposite edges with the standard stems and moves the
// remaining extrema along.
#include <algorithm>
#include <cstring>

#include "fonts/fontlib/ttfbuild.h"

namespace dsq {

namespace {

// Turns the stem edges recorded for a glyph into a TrueType instruction program, and builds the
// tables that program relies on. Opcodes and operands collect in two separate buffers in gTtf; an
// assembly step then puts all operands in front as push instructions, with the opcodes behind
// them. The font program, control value program and control value table share one index layout:
// blue zones first, then the two standard stems, then one extra entry. A glyph's program is built
// from the outline still in drawing order, but names points by the numbers they get after the
// later reversal. A failed allocation sets gTtf.error, after which emitting and assembling do
// nothing, so callers check that field.
constexpr uint8_t kSvtcaY = 0x00;
constexpr uint8_t kSrp1 = 0x11;
constexpr uint8_t kSrp2 = 0x12;
constexpr uint8_t kSloop = 0x17;
constexpr uint8_t kScanType = 0x8D;
constexpr uint8_t kScanCtrl = 0x85;
constexpr uint8_t kScvtci = 0x1D;
constexpr uint8_t kCall = 0x2B;
constexpr uint8_t kMdapRound = 0x2F;
constexpr uint8_t kIupY = 0x30;
constexpr uint8_t kIupX = 0x31;
constexpr uint8_t kShpRp2 = 0x32;
constexpr uint8_t kShpRp1 = 0x33;
constexpr uint8_t kIp = 0x39;
constexpr uint8_t kAlignRp = 0x3C;
constexpr uint8_t kMiapRound = 0x3F;

bool putOp(uint8_t op) {
    if (gTtf.opCount >= gTtf.opCapacity &&
        !TtfGrow(reinterpret_cast<void**>(&gTtf.ops), &gTtf.opCapacity, gTtf.opCount + 1, 1)) {
        gTtf.error = kTtfNoMemory;
        return false;
    }
    gTtf.ops[gTtf.opCount++] = op;
    return true;
}

void emit1(uint8_t op, uint32_t a) {
    const uint16_t v = static_cast<uint16_t>(a);
    TtfEmit(op, 1, &v);
}

// Point numbers after the glyph writer reverses the point order.
uint16_t reversed(uint32_t index) {
    // Needs the final point count, so it works only once the outline is complete: of 12 points,
    // index 11 becomes 0 and index 0 becomes 11.
    return static_cast<uint16_t>(gTtf.points - 1 - index);
}

// Lists of point indices; their storage stays from glyph to glyph and is
// freed with the builder's working memory.
struct PointList {
    uint32_t* p;
    uint32_t count, capacity;
    bool add(uint32_t v) {
        if (count >= capacity && !TtfGrow(reinterpret_cast<void**>(&p), &capacity, count + 1, 4)) {
            gTtf.error = kTtfNoMemory;
            return false;
        }
        p[count++] = v;
        return true;
    }
};

// The glyph's analysis (extrema and edge points of each axis, the touched
// points of the current pass) and the lists of the emitters.
struct HintLists {
    // The emitters nest, so each has its own list: callStemFunction fills rest while it still
    // reads far, and interpolateExtrema holds shift and interp pending side by side.
    PointList extrema[2], edges[2], touched, far, rest, shift, interp;
};
HintLists gLists{};

PointList& fresh(PointList& list) {
    list.count = 0;
    return list;
}

const int16_t* coords(int axis) {
    return axis == 0 ? gTtf.px : gTtf.py;
}

// Shell sort of the indices by the coordinate they refer to; points with equal coordinates may end
// up in either order.
void sortPoints(PointList& list, const int16_t* c) {
    uint32_t* p = list.p;
    for (uint32_t gap = list.count / 2; gap > 0; gap /= 2)
        for (uint32_t i = gap; i < list.count; ++i) {
            const uint32_t v = p[i];
            const int32_t key = c[v];
            uint32_t j = i;
            for (; j >= gap && c[p[j - gap]] > key; j -= gap) p[j] = p[j - gap];
            p[j] = v;
        }
}

// Emits the pending points as one instruction (with SLOOP for more than
// one).
void flush(PointList& list, uint8_t op) {
    if (list.count == 0) return;
    // The loop count falls back to 1 after the instruction that uses it, so it is set again for
    // each group.
    if (list.count > 1) emit1(kSloop, list.count);
    for (uint32_t i = 0; i < list.count; i += 256) {
        uint16_t chunk[256];
        const uint32_t n = std::min<uint32_t>(256, list.count - i);
        for (uint32_t k = 0; k < n; ++k) chunk[k] = reversed(list.p[i + k]);
        TtfEmit(op, n, chunk);
    }
    list.count = 0;
}

void callStemFunction(uint16_t cvt, const PointList& pts, uint32_t anchor) {
    if (pts.count == 0) return;
    if (pts.count == 1) {
        // Operands are listed with the top of the stack first: CALL takes the function number,
        // then the function takes the anchor for SRP0, and MIRP takes the control value index and
        // the point.
        const uint16_t a[4] = {1, reversed(anchor), cvt, reversed(pts.p[0])};
        TtfEmit(kCall, 4, a);
        return;
    }
    const uint16_t a[5] = {2, reversed(anchor), cvt, reversed(pts.p[0]), reversed(pts.p[1])};
    TtfEmit(kCall, 5, a);
    if (pts.count > 2) {
        PointList& rest = fresh(gLists.rest);
        for (uint32_t i = 2; i < pts.count; ++i) rest.add(pts.p[i]);
        // The MIRP inside the function leaves rp2 on the first far point, so the third and later
        // points are shifted by the same distance as that one.
        flush(rest, kShpRp2);
    }
}

// One stem: the reference edge anchored (rounded, or on the zone's control
// value), the other edge linked to it with the standard stem.
void hintStem(int axis, int32_t zone, uint16_t cvt, int32_t reference, int32_t other,
              const PointList& edges, PointList& touched) {
    const int16_t* c = coords(axis);
    bool anchored = false;
    uint32_t anchor = 0;
    PointList& far = fresh(gLists.far);
    // Edge points were collected in rising index order; walking backwards visits them in rising
    // final number, so the anchor is the reference point with the lowest number in the written
    // glyph.
    for (uint32_t i = edges.count; i-- > 0;) {
        const uint32_t p = edges.p[i];
        if (c[p] == reference) {
            if (!anchored) {
                if (zone >= 0) {
                    const uint16_t a[2] = {static_cast<uint16_t>(zone), reversed(p)};
                    TtfEmit(kMiapRound, 2, a);
                } else {
                    emit1(kMdapRound, reversed(p));
                }
                anchored = true;
                anchor = p;
                touched.add(p);
            } else {
                // MIAP and MDAP both leave rp0 and rp1 on the anchor, so further points on this
                // edge can follow it without setting a reference point.
                emit1(zone >= 0 ? kAlignRp : kShpRp1, reversed(p));
            }
        } else if (c[p] == other && other != reference) {
            // Held back until the loop ends: the linking call moves rp0 to the far edge, and
            // ALIGNRP for a later reference point would then align to the wrong side.
            far.add(p);
        }
    }
    if (!anchored) return;
    callStemFunction(cvt, far, anchor);
    // One point for each edge is enough, as the touched list serves only as a set of moved
    // coordinates for later stems and for the interpolation.
    if (far.count) touched.add(far.p[0]);
}

bool hasValue(const PointList& list, const int16_t* c, int32_t v) {
    for (uint32_t i = 0; i < list.count; ++i)
        if (c[list.p[i]] == v) return true;
    return false;
}

// Both lists must be sorted by coordinate. Extrema outside the touched range shift with the
// nearest end; those between two touched points are interpolated between them. With touched
// coordinates 0, 500 and 700, an extremum at 600 uses 500 and 700, one at -10 follows 0, and one
// at 500 is skipped.
void interpolateExtrema(int axis, const PointList& extrema, const PointList& touched) {
    const int16_t* c = coords(axis);
    if (touched.count == 0) return;
    PointList& shift = fresh(gLists.shift);
    PointList& interp = fresh(gLists.interp);
    // Wider than a point index, so that -1 matches no point and the first use sets the reference
    // point explicitly, whatever the stem code left there.
    int64_t rp1 = -1, rp2 = -1;
    const int32_t low = c[touched.p[0]], high = c[touched.p[touched.count - 1]];
    for (uint32_t k = 0; k < extrema.count; ++k) {
        const uint32_t e = extrema.p[k];
        const int32_t v = c[e];
        if (v < low || v > high) {
            const uint32_t end = v < low ? touched.p[0] : touched.p[touched.count - 1];
            if (end != rp1) {
                // Pending points were gathered for the old rp1, so they must go out before SRP1
                // changes it.
                flush(shift, kShpRp1);
                flush(interp, kIp);
                emit1(kSrp1, reversed(end));
                rp1 = end;
            }
            shift.add(e);
            if (shift.count > 20) flush(shift, kShpRp1);
            continue;
        }
        uint32_t j = 0;
        while (j + 1 < touched.count && c[touched.p[j + 1]] <= v) ++j;
        if (j + 1 >= touched.count || c[touched.p[j]] >= v) continue;  // on a touched coordinate
        const uint32_t a = touched.p[j], b = touched.p[j + 1];
        // IP reads both reference points, so a change of either one flushes it; SHP here reads rp1
        // alone, so pending shifts can stay when only rp2 changes.
        if (a != rp1 || b != rp2) flush(interp, kIp);
        if (a != rp1) {
            flush(shift, kShpRp1);
            emit1(kSrp1, reversed(a));
            rp1 = a;
        }
        if (b != rp2) {
            emit1(kSrp2, reversed(b));
            rp2 = b;
        }
        interp.add(e);
        if (interp.count > 20) flush(interp, kIp);
    }
    flush(shift, kShpRp1);
    flush(interp, kIp);
}

uint16_t cvtValue(int32_t v) {
    return static_cast<uint16_t>(TtfScale(v));
}

}  // namespace

void TtfResetWriter() {
    gTtf.opCount = 0;
    gTtf.argCount = 0;
}

// Operands are given with the top of the stack first. Push opcodes are the exception: their data
// goes straight into the opcode stream, as bytes or as high-low words, and is not deferred.
void TtfEmit(uint8_t opcode, uint32_t count, const uint16_t* operands) {
    if (gTtf.error) return;
    if (!putOp(opcode)) return;
    const bool inlineBytes = opcode == 0x40 || (opcode >= 0xB0 && opcode <= 0xB7);
    const bool inlineWords = opcode == 0x41 || (opcode >= 0xB8 && opcode <= 0xBF);
    if (inlineBytes || inlineWords) {
        for (uint32_t i = 0; i < count; ++i) {
            if (inlineWords && !putOp(static_cast<uint8_t>(operands[i] >> 8))) return;
            if (!putOp(static_cast<uint8_t>(operands[i]))) return;
        }
        return;
    }
    if (gTtf.argCount + count > gTtf.argCapacity &&
        !TtfGrow(reinterpret_cast<void**>(&gTtf.args), &gTtf.argCapacity, gTtf.argCount + count,
                 2)) {
        gTtf.error = kTtfNoMemory;
        return;
    }
    if (count) std::memcpy(gTtf.args + gTtf.argCount, operands, count * 2);
    gTtf.argCount += count;
}

// Has to name every list in HintLists, or its storage stays allocated. Resetting each to empty
// lets the next glyph start growing them again.
void TtfReleaseHintLists() {
    PointList* all[] = {&gLists.extrema[0], &gLists.extrema[1], &gLists.edges[0],
                        &gLists.edges[1],   &gLists.touched,    &gLists.far,
                        &gLists.rest,       &gLists.shift,      &gLists.interp};
    for (PointList* l : all) {
        if (l->p) PfrGlobalFree(l->p);
        *l = PointList{};
    }
}

uint32_t TtfAssemble(uint8_t** program) {
    *program = nullptr;
    // Starting from null and zero capacity makes a new buffer that the caller owns; a buffer the
    // pointer held before is not freed here.
    uint32_t capacity = 0;
    return TtfAssembleInto(program, &capacity);
}

uint32_t TtfAssembleInto(uint8_t** program, uint32_t* capacity) {
    if (gTtf.error) return 0;
    // Counts every operand as a word, plus push headers and opcodes, because the writes below do
    // not check the capacity.
    const uint32_t worst = gTtf.argCount * 2 + (gTtf.argCount / 8 + 1) * 2 + gTtf.opCount + 2;
    if (!TtfGrow(reinterpret_cast<void**>(program), capacity, worst, 1)) {
        gTtf.error = kTtfNoMemory;
        return 0;
    }
    uint8_t* out = *program;
    uint32_t n = 0;
    const uint16_t* a = gTtf.args;
    uint32_t end = gTtf.argCount;
    auto push = [&](uint32_t from, uint32_t count, bool words) {
        if (count <= 8) {
            out[n++] = static_cast<uint8_t>((words ? 0xB7 : 0xAF) + count);
        } else {
            out[n++] = words ? 0x41 : 0x40;
            out[n++] = static_cast<uint8_t>(count);
        }
        // Written from last to first, which leaves the earliest operand on top of the stack, where
        // the first instruction looks for it.
        for (uint32_t i = from + count; i-- > from;) {
            if (words) out[n++] = static_cast<uint8_t>(a[i] >> 8);
            out[n++] = static_cast<uint8_t>(a[i]);
        }
    };
    // Works from the end of the operands to the front. For 5, 300, 7, 8, 9, 10 it first pushes 10,
    // 9, 8, 7 as bytes (0xB3), then 300 and 5 as words (0xB9), so 5 ends on top.
    while (end > 0) {
        uint32_t w = 0;
        bool bytePush = false;
        uint32_t b = 0;
        for (;;) {
            while (w < 255 && end - w > 0 && a[end - w - 1] >= 256) ++w;
            if (w >= 255 || end - w == 0) break;
            b = 0;
            while (b < 255 && end - w - b > 0 && a[end - w - b - 1] < 256) ++b;
            const bool before = end - w - b > 0;
            // One or two small values next to others are taken into the word run, since a switch
            // of push type costs an opcode of its own; a push holds at most 255 values.
            if (b < 3 && (w > 0 || before) && w + b <= 255) {
                w += b;
                continue;
            }
            if (w == 0) bytePush = true;
            break;
        }
        if (bytePush) {
            push(end - b, b, false);
            end -= b;
        } else {
            push(end - w, w, true);
            end -= w;
        }
    }
    // Size of the push part in bytes, opcodes included, so it is never below the number of
    // operands; the glyph writer takes it for the maximum stack depth.
    gTtf.pushSize = n;
    std::memcpy(out + n, gTtf.ops, gTtf.opCount);
    n += gTtf.opCount;
    return n;
}

int32_t TtfMakeFpgm() {
    // Index of the last control value, 4096: the zones take entries 0 to blueCount / 2 - 1 and the
    // two standard stems the next two.
    const uint8_t L = static_cast<uint8_t>(gTtf.blueCount / 2 + 2);
    // Function 0 overwrites a zone's control value with entry L when the pixels per em exceed the
    // given limit. Functions 1 and 2 link a point to the anchor by MIRP under a cut-in of 48/64
    // pixel, then restore 640/64, which is 10 pixels; function 2 also shifts a second point along.
    // The initial push leaves 0 on top, so the definitions are numbered in the order they stand.
    const uint8_t f[39] = {0xB2, 0x02, 0x01, 0x00,
                           // function 0
                           0x2C, 0x4B, 0x50, 0x58, 0x20, 0xB0, L, 0x45, 0x44, 0x59, 0x21, 0x2D,
                           // function 1
                           0x2C, 0xB0, 0x30, 0x1D, 0x10, 0xFD, 0xB8, 0x02, 0x80, 0x1D, 0x2D,
                           // function 2
                           0x2C, 0xB0, 0x30, 0x1D, 0x10, 0xFD, 0x32, 0xB8, 0x02, 0x80, 0x1D, 0x2D};
    gTtf.fpgm = static_cast<uint8_t*>(PfrGlobalAlloc(sizeof f));
    if (!gTtf.fpgm) return kTtfNoMemory;
    std::memcpy(gTtf.fpgm, f, sizeof f);
    gTtf.fpgmLength = sizeof f;
    return 0;
}

int32_t TtfMakePrep() {
    TtfResetWriter();
    emit1(kScanCtrl, 356);
    emit1(kScanType, 0);
    TtfEmit(kSvtcaY, 0, nullptr);
    const int32_t z = gTtf.blueCount / 2;
    for (int32_t k = 0; k < z; ++k) {
        // Top first: function 0, the size limit it compares with the pixels per em, and the zone's
        // control value index.
        const uint16_t a[3] = {0, static_cast<uint16_t>(gTtf.info.blueScale),
                               static_cast<uint16_t>(k)};
        TtfEmit(kCall, 3, a);
    }
    // Glyph programs start with this cut-in, so MIAP accepts a zone height up to 10 pixels from
    // the edge. The stem functions restore the same value, and the two must agree.
    emit1(kScvtci, 640);
    gTtf.prepLength = TtfAssemble(&gTtf.prep);
    return gTtf.error ? kTtfNoMemory : 0;
}

int32_t TtfWriteCvt() {
    const int32_t z = gTtf.blueCount / 2;
    uint8_t* b = TtfScratch(gTtf.cvtSize);
    if (!b) return kTtfNoMemory;
    uint32_t n = 0;
    // Zone k goes to entry z - 1 - k, as TtfFindBlueZone returns it. Zone 0 gives its upper value,
    // the others their lower one: the pairs -20/0, 1000/1020 and 1400/1420 are stored as 1400,
    // 1000, 0.
    for (int32_t k = z - 1; k >= 1; --k, n += 2) TtfPutU16(b + n, cvtValue(gTtf.blues[2 * k]));
    if (z > 0) {
        TtfPutU16(b + n, cvtValue(gTtf.blues[1]));
        n += 2;
    }
    TtfPutU16(b + n, cvtValue(gTtf.info.standardVStem));
    TtfPutU16(b + n + 2, cvtValue(gTtf.info.standardHStem));
    // Two ems on the 2048-unit grid. Once function 0 has copied it into a zone, an edge at 1400
    // units and 40 pixels per em is about 27 pixels high against 80, beyond the cut-in, so MIAP
    // merely rounds the edge.
    TtfPutU16(b + n + 4, 4096);
    return TtfWriteTable(kTtfCvt, b, n + 6);
}

int32_t TtfWriteFpgm() {
    return TtfWriteTable(kTtfFpgm, gTtf.fpgm, gTtf.fpgmLength);
}

int32_t TtfWritePrep() {
    return TtfWriteTable(kTtfPrep, gTtf.prep, gTtf.prepLength);
}

// Takes a value in outline units and returns the zone's control value index, not its position in
// blues. Ranges include their ends and are widened by the fuzz; the lowest matching zone wins, and
// -1 makes hintStem round without a control value.
int32_t TtfFindBlueZone(int32_t value) {
    const int32_t z = gTtf.blueCount / 2;
    const int32_t fuzz = TtfScale(gTtf.info.blueFuzz);
    for (int32_t k = 0; k < z; ++k) {
        const int32_t lo = TtfScale(gTtf.blues[2 * k]), hi = TtfScale(gTtf.blues[2 * k + 1]);
        if (lo - fuzz <= value && hi + fuzz >= value) return z - 1 - k;
    }
    return -1;
}

// Must run before the glyph writer reverses the points, as contourStarts and the stem coordinates
// are matched against drawing order. A glyph without contours or stems gets no program; a failure
// also returns 0, but with gTtf.error set.
uint32_t TtfHintGlyph() {
    gTtf.programLength = 0;
    if (gTtf.contours == 0 || (gTtf.xStemCount == 0 && gTtf.yStemCount == 0)) return 0;
    TtfResetWriter();
    const int32_t z = gTtf.blueCount / 2;
    PointList* extrema = gLists.extrema;
    PointList* edges = gLists.edges;
    for (int axis = 0; axis < 2; ++axis) extrema[axis].count = edges[axis].count = 0;
    const int16_t* stems[2] = {gTtf.xStems, gTtf.yStems};
    const uint32_t stemCount[2] = {gTtf.xStemCount, gTtf.yStemCount};
    for (int axis = 0; axis < 2; ++axis) {
        if (stemCount[axis] == 0) continue;  // nothing of this axis is hinted
        const int16_t* c = coords(axis);
        const int16_t* values = stems[axis];
        const uint32_t count = stemCount[axis];
        const uint8_t* flags = gTtf.pflags;
        PointList& ex = extrema[axis];
        PointList& ed = edges[axis];
        // Every point can be both: room for all of them first.
        if (!TtfGrow(reinterpret_cast<void**>(&ex.p), &ex.capacity, gTtf.points, 4) ||
            !TtfGrow(reinterpret_cast<void**>(&ed.p), &ed.capacity, gTtf.points, 4)) {
            gTtf.error = kTtfNoMemory;
            return 0;
        }
        uint32_t* exOut = ex.p;
        uint32_t* edOut = ed.p;
        for (uint32_t k = 0; k < gTtf.contours; ++k) {
            const uint32_t first = gTtf.contourStarts[k], end = gTtf.contourStarts[k + 1];
            const uint32_t len = end - first;
            // The window p, n, nn wraps round the contour; for one or two points the indices fall
            // back to the first point and stay inside.
            uint32_t n = len > 1 ? first + 1 : first, nn = len > 2 ? first + 2 : first;
            for (uint32_t p = first; p < end; ++p) {
                const int32_t a = c[p], b = c[n], d = c[nn];
                *exOut = n;
                // Every candidate is stored, but the output moves on only if it counts, so the
                // list never outgrows the point count. An extremum is on the curve with neither
                // neighbour beyond it on one side: 0, 100, 40 keeps the 100, while 0, 100, 200
                // does not.
                exOut += (flags[n] & 1) & (((a <= b) & (d <= b)) | ((b <= a) & (b <= d)));
                // Reading two values without a check is valid because addStem stores edges in
                // pairs, and an axis without stems was skipped above.
                bool edge = (a == values[0]) | (a == values[1]);
                for (uint32_t s = 2; s < count; ++s) edge |= a == values[s];
                *edOut = p;
                edOut += edge;
                n = n + 1 == end ? first : n + 1;
                nn = nn + 1 == end ? first : nn + 1;
            }
        }
        ex.count = static_cast<uint32_t>(exOut - ex.p);
        ed.count = static_cast<uint32_t>(edOut - ed.p);
    }
    for (int axis = 0; axis < 2; ++axis) {
        if (stemCount[axis] == 0) continue;
        // Glyph programs start with the vectors on the x axis, so only the y pass has to set them.
        if (axis == 1) TtfEmit(kSvtcaY, 0, nullptr);
        const int16_t* c = coords(axis);
        PointList& touched = fresh(gLists.touched);
        for (uint32_t s = 0; s + 1 < stemCount[axis]; s += 2) {
            const int32_t lo = stems[axis][s], hi = stems[axis][s + 1];
            // An earlier stem already moved this coordinate: of 100 to 180 and 100 to 240, the
            // first is hinted and the second skipped.
            if (hasValue(touched, c, lo)) continue;
            // Both edges need a point of the outline, one to anchor and one to link.
            if (!hasValue(edges[axis], c, lo) || !hasValue(edges[axis], c, hi)) continue;
            if (axis == 0) {
                hintStem(0, -1, static_cast<uint16_t>(z), lo, hi, edges[0], touched);
            } else {
                // A stem starting at or below zero is held by its lower edge, others by their
                // upper one: -15 to 60 anchors -15, while 900 to 1000 anchors 1000.
                const int32_t ref = lo <= 0 ? lo : hi, other = lo <= 0 ? hi : lo;
                hintStem(1, TtfFindBlueZone(ref), static_cast<uint16_t>(z + 1), ref, other,
                         edges[1], touched);
            }
        }
        if (touched.count) {
            sortPoints(extrema[axis], c);
            sortPoints(touched, c);
            interpolateExtrema(axis, extrema[axis], touched);
        }
    }
    // Has to follow all moves of both axes: IUP places the remaining points from the touched ones
    // of their contour.
    if (gTtf.xStemCount) TtfEmit(kIupX, 0, nullptr);
    if (gTtf.yStemCount) TtfEmit(kIupY, 0, nullptr);
    gTtf.programLength = TtfAssembleInto(&gTtf.program, &gTtf.programCapacity);
    return gTtf.programLength;
}

}  // namespace dsq
