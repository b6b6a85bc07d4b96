// The outline stage (the hinted outline handed to the caller's procedures in
// whole device units, contours optionally reversed), the bounds stage, the
// contour direction rule and the subdivision of curves into lines.
//
// A reversed contour is collected on the point stack in the crossing
// buffers and delivered from its end. One longer than the stack is cut into
// chunks, each of which starts with the last on-curve point of the chunk
// before it; the first pass delivers the last chunk, every further pass of
// the decoder the chunk below, so that the caller sees the same calls as
// with a stack that holds the whole contour.
#include <algorithm>
#include <cstdlib>

#include "fonts/fontlib/pfrcore.h"

namespace dsq {

namespace {

constexpr int32_t kBoundsEmptyMin = 32000;
constexpr int32_t kBoundsEmptyMax = -32000;

int32_t unitOf(const PfrCore* core, int32_t v) {
    return (v + core->outline.half) >> core->outline.shift;
}

const FontCoreOutputSpec& spec(const PfrCore* core) {
    return core->output;
}

uint32_t outlineFlags(const PfrCore* core) {
    const FontCoreOutlineOptions* o = spec(core).outline.options;
    return o ? o->flags : 0;
}

void callMove(PfrCore* core, uint32_t p) {
    if (auto f = spec(core).outline.moveTo)
        f(unitOf(core, PfrPointX(p)), unitOf(core, PfrPointY(p)), core->user);
}
void callLine(PfrCore* core, uint32_t p) {
    if (auto f = spec(core).outline.lineTo)
        f(unitOf(core, PfrPointX(p)), unitOf(core, PfrPointY(p)), core->user);
}
void callCurve(PfrCore* core, uint32_t a, uint32_t b, uint32_t c) {
    spec(core).outline.curveTo(unitOf(core, PfrPointX(a)), unitOf(core, PfrPointY(a)),
                               unitOf(core, PfrPointX(b)), unitOf(core, PfrPointY(b)),
                               unitOf(core, PfrPointX(c)), unitOf(core, PfrPointY(c)), core->user);
}
void callClose(PfrCore* core) {
    if (auto f = spec(core).outline.close) f(core->user);
}

int32_t stackCapacity(const PfrCore* core) {
    return core->crossCapacity - 3;
}

// One entry of the contour being reversed: a point, flag 1 for a curve's
// control point.
void storeEntry(PfrCore* core, uint32_t p, uint8_t flag) {
    PfrOutlineState& s = core->outline;
    if (s.requested < 0 || s.chunk == s.requested) {
        core->crossX[s.size] = static_cast<int16_t>(PfrPointX(p));
        core->crossY[s.size] = static_cast<int16_t>(PfrPointY(p));
        core->crossFlags[s.size] = flag;
        s.stored = s.size + 1;
    }
    ++s.size;
}

// Adds a line (one entry) or a curve (three) to the reversed contour,
// starting a new chunk when the stack cannot take them.
void pushGroup(PfrCore* core, const uint32_t* points, const uint8_t* flags, int32_t n) {
    PfrOutlineState& s = core->outline;
    if (s.size + n > stackCapacity(core)) {
        ++s.chunk;
        s.size = 0;
        storeEntry(core, s.last, 0);
    }
    for (int32_t i = 0; i < n; ++i) storeEntry(core, points[i], flags[i]);
    s.last = points[n - 1];
}

// Delivers the stored chunk from its top down to its bottom entry.
void emitChunk(PfrCore* core, bool withMove) {
    const int32_t top = core->outline.stored - 1;
    auto at = [&](int32_t j) { return PfrPackPoint(core->crossX[j], core->crossY[j]); };
    if (withMove) callMove(core, at(top));
    int32_t j = top - 1;
    while (j >= 0) {
        if (core->crossFlags[j] == 0 || j < 2) {
            callLine(core, at(j));
            --j;
        } else {
            callCurve(core, at(j), at(j - 1), at(j - 2));
            j -= 3;
        }
    }
}

void outlineLine(PfrCore* core, uint32_t p);

void deliverLine(PfrCore* core, uint32_t p) {
    if (!core->contourReversed) {
        callLine(core, p);
    } else {
        static constexpr uint8_t kFlag[1] = {0};
        pushGroup(core, &p, kFlag, 1);
    }
    core->outline.current = p;
}

int32_t outlineSetTransform(PfrCore*, const int32_t*, int32_t) {
    return 0;
}

void resetCharacter(PfrCore* core) {
    PfrOutlineState& s = core->outline;
    s.contourIndex = 0;
    s.delivered = 0;
    s.requested = -1;
    s.delivering = false;
    s.direct = false;
    s.half = core->xf.halfPixel;
    s.shift = core->xf.P;
    s.lineTo = spec(core).outline.lineTo;
    s.curveTo = spec(core).outline.curveTo;
    core->contourReversed = false;
}

int32_t outlineBeginChar(PfrCore* core, uint32_t, uint32_t, uint32_t) {
    resetCharacter(core);
    return 1;
}

int32_t outlineBeginElement(PfrCore* core, uint32_t, uint32_t, uint32_t) {
    resetCharacter(core);
    return 1;
}

void outlineHint(PfrCore* core, const PfrHintRecord* r) {
    const PfrOutlineState& s = core->outline;
    if (s.contourIndex != s.delivered || s.requested >= 0) return;
    const FontCoreOutputSpec& o = spec(core);
    const uint32_t flags = outlineFlags(core);
    const int32_t a = unitOf(core, r->value[0]);
    const int32_t b = unitOf(core, r->value[1]);
    switch (r->type) {
        case 3:
        case 4:
            if (!(flags & kPfrOutlineStrokes)) return;
            [[fallthrough]];
        case 1:
        case 2: {
            const FontCoreStemProc stem = (r->type & 1) ? o.outline.xStem : o.outline.yStem;
            if (stem) stem(a, b, core->user);
            return;
        }
        default: {
            if (!(flags & kPfrOutlineEdges) || o.outline.options == nullptr) return;
            const FontCoreEdgeProc edge =
                r->type <= 6 ? o.outline.options->xEdge : o.outline.options->yEdge;
            if (edge) edge(a, b, r->value[2], core->user);
            return;
        }
    }
}

void outlineBeginContour(PfrCore* core, uint32_t p, int32_t outer) {
    PfrOutlineState& s = core->outline;
    s.delivering = s.contourIndex == s.delivered;
    s.current = p;
    core->contourReversed = false;
    s.direct = false;
    if (!s.delivering) return;
    PfrContourDirection(core, outer);
    if (!core->contourReversed) {
        s.direct = s.lineTo != nullptr && s.curveTo != nullptr;
        callMove(core, p);
        return;
    }
    s.chunk = 0;
    s.size = 0;
    s.stored = 0;
    storeEntry(core, p, 0);
    s.last = p;
}

void outlineCurve(PfrCore* core, uint32_t p1, uint32_t p2, uint32_t p3, int32_t depth) {
    PfrOutlineState& s = core->outline;
    if (s.direct) {
        const int32_t h = s.half, k = s.shift;
        s.curveTo((PfrPointX(p1) + h) >> k, (PfrPointY(p1) + h) >> k, (PfrPointX(p2) + h) >> k,
                  (PfrPointY(p2) + h) >> k, (PfrPointX(p3) + h) >> k, (PfrPointY(p3) + h) >> k,
                  core->user);
        return;
    }
    if (!s.delivering) {
        s.current = p3;
        return;
    }
    if (spec(core).outline.curveTo == nullptr) {
        PfrSubdivideCurve(core, s.current, p1, p2, p3, depth, deliverLine);
    } else if (!core->contourReversed) {
        callCurve(core, p1, p2, p3);
    } else {
        const uint32_t points[3] = {p1, p2, p3};
        static constexpr uint8_t kFlags[3] = {1, 1, 0};
        pushGroup(core, points, kFlags, 3);
    }
    s.current = p3;
}

void outlineLine(PfrCore* core, uint32_t p) {
    PfrOutlineState& s = core->outline;
    if (s.direct) {
        s.lineTo((PfrPointX(p) + s.half) >> s.shift, (PfrPointY(p) + s.half) >> s.shift,
                 core->user);
        return;
    }
    if (!s.delivering) {
        s.current = p;
        return;
    }
    deliverLine(core, p);
}

void outlineEndContour(PfrCore* core) {
    PfrOutlineState& s = core->outline;
    if (s.delivering) {
        if (!core->contourReversed) {
            callClose(core);
            ++s.delivered;
        } else if (s.requested < 0) {
            emitChunk(core, true);
            if (s.chunk > 0) {
                s.requested = s.chunk - 1;
            } else {
                callClose(core);
                ++s.delivered;
            }
        } else {
            emitChunk(core, false);
            if (s.requested > 0) {
                --s.requested;
            } else {
                callClose(core);
                ++s.delivered;
                s.requested = -1;
            }
        }
    }
    ++s.contourIndex;
    s.delivering = false;
    s.direct = false;
    core->contourReversed = false;
}

int32_t outlineEndPass(PfrCore* core) {
    PfrOutlineState& s = core->outline;
    if (s.contourIndex == s.delivered) return 1;
    s.contourIndex = 0;
    return 0;
}

// Bounds stage.
int32_t boundsBeginChar(PfrCore* core, uint32_t, uint32_t, uint32_t) {
    core->bounds[0] = core->bounds[1] = kBoundsEmptyMin;
    core->bounds[2] = core->bounds[3] = kBoundsEmptyMax;
    return 1;
}
int32_t boundsAccept(PfrCore*, uint32_t, uint32_t, uint32_t) {
    return 1;
}
void boundsExtend(PfrCore* core, uint32_t p) {
    const int32_t x = PfrPointX(p), y = PfrPointY(p);
    core->bounds[0] = std::min(core->bounds[0], x);
    core->bounds[1] = std::min(core->bounds[1], y);
    core->bounds[2] = std::max(core->bounds[2], x);
    core->bounds[3] = std::max(core->bounds[3], y);
}
void boundsContour(PfrCore* core, uint32_t p, int32_t) {
    boundsExtend(core, p);
}
void boundsCurve(PfrCore* core, uint32_t p1, uint32_t p2, uint32_t p3, int32_t) {
    boundsExtend(core, p1);
    boundsExtend(core, p2);
    boundsExtend(core, p3);
}
void boundsEndContour(PfrCore*) {}
int32_t boundsEndElement(PfrCore*) {
    return 1;
}
int32_t boundsEndChar(PfrCore* core) {
    if (core->bounds[0] > core->bounds[2]) {
        core->bounds[0] = core->bounds[1] = core->bounds[2] = core->bounds[3] = 0;
    }
    return 1;
}

struct Split {
    int32_t x[4], y[4];
};

void subdivide(PfrCore* core, const Split& c, int32_t depth, int32_t level,
               void (*line)(PfrCore*, uint32_t)) {
    bool leaf;
    if (depth >= 0) {
        leaf = depth - 1 < 1;
    } else {
        const int64_t dx = c.x[3] - c.x[0], dy = c.y[3] - c.y[0];
        leaf = level >= 16;
        if (!leaf && std::abs(dx) <= 16768 && std::abs(dy) <= 16768) {
            const int64_t c1 = std::abs(dx * (c.y[1] - c.y[0]) - dy * (c.x[1] - c.x[0]));
            const int64_t c2 = std::abs(dx * (c.y[2] - c.y[0]) - dy * (c.x[2] - c.x[0]));
            const int64_t pixel = core->xf.pixel;
            const int64_t cross = (std::max(c1, c2) + pixel / 2) / pixel;
            leaf = cross < 23170 && cross * cross <= dx * dx + dy * dy;
        }
    }
    if (leaf) {
        const int32_t mx = (c.x[0] + 3 * (c.x[1] + c.x[2]) + c.x[3] + 4) >> 3;
        const int32_t my = (c.y[0] + 3 * (c.y[1] + c.y[2]) + c.y[3] + 4) >> 3;
        line(core, PfrPackPoint(mx, my));
        line(core, PfrPackPoint(c.x[3], c.y[3]));
        return;
    }
    Split l, r;
    auto half = [](const int32_t* v, int32_t* a, int32_t* b) {
        a[0] = v[0];
        a[1] = (v[0] + v[1]) >> 1;
        a[2] = (v[0] + 2 * v[1] + v[2] + 2) >> 2;
        a[3] = (v[0] + 3 * v[1] + 3 * v[2] + v[3] + 4) >> 3;
        b[0] = a[3];
        b[1] = (v[1] + 2 * v[2] + v[3] + 2) >> 2;
        b[2] = (v[2] + v[3]) >> 1;
        b[3] = v[3];
    };
    half(c.x, l.x, r.x);
    half(c.y, l.y, r.y);
    subdivide(core, l, depth - 1, level + 1, line);
    subdivide(core, r, depth - 1, level + 1, line);
}

}  // namespace

extern "C" {

const PfrStage kPfrOutlineStage = {
    outlineSetTransform, outlineBeginChar, outlineBeginElement, outlineHint,    outlineBeginContour,
    outlineCurve,        outlineLine,      outlineEndContour,   outlineEndPass, outlineEndPass,
};

const PfrStage kPfrBoundsStage = {
    outlineSetTransform, boundsBeginChar, boundsAccept,     nullptr,          boundsContour,
    boundsCurve,         boundsExtend,    boundsEndContour, boundsEndElement, boundsEndChar,
};

// Sets whether the contour that starts now is delivered reversed: in
// outline mode by option bit 0, inverted for inner contours by bit 1; the
// stroke style's second pass inverts it again.
void PfrContourDirection(PfrCore* core, int32_t outer) {
    bool reversed = false;
    if (core->output.mode == kPfrOutputOutline) {
        const uint32_t flags = outlineFlags(core);
        reversed = flags & kPfrOutlineReverse;
        if ((flags & kPfrOutlineReverseInner) && !outer) reversed = !reversed;
    }
    if (core->strokeSecondPass) reversed = !reversed;
    core->contourReversed = reversed;
}

// Calls `line` for a polyline through the cubic curve from `start`: split in
// halves `depth` - 1 times (depth 0 and 1 give one piece), or for a negative
// depth until the control points lie within one pixel of the chord; each
// piece is two lines, to its midpoint and to its end.
void PfrSubdivideCurve(PfrCore* core, uint32_t start, uint32_t c1, uint32_t c2, uint32_t end,
                       int32_t depth, void (*line)(PfrCore* core, uint32_t point)) {
    if (depth >= 0) {
        pfrSplitCurve(PfrPointX(start), PfrPointY(start), PfrPointX(c1), PfrPointY(c1),
                      PfrPointX(c2), PfrPointY(c2), PfrPointX(end), PfrPointY(end),
                      pfrHalvings(depth),
                      [&](int32_t x, int32_t y) { line(core, PfrPackPoint(x, y)); });
        return;
    }
    Split s{{PfrPointX(start), PfrPointX(c1), PfrPointX(c2), PfrPointX(end)},
            {PfrPointY(start), PfrPointY(c1), PfrPointY(c2), PfrPointY(end)}};
    subdivide(core, s, depth, 0, line);
}

}  // extern "C"

}  // namespace dsq
