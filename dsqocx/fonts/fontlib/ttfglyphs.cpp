// The glyph pass of the TrueType builder: the glyph order and codes, every
// character drawn through the core in outline mode (2048-unit grid), cubic
// curves split into pairs of quadratics, and one simple glyph record per
// character in the glyf table with its advance, bearing and offset.
#include <algorithm>
#include <cstring>

#include "fonts/fontlib/fontcore.h"
#include "fonts/fontlib/ttfbuild.h"

namespace dsq {

namespace {

constexpr uint32_t kMaxGlyphPoints = 65535;

int16_t clamp16(int64_t v) {
    return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

void widen(int16_t x, int16_t y) {
    int16_t* b = gTtf.box;
    b[0] = std::min(b[0], x);
    b[1] = std::min(b[1], y);
    b[2] = std::max(b[2], x);
    b[3] = std::max(b[3], y);
}

bool roomFor(uint32_t more) {
    const uint32_t need = gTtf.points + more;
    if (need <= gTtf.pointCapacity) return true;
    uint32_t cap = gTtf.pointCapacity;
    bool ok = TtfGrow(reinterpret_cast<void**>(&gTtf.px), &cap, need, 2);
    cap = gTtf.pointCapacity;
    ok = ok && TtfGrow(reinterpret_cast<void**>(&gTtf.py), &cap, need, 2);
    cap = gTtf.pointCapacity;
    ok = ok && TtfGrow(reinterpret_cast<void**>(&gTtf.pflags), &cap, need, 1);
    if (!ok) {
        gTtf.error = kTtfNoMemory;
        return false;
    }
    gTtf.pointCapacity = cap;
    return true;
}

void addPoint(int16_t x, int16_t y, uint8_t onCurve) {
    const uint32_t i = gTtf.points++;
    gTtf.px[i] = x;
    gTtf.py[i] = y;
    gTtf.pflags[i] = onCurve;
}

bool addStem(int16_t** list, uint32_t* count, uint32_t* capacity, int32_t a, int32_t b) {
    if (*count + 2 > *capacity &&
        !TtfGrow(reinterpret_cast<void**>(list), capacity, *count + 2, 2)) {
        gTtf.error = kTtfNoMemory;
        return false;
    }
    (*list)[(*count)++] = clamp16(a);
    (*list)[(*count)++] = clamp16(b);
    return true;
}

int32_t charListProc(PfrCore* /*core*/, uint32_t code, void* /*user*/) {
    if (gTtf.glyphCount == 0) {
        const uint32_t synthetic = code != 0 ? 4 : 3;
        for (uint32_t i = 0; i < synthetic; ++i) gTtf.pfrCodes[i] = static_cast<uint16_t>(i);
        gTtf.synthetic = gTtf.glyphCount = synthetic;
    }
    // The arrays hold the character count the information gave.
    if (gTtf.glyphCount + 1 < gTtf.capacity)
        gTtf.pfrCodes[gTtf.glyphCount++] = static_cast<uint16_t>(code);
    return 0;
}

void sortCodes(uint32_t first, uint32_t end) {
    uint16_t* m = gTtf.mapCodes;
    uint16_t* p = gTtf.pfrCodes;
    uint16_t* b = gTtf.byteCodes;
    const uint32_t n = end - first;
    for (uint32_t gap = n / 2; gap > 0; gap /= 2)
        for (uint32_t i = first + gap; i < end; ++i)
            for (uint32_t j = i; j >= first + gap && m[j - gap] > m[j]; j -= gap) {
                std::swap(m[j], m[j - gap]);
                std::swap(p[j], p[j - gap]);
                std::swap(b[j], b[j - gap]);
            }
}

void mapByteCodes() {
    const uint32_t n = gTtf.glyphCount;
    bool mapped = false;
    if (gTtf.map) {
        uint8_t* bytes = static_cast<uint8_t*>(PfrGlobalAlloc(n + 1));
        uint32_t out = 0;
        if (bytes && gTtf.map(gTtf.pfrCodes, 0, n, bytes, 1, &out, gTtf.mapUser) == 0) {
            for (uint32_t i = 0; i < n; ++i) gTtf.byteCodes[i] = bytes[i];
            mapped = true;
        }
        if (bytes) PfrGlobalFree(bytes);
    }
    if (!mapped)
        for (uint32_t i = 0; i < n; ++i) gTtf.byteCodes[i] = static_cast<uint16_t>(i);
}

void setMapCodes() {
    const uint32_t n = gTtf.glyphCount;
    if (gTtf.encoding == 2) {
        for (uint32_t i = 0; i < n; ++i)
            gTtf.mapCodes[i] = static_cast<uint16_t>(0xF000 + gTtf.byteCodes[i]);
    } else if (gTtf.hasItem && gTtf.item.charset == 2 && gTtf.symbol) {
        for (uint32_t i = 0; i < n; ++i)
            gTtf.mapCodes[i] =
                i < gTtf.synthetic ? 0 : static_cast<uint16_t>(0xF000 + gTtf.byteCodes[i]);
        sortCodes(gTtf.synthetic, n);
    } else {
        for (uint32_t i = 0; i < n; ++i) gTtf.mapCodes[i] = gTtf.pfrCodes[i];
    }
}

void putMetrics(uint32_t glyph, int32_t advance, int16_t bearing) {
    TtfPutU16(gTtf.hmtx + 4 * glyph, static_cast<uint16_t>(advance));
    TtfPutU16(gTtf.hmtx + 4 * glyph + 2, static_cast<uint16_t>(bearing));
}

// A step (difference to the previous point) of one axis: `same` for no
// step, `shortStep` for one byte (with `same` for a positive one); two
// bytes otherwise. Gives the flag bits and adds the step's bytes.
inline uint8_t stepFlag(int32_t d, uint8_t same, uint8_t shortStep, uint32_t& bytes) {
    const bool zero = d == 0;
    const bool small = !zero && static_cast<uint32_t>(d + 255) < 511;
    bytes += small ? 1 : (zero ? 0 : 2);
    return static_cast<uint8_t>((zero ? same : 0) | (small ? shortStep | (d > 0 ? same : 0) : 0));
}

// The flags of the points (the on-curve bit and the step bits of both
// axes); the bytes of the x and of the y steps.
void pointFlags(uint32_t n, uint8_t* flags, uint32_t* xBytes, uint32_t* yBytes) {
    const int16_t *x = gTtf.px, *y = gTtf.py;
    const uint8_t* on = gTtf.pflags;
    uint32_t xb = 0, yb = 0;
    int32_t px = 0, py = 0;
    for (uint32_t i = 0; i < n; ++i) {
        flags[i] = static_cast<uint8_t>((on[i] & 1) | stepFlag(x[i] - px, 0x10, 0x02, xb) |
                                        stepFlag(y[i] - py, 0x20, 0x04, yb));
        px = x[i];
        py = y[i];
    }
    *xBytes = xb;
    *yBytes = yb;
}

// The steps of one axis. Every step writes two bytes and moves on by its
// own size: what lies beyond is written again by what follows, or is in
// the record's spare room.
void putSteps(const int16_t* c, uint32_t n, uint8_t* out) {
    int32_t previous = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t d = c[i] - previous;
        const bool small = static_cast<uint32_t>(d + 255) < 511;
        out[0] = static_cast<uint8_t>(small ? (d > 0 ? d : -d) : d >> 8);
        out[1] = static_cast<uint8_t>(d);
        out += small ? (d != 0) : 2;
        previous = c[i];
    }
}

// One glyph record of the outline now collected (program made, points
// reversed), gathered in the scratch and written at once: its length, or
// -1 when the write failed (0 with the builder error set when memory ran
// out).
int32_t writeRecord() {
    const uint32_t c = gTtf.contours, n = gTtf.points;
    TtfHintGlyph();
    if (gTtf.error) return 0;
    const uint32_t prog = gTtf.programLength;
    if (prog) {
        gTtf.maxInstructions = std::max(gTtf.maxInstructions, prog);
        gTtf.maxStack = std::max(gTtf.maxStack, gTtf.pushSize);
    }
    const uint32_t worst = 12 + 2 * c + prog + 5 * n + 1;
    // Every byte of the record is written below: the scratch needs no
    // clearing.
    if (!TtfGrow(reinterpret_cast<void**>(&gTtf.scratch), &gTtf.scratchCapacity, worst, 1)) {
        gTtf.error = kTtfNoMemory;
        return 0;
    }
    uint8_t* r = gTtf.scratch;
    TtfPutU16(r, c);
    for (int i = 0; i < 4; ++i) TtfPutU16(r + 2 + 2 * i, static_cast<uint16_t>(gTtf.box[i]));
    uint32_t o = 10;
    for (uint32_t k = c; k-- > 0; o += 2) TtfPutU16(r + o, n - gTtf.contourStarts[k] - 1);
    TtfPutU16(r + o, prog);
    o += 2;
    if (prog) std::memcpy(r + o, gTtf.program, prog);
    o += prog;
    std::reverse(gTtf.px, gTtf.px + n);
    std::reverse(gTtf.py, gTtf.py + n);
    std::reverse(gTtf.pflags, gTtf.pflags + n);
    // Flags, then x bytes, then y bytes: sized first, then filled.
    uint8_t* flags = r + o;
    uint32_t xBytes, yBytes;
    pointFlags(n, flags, &xBytes, &yBytes);
    putSteps(gTtf.px, n, flags + n);
    putSteps(gTtf.py, n, flags + n + xBytes);
    uint32_t length = 12 + 2 * c + prog + n + xBytes + yBytes;
    if (length & 1) r[length++] = 0;
    if (TtfPut(r, length) != 0) return -1;
    return static_cast<int32_t>(length);
}

int32_t writeGlyph(uint32_t glyph, uint32_t code) {
    gTtf.points = 0;
    gTtf.contours = 0;
    gTtf.contourStarts[0] = 0;
    gTtf.xStemCount = gTtf.yStemCount = 0;
    gTtf.box[0] = gTtf.box[1] = 32767;
    gTtf.box[2] = gTtf.box[3] = -32768;
    gTtf.curX = gTtf.curY = 0;
    int32_t penX = 0, penY = 0;
    const int32_t rc = FontCoreDrawChar(gTtf.core, code, &penX, &penY);
    if (gTtf.error) return gTtf.error;
    if (rc == kPfrNoChar) {
        penX = 0;
        gTtf.points = gTtf.contours = 0;
    } else if (rc != 0) {
        gTtf.error = rc;
        return rc;
    }
    // Outlines beyond what a simple glyph can number are left out.
    if (gTtf.points > kMaxGlyphPoints || gTtf.contours > 32767) gTtf.points = gTtf.contours = 0;
    const int32_t advance = std::clamp<int32_t>((penX + 0x8000) >> 16, 0, 0xFFFF);
    const int16_t bearing = gTtf.contours ? gTtf.box[0] : 0;
    putMetrics(glyph, advance, bearing);
    gTtf.maxAdvance = std::max(gTtf.maxAdvance, advance);
    const uint32_t offset = gTtf.glyphDataSize;
    uint32_t length = 0;
    if (gTtf.contours) {
        gTtf.maxPoints = std::max(gTtf.maxPoints, gTtf.points);
        gTtf.maxContours = std::max(gTtf.maxContours, gTtf.contours);
        const int32_t w = writeRecord();
        if (gTtf.error) return gTtf.error;
        if (w < 0) {
            gTtf.error = kTtfWriteFailed;
            return gTtf.error;
        }
        length = static_cast<uint32_t>(w);
    }
    gTtf.offsets[glyph] = offset;
    if (code == 32 || code == 0xFF20) {
        putMetrics(3, advance, bearing);
        // Glyph 3 shares the offset only where the offsets keep rising (the
        // space right behind it).
        if (glyph == 4) gTtf.offsets[3] = offset;
    }
    gTtf.glyphDataSize += length;
    return 0;
}

}  // namespace

TtfPoint TtfTangentIntersection(TtfPoint a, TtfPoint c, TtfPoint e) {
    TtfPoint r{};
    bool ok = true;
    if (a.x == 0) {
        r.x = 0;
        if (e.x == 0)
            ok = false;
        else
            r.y = c.y - static_cast<int32_t>(int64_t{c.x} * e.y / e.x);
    } else if (a.y == 0) {
        if (e.y == 0) {
            ok = false;
        } else {
            r.x = c.x - static_cast<int32_t>(int64_t{c.y} * e.x / e.y);
            r.y = 0;
        }
    } else {
        const int64_t det = int64_t{a.x} * e.y - int64_t{e.x} * a.y;
        if (det == 0) {
            ok = false;
        } else {
            const double s = double(int64_t{c.x} * e.y - int64_t{e.x} * c.y) / double(det);
            r.x = static_cast<int32_t>(std::clamp(a.x * s, -1e9, 1e9));
            r.y = static_cast<int32_t>(std::clamp(a.y * s, -1e9, 1e9));
        }
    }
    if (ok) {
        const int64_t ahead = int64_t{r.x} * a.x + int64_t{r.y} * a.y;
        const int64_t along = int64_t{r.x - c.x} * e.x + int64_t{r.y - c.y} * e.y;
        ok = ahead >= 0 && along >= 0;
    }
    if (!ok) r = TtfPoint{c.x >> 1, c.y >> 1};
    return r;
}

void TtfCubicToQuadratics(TtfPoint p0, TtfPoint p1, TtfPoint p2, TtfPoint p3, TtfPoint* c1,
                          TtfPoint* m, TtfPoint* c2) {
    const TtfPoint d1{p1.x - p0.x, p1.y - p0.y}, d2{p2.x - p0.x, p2.y - p0.y},
        d3{p3.x - p0.x, p3.y - p0.y};
    const TtfPoint t0 = (d1.x == 0 && d1.y == 0) ? d2 : d1;
    TtfPoint t3{d2.x - d3.x, d2.y - d3.y};
    if (t3.x == 0 && t3.y == 0) t3 = TtfPoint{d1.x - d3.x, d1.y - d3.y};
    const TtfPoint off{(3 * (d1.x + d2.x) + d3.x + 4) >> 3, (3 * (d1.y + d2.y) + d3.y + 4) >> 3};
    *m = TtfPoint{p0.x + off.x, p0.y + off.y};
    const TtfPoint q{d3.x + d2.x - d1.x, d3.y + d2.y - d1.y};
    const TtfPoint r0 = TtfTangentIntersection(t0, off, TtfPoint{-q.x, -q.y});
    *c1 = TtfPoint{p0.x + r0.x, p0.y + r0.y};
    const TtfPoint r3 = TtfTangentIntersection(t3, TtfPoint{m->x - p3.x, m->y - p3.y}, q);
    *c2 = TtfPoint{p3.x + r3.x, p3.y + r3.y};
}

int32_t TtfWriteGlyphs() {
    const uint32_t offset = gTtf.tell();
    uint32_t cap = gTtf.contourCapacity;
    if (!roomFor(256) || !TtfGrow(reinterpret_cast<void**>(&gTtf.contourStarts), &cap, 256, 2)) {
        gTtf.error = 0;
        return kTtfNoMemory;
    }
    gTtf.contourCapacity = cap;
    gTtf.glyphCount = 0;
    gTtf.glyphDataSize = 0;
    gTtf.maxPoints = gTtf.maxContours = 0;
    gTtf.maxAdvance = -32767;
    if (int32_t rc = FontCoreListChars(gTtf.core, charListProc)) return rc;
    if (gTtf.glyphCount == 0) {
        // No characters: the synthetic glyphs alone.
        for (uint32_t i = 0; i < 4; ++i) gTtf.pfrCodes[i] = static_cast<uint16_t>(i);
        gTtf.synthetic = gTtf.glyphCount = 4;
    }
    mapByteCodes();
    setMapCodes();
    for (uint32_t i = 0; i < gTtf.glyphCount && gTtf.error == 0; ++i)
        writeGlyph(i, gTtf.pfrCodes[i]);
    if (gTtf.error) return gTtf.error;
    const uint32_t n = gTtf.glyphCount;
    gTtf.offsets[n] = gTtf.glyphDataSize;
    gTtf.mapCodes[n] = 0xFFFF;
    TtfSetEntry(kTtfGlyf, offset, gTtf.glyphDataSize);
    return TtfPad(gTtf.glyphDataSize) ? kTtfWriteFailed : 0;
}

extern "C" {

int32_t TtfXStemProc(int32_t left, int32_t right, void* /*user*/) {
    addStem(&gTtf.xStems, &gTtf.xStemCount, &gTtf.xStemCapacity, left, right);
    return 0;
}

int32_t TtfYStemProc(int32_t bottom, int32_t top, void* /*user*/) {
    addStem(&gTtf.yStems, &gTtf.yStemCount, &gTtf.yStemCapacity, bottom, top);
    return 0;
}

// The move's point is not widened into the box here: the core closes every
// contour with a line back to it, and a contour without points (dropped)
// must not widen the box.
int32_t TtfMoveToProc(int32_t x, int32_t y, void* /*user*/) {
    gTtf.curX = clamp16(x);
    gTtf.curY = clamp16(y);
    return 0;
}

int32_t TtfLineToProc(int32_t x, int32_t y, void* /*user*/) {
    if (gTtf.error || !roomFor(1)) return 0;
    gTtf.curX = clamp16(x);
    gTtf.curY = clamp16(y);
    addPoint(gTtf.curX, gTtf.curY, 1);
    widen(gTtf.curX, gTtf.curY);
    return 0;
}

int32_t TtfCurveToProc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                       void* /*user*/) {
    if (gTtf.error || !roomFor(4)) return 0;
    const TtfPoint p0{gTtf.curX, gTtf.curY}, p1{clamp16(x1), clamp16(y1)},
        p2{clamp16(x2), clamp16(y2)}, p3{clamp16(x3), clamp16(y3)};
    TtfPoint c1, m, c2;
    TtfCubicToQuadratics(p0, p1, p2, p3, &c1, &m, &c2);
    addPoint(clamp16(c1.x), clamp16(c1.y), 0);
    const int16_t mx = clamp16(m.x), my = clamp16(m.y);
    const int16_t hx = static_cast<int16_t>((clamp16(c1.x) + clamp16(c2.x)) / 2),
                  hy = static_cast<int16_t>((clamp16(c1.y) + clamp16(c2.y)) / 2);
    if (mx != hx || my != hy) addPoint(mx, my, 1);
    addPoint(clamp16(c2.x), clamp16(c2.y), 0);
    addPoint(p3.x, p3.y, 1);
    gTtf.curX = static_cast<int16_t>(p3.x);
    gTtf.curY = static_cast<int16_t>(p3.y);
    widen(gTtf.curX, gTtf.curY);
    return 0;
}

int32_t TtfCloseContourProc(void* /*user*/) {
    if (gTtf.error) return 0;
    // A contour without points is dropped.
    if (gTtf.points == gTtf.contourStarts[gTtf.contours]) return 0;
    uint32_t cap = gTtf.contourCapacity;
    if (!TtfGrow(reinterpret_cast<void**>(&gTtf.contourStarts), &cap, gTtf.contours + 2, 2)) {
        gTtf.error = kTtfNoMemory;
        return 0;
    }
    gTtf.contourCapacity = cap;
    gTtf.contourStarts[++gTtf.contours] =
        static_cast<uint16_t>(std::min<uint32_t>(gTtf.points, 0xFFFF));
    return 0;
}

}  // extern "C"

}  // namespace dsq
