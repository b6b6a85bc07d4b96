// Glyph decoding: the transform setup (combined matrix, scale shift,
// precision, integer scales and axis mappings), escapements, and the
// decoding of simple and compound glyph programs into calls on the current
// output stage. Every read stays inside its glyph program; a program that
// cannot be read ends its character with 3.
#include <algorithm>
#include <cstdlib>

#include "fonts/fontlib/pfrcore.h"
#include "fonts/fontlib/pfrformat.h"

namespace dsq {

namespace {

constexpr uint32_t kNoLogical = 0xFFFFFFFF;

int32_t addWrap(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// v / d rounded, halves away from zero (d > 0).
int64_t divRound(int64_t v, int64_t d) {
    return v < 0 ? -((-v + d / 2) / d) : (v + d / 2) / d;
}

// The mapping of one device axis: from its own oru axis when the cross
// scale is 0 (0, or 1 mirrored), from the other oru axis when its own scale
// is 0 (2, or 3 mirrored), else 4; the oru axis it maps from takes the scale
// and the translation (with the rounding half).
uint8_t mapAxis(int64_t own, int64_t cross, int64_t t, int64_t half, int64_t& ownScale,
                int64_t& ownOffset, int64_t& crossScale, int64_t& crossOffset) {
    if (cross == 0) {
        ownScale = std::abs(own);
        ownOffset = (own < 0 ? -t : t) + half;
        return own < 0 ? 1 : 0;
    }
    if (own == 0) {
        crossScale = std::abs(cross);
        crossOffset = (cross < 0 ? -t : t) + half;
        return cross < 0 ? 3 : 2;
    }
    return 4;
}

void axisMapping(PfrTransformState& xf) {
    const int64_t half = xf.roundHalf;
    xf.xScale = std::abs(xf.sxx);
    xf.xOffset = xf.tx + half;
    xf.yScale = std::abs(xf.syy);
    xf.yOffset = xf.ty + half;
    xf.mapX = mapAxis(xf.sxx, xf.syx, xf.tx, half, xf.xScale, xf.xOffset, xf.yScale, xf.yOffset);
    xf.mapY = mapAxis(xf.syy, xf.sxy, xf.ty, half, xf.yScale, xf.yOffset, xf.xScale, xf.xOffset);
}

int32_t fullX(const PfrTransformState& xf, int64_t x, int64_t y) {
    return static_cast<int32_t>((xf.sxx * x + xf.syx * y + xf.tx + xf.roundHalf) >> xf.R);
}
int32_t fullY(const PfrTransformState& xf, int64_t x, int64_t y) {
    return static_cast<int32_t>((xf.sxy * x + xf.syy * y + xf.ty + xf.roundHalf) >> xf.R);
}

// The combined matrix, scale shift, precision, integer scales, axis
// mappings and the glyph box estimate for the current physical font.
void computeTransform(PfrCore* core) {
    PfrTransformState& xf = core->xf;
    const PfrPhysicalFont& f = core->physical;
    const int64_t res = f.outlineResolution;
    const int32_t* o = core->output.matrix;
    static const int32_t kIdentity[4] = {0x10000, 0, 0, 0x10000};
    const int32_t* m = core->output.mode == kPfrOutputOutline ? kIdentity : core->transform.matrix;
    xf.m[0] = addWrap(pfrFixedMul(o[0], m[0]), pfrFixedMul(o[2], m[1]));
    xf.m[1] = addWrap(pfrFixedMul(o[1], m[0]), pfrFixedMul(o[3], m[1]));
    xf.m[2] = addWrap(pfrFixedMul(o[0], m[2]), pfrFixedMul(o[2], m[3]));
    xf.m[3] = addWrap(pfrFixedMul(o[1], m[2]), pfrFixedMul(o[3], m[3]));

    int64_t big = 0;
    for (int32_t v : xf.m) big = std::max<int64_t>(big, std::abs(int64_t{v}));
    big = (big + 0x8000) >> 16;
    int32_t bias = 0;
    for (int64_t r = res; r < big && bias < 5; r *= 4) ++bias;
    for (int64_t q = 4 * big; res >= q && bias > -3; q *= 4) --bias;
    xf.depthBias = bias;
    int32_t S = 13;
    for (int64_t mm = big; mm >= res && S > 0; mm >>= 1) --S;
    xf.S = S;

    // Precision: the box corners through the matrix rounded to whole pixels
    // per em stay within 2^14 subpixels.
    const int16_t* b = core->bboxInUse;
    const int64_t rows[2][2] = {{divRound(xf.m[0], 0x10000), divRound(xf.m[2], 0x10000)},
                                {divRound(xf.m[1], 0x10000), divRound(xf.m[3], 0x10000)}};
    const int64_t corners[4][2] = {{b[0], b[1]}, {b[2], b[1]}, {b[2], b[3]}, {b[0], b[3]}};
    int64_t e = 0;
    for (const auto& row : rows)
        for (const auto& c : corners) e = std::max(e, std::abs(row[0] * c[0] + row[1] * c[1]));
    e += 3;
    int32_t P = 8;
    while (P > 0 && (e << P) > (res << 14)) --P;
    int32_t R = S - P;
    if (R < 0) {
        P = S;
        R = 0;
    }
    xf.P = P;
    xf.R = R;
    xf.pixel = 1 << P;
    xf.halfPixel = xf.pixel >> 1;
    xf.pixelMask = -xf.pixel;
    xf.roundHalf = R > 0 ? 1 << (R - 1) : 0;

    const int64_t d = res << (16 - S);
    xf.sxx = divRound(xf.m[0], d);
    xf.sxy = divRound(xf.m[1], d);
    xf.syx = divRound(xf.m[2], d);
    xf.syy = divRound(xf.m[3], d);
    xf.tx = xf.ty = 0;
    axisMapping(xf);

    int32_t lo[2] = {INT32_MAX, INT32_MAX}, hi[2] = {INT32_MIN, INT32_MIN};
    for (const auto& c : corners) {
        const int32_t x = fullX(xf, c[0], c[1]), y = fullY(xf, c[0], c[1]);
        lo[0] = std::min(lo[0], x);
        lo[1] = std::min(lo[1], y);
        hi[0] = std::max(hi[0], x);
        hi[1] = std::max(hi[1], y);
    }
    xf.bbox[0] = lo[0] - xf.pixel;
    xf.bbox[1] = lo[1] - xf.pixel;
    xf.bbox[2] = hi[0] + xf.pixel;
    xf.bbox[3] = hi[1] + xf.pixel;
    xf.source = f.source;
    xf.offset = f.offset;
}

// Steps of the setup that depend on the physical font; the blue zones and
// stems stay those of the setup.
int32_t refreshTransform(PfrCore* core) {
    computeTransform(core);
    if (core->wantStrike) return PfrSelectStrike(core);
    core->strike.active = false;
    return 0;
}

// Bytes of the arguments of a point by its four format bits (x in bits
// 0-1, y in bits 2-3: 0 index byte, 1 absolute i16, 2 difference i8,
// 3 unchanged).
constexpr uint8_t kPointBytes[16] = {2, 3, 2, 1, 3, 4, 3, 2, 2, 3, 2, 1, 1, 2, 1, 0};

// Stands in for the controlled coordinates of an axis that has none.
constexpr int16_t kNoCoordinate[1] = {0};

// One oru axis as the point reader uses it: its controlled coordinates and
// its interpolation table, copied out of the core so that they stay in
// registers.
struct AxisTable {
    const int16_t* oru;
    const int16_t* device;
    uint32_t count;
    const int16_t* breakpoint;
    const int32_t* slope;
    const int64_t* offset;
    int32_t last;
    int32_t slope0;  // the first segment
    int64_t offset0;

    explicit AxisTable(const PfrAxisHints& h)
        : oru(h.count > 0 ? h.oru : kNoCoordinate),
          device(h.count > 0 ? h.device : kNoCoordinate),
          count(static_cast<uint32_t>(h.count)),
          breakpoint(h.breakpoint),
          slope(h.slope),
          offset(h.offset),
          last(h.segments - 1),
          slope0(h.slope[0]),
          offset0(h.offset[0]) {}

    int32_t interpolate(int32_t R, int32_t v) const {
        int32_t k = 0;
        while (k < last && breakpoint[k] < v) ++k;
        return static_cast<int32_t>((int64_t{slope[k]} * v + offset[k]) >> R);
    }
};

// How the reader maps points: any mapping and table, or (the common case of
// outlines taken at one device unit per font unit) both device axes from
// their own oru axes, not mirrored, through one-segment tables.
enum class Mapping { kGeneral, kStraight };

// Reads the points of a glyph program: the current oru values and the
// device values of both oru axes (hinted for controlled coordinates,
// interpolated otherwise).
template <Mapping M>
struct PointReader {
    const PfrTransformState& xf;
    const AxisTable ax, ay;
    const uint8_t* p;
    const uint8_t* end;
    const int32_t R;
    const uint8_t mapX, mapY;
    const bool needX, needY;  // the device values are used by a mapping
    int32_t xo = 0, yo = 0;   // oru
    int32_t xd = 0, yd = 0;   // device values of the oru axes

    PointReader(const PfrCore* core, const uint8_t* from, const uint8_t* to)
        : xf(core->xf),
          ax(core->axis[0]),
          ay(core->axis[1]),
          p(from),
          end(to),
          R(core->xf.R),
          mapX(core->xf.mapX),
          mapY(core->xf.mapY),
          needX(mapX <= 1 || mapY == 2 || mapY == 3),
          needY(mapY <= 1 || mapX == 2 || mapX == 3) {
        xd = ax.interpolate(R, 0);
        yd = ay.interpolate(R, 0);
    }

    uint32_t device() const {
        if constexpr (M == Mapping::kStraight) return PfrPackPoint(xd, yd);
        int32_t x, y;
        switch (mapX) {
            case 0:
                x = xd;
                break;
            case 1:
                x = -xd;
                break;
            case 2:
                x = yd;
                break;
            case 3:
                x = -yd;
                break;
            default:
                x = fullX(xf, xo, yo);
                break;
        }
        switch (mapY) {
            case 0:
                y = yd;
                break;
            case 1:
                y = -yd;
                break;
            case 2:
                y = xd;
                break;
            case 3:
                y = -xd;
                break;
            default:
                y = fullY(xf, xo, yo);
                break;
        }
        return PfrPackPoint(x, y);
    }

    template <uint32_t F>
    bool coordinateOf(const AxisTable& h, bool need, int32_t& oru, int32_t& dev) {
        if constexpr (F == 0) {
            const uint32_t i = *p++;
            if (i >= h.count) return false;
            oru = h.oru[i];
            dev = h.device[i];
            return true;
        } else if constexpr (F == 3) {
            return true;
        } else {
            if constexpr (F == 1) {
                oru = static_cast<int16_t>(PfrGetU16(p));
                p += 2;
            } else {
                oru = static_cast<int16_t>(oru + static_cast<int8_t>(*p++));
            }
            if constexpr (M == Mapping::kStraight) {
                dev = static_cast<int32_t>((int64_t{h.slope0} * oru + h.offset0) >> R);
            } else if (need) {
                dev = h.interpolate(R, oru);
            }
            return true;
        }
    }

    template <uint32_t Formats>
    [[gnu::always_inline]] bool pointOf(uint32_t* out) {
        if (end - p < kPointBytes[Formats]) return false;
        if (!coordinateOf<Formats & 3>(ax, needX, xo, xd) ||
            !coordinateOf<(Formats >> 2) & 3>(ay, needY, yo, yd))
            return false;
        *out = device();
        return true;
    }

    // One branch on both formats of a point.
    [[gnu::always_inline]] bool point(uint32_t formats, uint32_t* out) {
        switch (formats & 15) {
            case 0:
                return pointOf<0>(out);
            case 1:
                return pointOf<1>(out);
            case 2:
                return pointOf<2>(out);
            case 3:
                return pointOf<3>(out);
            case 4:
                return pointOf<4>(out);
            case 5:
                return pointOf<5>(out);
            case 6:
                return pointOf<6>(out);
            case 7:
                return pointOf<7>(out);
            case 8:
                return pointOf<8>(out);
            case 9:
                return pointOf<9>(out);
            case 10:
                return pointOf<10>(out);
            case 11:
                return pointOf<11>(out);
            case 12:
                return pointOf<12>(out);
            case 13:
                return pointOf<13>(out);
            case 14:
                return pointOf<14>(out);
            default:
                return pointOf<15>(out);
        }
    }
};

// Applies a compound element to the saved transform: offsets in orus, scales
// in 4.12.
void applyElement(PfrTransformState& xf, int32_t offX, int32_t offY, int32_t scaleX,
                  int32_t scaleY) {
    xf.tx += offX * xf.sxx + offY * xf.syx;
    xf.ty += offY * xf.syy + offX * xf.sxy;
    xf.sxx = (scaleX * xf.sxx + 2048) >> 12;
    xf.syx = (xf.syx * scaleY + 2048) >> 12;
    xf.sxy = (scaleX * xf.sxy + 2048) >> 12;
    xf.syy = (xf.syy * scaleY + 2048) >> 12;
    axisMapping(xf);
}

int32_t compoundGlyph(PfrCore* core, const uint8_t* program, uint32_t size, uint32_t low,
                      uint32_t high) {
    PfrCursor head{program, program + size};
    const uint32_t format = head.u8();
    if (format & kPfrCompoundExtra) head.skipItems();
    const uint32_t elements = format & 63;
    if (head.bad) return kPfrReadFailed;
    const PfrTransformState saved = core->xf;
    const PfrStage* stage = core->stage;
    int32_t rc = 0;
    do {
        PfrCursor c = head;
        int32_t offX = 0, offY = 0;
        uint32_t position = size;
        for (uint32_t e = 0; e < elements && rc == 0; ++e) {
            const uint32_t flags = c.u8();
            const int32_t scaleX = (flags & 16) ? static_cast<int32_t>(c.u16()) : 4096;
            const int32_t scaleY = (flags & 32) ? static_cast<int32_t>(c.u16()) : 4096;
            switch (flags & 3) {
                case 1:
                    offX = c.s16();
                    break;
                case 2:
                    offX = c.s8();
                    break;
                case 3:
                    offX = 0;
                    break;
                default:
                    break;
            }
            switch ((flags >> 2) & 3) {
                case 1:
                    offY = c.s16();
                    break;
                case 2:
                    offY = c.s8();
                    break;
                case 3:
                    offY = 0;
                    break;
                default:
                    break;
            }
            const uint32_t elementSize = c.u8or16(flags & 64);
            const uint32_t elementOffset = c.u16or24(flags & 128);
            if (c.bad) {
                rc = kPfrReadFailed;
                break;
            }
            core->xf = saved;
            applyElement(core->xf, offX, offY, scaleX, scaleY);
            const uint8_t* p = PfrAppendGlyphProgram(core, elementSize, elementOffset, position);
            if (p == nullptr) {
                rc = kPfrReadFailed;
                break;
            }
            position += elementSize;
            stage->beginElement(core, 0, low, high);
            do {
                rc = PfrDecodeOutline(core, p, p + elementSize);
            } while (rc == 0 && !stage->endElement(core));
        }
        if (rc != 0) break;
        core->hintShift = 0;
    } while (!stage->endChar(core));
    core->xf = saved;
    return rc;
}

// The outline commands of a glyph program from `p` to `end` into the stage;
// every command reads its points through one call of the reader, so that
// the reader's state stays in registers.
template <Mapping M>
int32_t decodeCommands(PfrCore* core, const uint8_t* p, const uint8_t* end) {
    const PfrStage* stage = core->stage;
    const int32_t bias = core->xf.depthBias;
    PointReader<M> r(core, p, end);
    bool open = false;
    uint32_t first = 0, last = 0;
    auto close = [&]() {
        if (!open) return;
        if (last != first) stage->line(core, first);
        stage->endContour(core);
        open = false;
    };
    enum Kind { kLine, kMove, kCurve };
    for (;;) {
        if (r.p == r.end) return kPfrReadFailed;
        const uint32_t cmd = *r.p++;
        uint32_t formats, n;
        Kind kind;
        int32_t depth = 0;
        switch (cmd >> 4) {
            case 0:
                close();
                return 0;
            case 1:
                kind = kLine;
                formats = cmd & 15;
                n = 1;
                break;
            case 2:
            case 3: {
                // A line to a controlled coordinate of one axis by index.
                const bool x = (cmd >> 4) == 2;
                const AxisTable& h = x ? r.ax : r.ay;
                const uint32_t i = cmd & 15;
                if (i >= h.count) return kPfrReadFailed;
                (x ? r.xo : r.yo) = h.oru[i];
                (x ? r.xd : r.yd) = h.device[i];
                kind = kLine;
                formats = 15;
                n = 1;
                break;
            }
            case 4:
            case 5:
                kind = kMove;
                formats = cmd & 15;
                n = 1;
                break;
            case 6:
            case 7:
                kind = kCurve;
                formats = (cmd >> 4) == 6 ? 0xB8E : 0xE2B;
                depth = cmd & 7;
                n = 3;
                break;
            default:
                if (r.p == r.end) return kPfrReadFailed;
                kind = kCurve;
                formats = (cmd & 15) | (uint32_t{*r.p++} << 4);
                depth = (cmd >> 4) & 7;
                n = 3;
                break;
        }
        uint32_t pt[3];
        for (uint32_t k = 0; k < n; ++k, formats >>= 4)
            if (!r.point(formats & 15, &pt[k])) return kPfrReadFailed;
        switch (kind) {
            case kLine:
                stage->line(core, pt[0]);
                last = pt[0];
                break;
            case kMove:
                close();
                stage->beginContour(core, pt[0], (cmd >> 4) == 5);
                open = true;
                first = last = pt[0];
                break;
            case kCurve:
                stage->curve(core, pt[0], pt[1], pt[2], std::max(0, depth + bias));
                last = pt[2];
                break;
        }
    }
}

}  // namespace

extern "C" {

// Prepares the output for the current font: chooses the stages (the style
// stage first for styles 1 and 2, then the stage of the output mode), works
// out the transform state and the font's hints and tells the stage the
// per-oru scale. 8 for an output mode that is not available, 9 for a style
// other than 0 to 2, 5 without a font, or a load's code.
int32_t PfrSetupOutput(PfrCore* core) {
    const uint16_t mode = core->output.mode;
    if (mode != kPfrOutputBounds && mode != kPfrOutputOutline && mode != kPfrOutputBitmap &&
        mode != kPfrOutputGrey)
        return kPfrBadMode;
    const FontCoreTransform& t = core->transform;
    if (t.style > 2) return kPfrBadStyle;
    if (core->currentCreated >= 0) {
        const PfrCreatedFont& slot = core->created[core->currentCreated];
        const PfrPhysicalEntry& e = core->physicalTable[slot.chain];
        if (int32_t rc = PfrLoadPhysicalFont(core, e.source, e.offset, e.size)) return rc;
        std::copy(slot.bbox, slot.bbox + 4, core->bboxInUse);
    } else if (core->currentLogical != kNoLogical) {
        if (int32_t rc = PfrLoadPhysicalFont(core, core->logicalSource, core->logicalPhysicalOffset,
                                             core->logicalPhysicalSize))
            return rc;
        std::copy(core->physical.bbox, core->physical.bbox + 4, core->bboxInUse);
    } else {
        return kPfrBadHandle;
    }
    if (t.style != 0) {
        // Room for the offsets and the joins on every side.
        const int64_t w = t.thickness / 2 + 1;
        int64_t e = w;
        const bool miter = t.style == 2 || t.lineJoin == 0;
        if (miter && w > 0) {
            const int64_t limit = t.style == 2 ? 0x40000 : std::max<int32_t>(t.miterLimit, 0);
            const int64_t cap = (int64_t{core->physical.outlineResolution} * 32768 + w / 2) / w;
            e = ((std::min(limit, cap) * w) >> 16) + 1;
        }
        const int64_t grow = std::max<int64_t>(w + e, 0);
        for (int i = 0; i < 4; ++i) {
            const int64_t v = core->bboxInUse[i] + (i < 2 ? -grow : grow);
            core->bboxInUse[i] = static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
        }
    }
    core->wantStrike = mode == kPfrOutputBitmap && t.style == 0;
    if (int32_t rc = refreshTransform(core)) return rc;
    if (int32_t rc = PfrChooseStages(core)) return rc;
    PfrSetupFontHints(core);
    const int32_t res = core->physical.outlineResolution;
    int32_t scale[4];
    for (int i = 0; i < 4; ++i) scale[i] = static_cast<int32_t>(divRound(core->xf.m[i], res));
    core->stage->setTransform(core, scale, t.style == 2);
    return 0;
}

// Decodes character `code` of the current font into the output stage, or
// with `metricsOnly` only computes its escapement (left in escX, escY as
// 16.16 pixels). 0, 7 without a character record, 3 for a glyph program
// that cannot be fetched or read.
int32_t PfrMakeChar(PfrCore* core, uint32_t code, int32_t metricsOnly) {
    const uint8_t* rec = nullptr;
    if (core->currentCreated >= 0) {
        uint32_t found = code;
        const int32_t rc =
            PfrFindCharInChain(core, core->created[core->currentCreated].chain, &found, &rec);
        if (rc > 0) return rc;
        if (rc < 0) return kPfrNoChar;
    } else {
        if (core->currentLogical == kNoLogical) return kPfrBadHandle;
        if (int32_t rc = PfrLoadPhysicalFont(core, core->logicalSource, core->logicalPhysicalOffset,
                                             core->logicalPhysicalSize))
            return rc;
        rec = PfrFindChar(core, code);
        if (rec == nullptr) return kPfrNoChar;
    }
    const PfrPhysicalFont& f = core->physical;
    PfrTransformState& xf = core->xf;
    if (xf.source != f.source || xf.offset != f.offset) {
        if (int32_t rc = refreshTransform(core)) return rc;
    }

    // Set width and escapement. The record lies inside the physical font
    // record (its size was checked at the load).
    const uint8_t* p = rec;
    uint32_t setWidth = f.standardSetWidth;
    if (f.flags & kPfrPhysProportional) {
        setWidth = PfrGetU16(p);
        p += 2;
    }
    // Fits 32 bits: set width and resolution are 16-bit.
    core->setWidth =
        static_cast<int32_t>(((setWidth << 16) + f.metricsResolution / 2u) / f.metricsResolution);
    if (core->transform.style == 1 || core->transform.style == 2)
        core->setWidth += static_cast<int32_t>(
            ((int64_t{core->transform.thickness} << 16) + f.outlineResolution / 2) /
            f.outlineResolution);
    const bool vertical = f.flags & kPfrPhysVertical;
    const int32_t colX = vertical ? xf.m[2] : xf.m[0];
    const int32_t colY = vertical ? xf.m[3] : xf.m[1];
    const int shift = 16 - xf.P;
    const int64_t half = int64_t{1} << (shift - 1);
    const int32_t subX =
        static_cast<int32_t>((int64_t{pfrFixedMul(core->setWidth, colX)} + half) >> shift);
    const int32_t subY =
        static_cast<int32_t>((int64_t{pfrFixedMul(core->setWidth, colY)} + half) >> shift);
    core->escX = static_cast<int32_t>(static_cast<uint32_t>(subX) << shift);
    core->escY = static_cast<int32_t>(static_cast<uint32_t>(subY) << shift);
    if (metricsOnly) return 0;

    core->stageError = 0;
    if (core->strike.active && core->sink != nullptr) {
        const int32_t rc = PfrDecodeBitmap(core, code);
        if (rc != kPfrNoChar) return rc;
        core->escX = static_cast<int32_t>(static_cast<uint32_t>(subX) << shift);
        core->escY = static_cast<int32_t>(static_cast<uint32_t>(subY) << shift);
    }

    if (f.flags & kPfrPhysAsciiCode) ++p;
    uint32_t size;
    if (f.flags & kPfrPhysTwoByteSizes) {
        size = PfrGetU16(p);
        p += 2;
    } else {
        size = *p++;
    }
    const uint32_t offset = (f.flags & kPfrPhysThreeByteOffsets) ? PfrGetU24(p) : PfrGetU16(p);
    const uint8_t* program = PfrGetGlyphProgram(core, size, offset);
    if (program == nullptr) return kPfrReadFailed;

    const uint32_t low = PfrPackPoint(xf.bbox[0], xf.bbox[1]);
    const uint32_t high = PfrPackPoint(xf.bbox[2], xf.bbox[3]);
    const PfrStage* stage = core->stage;
    stage->beginChar(core, PfrPackPoint(subX, subY), low, high);
    int32_t rc;
    if (program[0] & kPfrGlyphCompound) {
        rc = compoundGlyph(core, program, size, low, high);
    } else {
        do {
            rc = PfrDecodeOutline(core, program, program + size);
        } while (rc == 0 && !stage->endChar(core));
    }
    return rc != 0 ? rc : core->stageError;
}

// Decodes one simple glyph program [program, end) (its first byte is its
// format) into the output stage: controlled coordinates, hinting, then the
// outline commands. 3 when the program cannot be read or leaves its bounds.
int32_t PfrDecodeOutline(PfrCore* core, const uint8_t* program, const uint8_t* end) {
    PfrCursor c{program, end};
    const uint32_t format = c.u8();
    uint32_t nx = 0, ny = 0;
    if (format & kPfrGlyphBothCounts) {
        const uint32_t b = c.u8();
        nx = b & 15;
        ny = b >> 4;
    } else {
        if (format & kPfrGlyphXCount) nx = c.u8();
        if (format & kPfrGlyphYCount) ny = c.u8();
    }
    const PfrSourceRecord& src = core->sources[core->physical.source];
    if (c.bad || nx > src.maxX || ny > src.maxY) return kPfrReadFailed;
    PfrAxisHints& ax = core->axis[0];
    PfrAxisHints& ay = core->axis[1];
    int32_t prev = 0;
    uint32_t mask = 0;
    for (uint32_t i = 0; i < nx + ny; ++i) {
        if ((i & 7) == 0) mask = c.u8();
        const int32_t v = (mask >> (i & 7)) & 1 ? c.s16() : prev + static_cast<int32_t>(c.u8());
        prev = static_cast<int16_t>(v);
        if (i < nx) {
            ax.oru[i] = static_cast<int16_t>(prev);
        } else {
            ay.oru[i - nx] = static_cast<int16_t>(prev);
        }
    }
    ax.own = ax.count = static_cast<int32_t>(nx);
    ay.own = ay.count = static_cast<int32_t>(ny);
    const uint8_t* items = nullptr;
    const uint8_t* itemsEnd = nullptr;
    if (format & kPfrGlyphExtra) {
        items = c.p;
        c.skipItems();
        itemsEnd = c.p;
    }
    if (c.bad) return kPfrReadFailed;
    if (int32_t rc = PfrHintGlyph(core, items, itemsEnd)) return rc;

    const PfrTransformState& xf = core->xf;
    if (xf.mapX == 0 && xf.mapY == 0 && ax.segments == 1 && ay.segments == 1)
        return decodeCommands<Mapping::kStraight>(core, c.p, c.end);
    return decodeCommands<Mapping::kGeneral>(core, c.p, c.end);
}

}  // extern "C"

}  // namespace dsq
