// The bold and stroke styles: every contour offset sideways by half the
// thickness, the offset segments joined by miter, round or bevel joins and
// passed on to the output stage as ordinary contours. Bold offsets once
// outward and shifts the glyph back onto its left and bottom edges; stroke
// decodes each character twice, outward and then inward with the contours
// reversed, so that the fill keeps a band of the thickness.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "fonts/fontlib/pfrcore.h"

namespace dsq {

namespace {

// Room for the segments of one join; joinStep fills at most two.
constexpr int32_t kMaxJoins = 3;

using Seg = PfrStyleSegment;

// Rounds to nearest and saturates, so a far-off result sticks at the 16-bit limit instead of
// wrapping to the other side.
int32_t clamp16(double v) {
    return static_cast<int32_t>(std::clamp(std::lround(v), -32768L, 32767L));
}
int32_t clamp16(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, -32768, 32767));
}

// Segment points are plain 32-bit sums of position, shift and offset and may leave the 16-bit
// range; they are clamped only here, on the way to the next stage.
uint32_t pack(const int32_t p[2]) {
    return PfrPackPoint(clamp16(int64_t{p[0]}), clamp16(int64_t{p[1]}));
}

// Positive when b is turned counterclockwise from a with y upwards. The products are 64-bit
// because two 16-bit differences multiplied can overflow 32 bits.
int64_t cross(const int32_t a[2], const int32_t b[2]) {
    return int64_t{a[0]} * b[1] - int64_t{a[1]} * b[0];
}

// The offset vector of device direction d (length h, outside of the
// contour), half the tangent, and the normal in outline units.
void offsetOf(const PfrCore* core, const int32_t d[2], int32_t off[2], int32_t half[2],
              int32_t norm[2]) {
    const PfrStyleState& st = core->style;
    const double len = std::hypot(double(d[0]), double(d[1]));
    if (len == 0) {
        off[0] = off[1] = half[0] = half[1] = norm[0] = norm[1] = 0;
        return;
    }
    // With equal scale on both axes the device direction is turned directly. For d = (100, 0),
    // hdev 8 and sign 1 the offset is (0, -8) and the half tangent (4, 0); sign -1 reverses both.
    // A transform that cannot be inverted also comes here, as the other path divides by the
    // determinant.
    if (st.similar || !st.invertible) {
        const double h = double(st.hdev) * st.sign;
        const double ux = d[0] * h / len, uy = d[1] * h / len;
        off[0] = clamp16(st.mirrored ? -uy : uy);
        off[1] = clamp16(st.mirrored ? ux : -ux);
        half[0] = clamp16(ux / 2);
        half[1] = clamp16(uy / 2);
        norm[0] = off[0];
        norm[1] = off[1];
        return;
    }
    // Through outline units: the direction mapped back, scaled to the oru
    // half thickness, turned and mapped forward.
    const double a = st.scale[0] / 65536.0, b = st.scale[1] / 65536.0;
    const double c = st.scale[2] / 65536.0, dd = st.scale[3] / 65536.0;
    const double det = a * dd - b * c;
    const double ox = (dd * d[0] - c * d[1]) / det, oy = (-b * d[0] + a * d[1]) / det;
    const double ol = std::hypot(ox, oy);
    if (ol == 0) {
        off[0] = off[1] = half[0] = half[1] = norm[0] = norm[1] = 0;
        return;
    }
    const double h = double(st.ho) * st.sign;
    // Under uneven scale the right angle has to be made in outline units. With x doubled, ho 10
    // and P 0, a vertical edge moves by 20 in x, but a horizontal one by only 10 in y.
    const double nx = ox * h / ol, ny = oy * h / ol;
    const double px = double(1 << core->xf.P);
    // Normal (n_y, -n_x) in orus, mirrored when the transform mirrors.
    const double mx = st.mirrored ? -ny : ny, my = st.mirrored ? nx : -nx;
    off[0] = clamp16((a * mx + c * my) * px);
    off[1] = clamp16((b * mx + dd * my) * px);
    half[0] = clamp16((a * nx + c * ny) * px / 2);
    half[1] = clamp16((b * nx + dd * ny) * px / 2);
    norm[0] = clamp16(mx);
    norm[1] = clamp16(my);
}

void setPoint(int32_t dst[2], const int32_t a[2], const int32_t b[2], const int32_t c[2]) {
    dst[0] = a[0] + b[0] + c[0];
    dst[1] = a[1] + b[1] + c[1];
}

// The intersection of the line through p along dp with the line through q
// along dq; false for parallel lines.
bool intersect(const int32_t p[2], const int32_t dp[2], const int32_t q[2], const int32_t dq[2],
               int32_t x[2]) {
    // Solves p + t * dp = q + s * dq for t. With p = (0, 0), dp = (10, 0), q = (30, -5) and dq =
    // (0, 10), den is 100 and t is 3, so the lines meet at (30, 0).
    const double den = double(dq[1]) * dp[0] - double(dq[0]) * dp[1];
    if (den == 0) return false;
    const double dx = double(q[0]) - p[0], dy = double(q[1]) - p[1];
    const double t = (double(dq[1]) * dx - double(dq[0]) * dy) / den;
    x[0] = clamp16(p[0] + std::trunc(t * dp[0]));
    x[1] = clamp16(p[1] + std::trunc(t * dp[1]));
    return true;
}

// Positive when a lies ahead of b along c. The callers use only the sign, to reject intersections
// on the wrong side of an end point.
double dot(const int32_t a[2], const int32_t b[2], const int32_t c[2]) {
    return (double(a[0]) - b[0]) * c[0] + (double(a[1]) - b[1]) * c[1];
}

// The direction is passed in rather than taken from the end points. The offsets and normals stay
// zero.
Seg lineSeg(const int32_t a[2], const int32_t b[2], const int32_t dir[2]) {
    Seg s{};
    s.type = 0;
    for (int i = 0; i < 2; ++i) {
        s.start[i] = a[i];
        s.end[i] = b[i];
        s.dirStart[i] = s.dirEnd[i] = dir[i];
    }
    return s;
}

void emit(PfrCore* core, const Seg& s) {
    PfrStyleState& st = core->style;
    const PfrStage* next = core->nextStage;
    // The contour is opened only with the first segment that is ready, because its start point is
    // not known until the join before it has been worked out.
    if (st.movePending) {
        next->beginContour(core, pack(s.start), st.outer);
        st.movePending = false;
    }
    if (s.type == 0) {
        next->line(core, pack(s.end));
    } else {
        next->curve(core, pack(s.c1), pack(s.c2), pack(s.end), -1);
    }
}

// An arc from a (tangent ta) to b (tangent tb) as a cubic, or a line
// when the tangents do not meet ahead of a and behind b.
Seg arc(const int32_t a[2], const int32_t ta[2], const int32_t b[2], const int32_t tb[2]) {
    int32_t x[2];
    int32_t chord[2] = {b[0] - a[0], b[1] - a[1]};
    Seg s = lineSeg(a, b, chord);
    if (!intersect(a, ta, b, tb, x) || dot(x, a, ta) < 0 || dot(x, b, tb) > 0) return s;
    s.type = 1;
    for (int i = 0; i < 2; ++i) {
        // The factor is 36045 / 65536, about 0.55, close to the value that makes a cubic follow a
        // quarter circle. A control point thus lies 0.55 of the way to where the tangents meet:
        // 100 units away gives 55.
        s.c1[i] = a[i] + static_cast<int32_t>((int64_t{x[i] - a[i]} * 36045 + 32768) >> 16);
        s.c2[i] = b[i] + static_cast<int32_t>((int64_t{x[i] - b[i]} * 36045 + 32768) >> 16);
        s.dirStart[i] = ta[i];
        s.dirEnd[i] = tb[i];
    }
    return s;
}

// Joins segment s to p (both may be trimmed); the join segments go to
// `joins`.
int32_t joinStep(PfrCore* core, Seg& p, Seg& s, Seg joins[kMaxJoins]) {
    const PfrStyleState& st = core->style;
    // Without thickness the offset segments already meet at the original corner, so nothing is
    // joined.
    if ((st.similar || !st.invertible) ? st.hdev == 0 : st.ho == 0) return 0;
    // After the two sign corrections a negative k means that the offset segments cross at an inner
    // corner and a positive one that they leave a gap, in either pass and under mirroring.
    int64_t k = cross(p.dirEnd, s.dirStart);
    if (st.mirrored) k = -k;
    if (st.sign < 0) k = -k;
    const double dotDir = double(p.dirEnd[0]) * s.dirStart[0] + double(p.dirEnd[1]) * s.dirStart[1];
    if (p.end[0] == s.start[0] && p.end[1] == s.start[1]) return 0;
    int32_t x[2];
    if (k < 0) {
        // Two lines at an inner corner are cut back to their crossing. With offset 8, a line
        // ending at (100, -8) and the next starting at (92, 0) and heading down both get (92, -8).
        // If the crossing lies outside either line, or a curve is involved, a plain connecting
        // line is used.
        if (p.type == 0 && s.type == 0 && intersect(p.end, p.dirEnd, s.start, s.dirStart, x) &&
            dot(x, p.start, p.dirEnd) > 0 && dot(s.end, x, s.dirStart) > 0) {
            p.end[0] = s.start[0] = x[0];
            p.end[1] = s.start[1] = x[1];
            return 0;
        }
        int32_t d[2] = {s.start[0] - p.end[0], s.start[1] - p.end[1]};
        joins[0] = lineSeg(p.end, s.start, d);
        return 1;
    }
    if (k == 0 && dotDir > 0) return 0;
    // Outer corner or a reversal.
    const bool useNorm = !(st.similar || !st.invertible);
    const int32_t* a = useNorm ? p.normEnd : p.offEnd;
    const int32_t* b = useNorm ? s.normStart : s.offStart;
    // The squared length of the two offsets added together shrinks as the turn sharpens: 4h² when
    // straight on, 2h² at a right angle, 0 at a reversal. With h = 8 a right angle gives 128.
    // st.join is the threshold on this same measure.
    const double sx = double(a[0]) + b[0], sy = double(a[1]) + b[1];
    const double sum = sx * sx + sy * sy;
    int32_t bevel[2] = {s.start[0] - p.end[0], s.start[1] - p.end[1]};
    if (st.lineJoin == 0) {
        if (sum >= st.join && intersect(p.end, p.dirEnd, s.start, s.dirStart, x) &&
            dot(x, p.end, p.dirEnd) >= 0 && dot(x, s.start, s.dirStart) <= 0) {
            int32_t n = 0;
            // A line is simply lengthened to the miter point; a curve cannot be, so it gets an
            // extra straight piece there instead.
            if (p.type == 0) {
                p.end[0] = x[0];
                p.end[1] = x[1];
            } else {
                joins[n++] = lineSeg(p.end, x, p.dirEnd);
            }
            if (s.type == 0) {
                s.start[0] = x[0];
                s.start[1] = x[1];
            } else {
                joins[n++] = lineSeg(x, s.start, s.dirStart);
            }
            return n;
        }
    } else if (st.lineJoin == 1) {
        if (sum < st.join) {
            // Sharper than a right angle: two arcs through the middle point.
            const int32_t corner[2] = {p.end[0] - p.offEnd[0], p.end[1] - p.offEnd[1]};
            // The offset of the chord between the two offset ends points to the middle of the
            // round join. At a full reversal with offsets (0, -8) and (0, 8) the chord is (0, 16)
            // and the middle lies at (8, 0) from the corner. One arc would fail there, since its
            // end tangents are parallel.
            int32_t dm[2] = {s.offStart[0] - p.offEnd[0], s.offStart[1] - p.offEnd[1]};
            int32_t om[2], hm[2], nm[2];
            offsetOf(core, dm, om, hm, nm);
            const int32_t mid[2] = {corner[0] + om[0], corner[1] + om[1]};
            joins[0] = arc(p.end, p.dirEnd, mid, dm);
            joins[1] = arc(mid, dm, s.start, s.dirStart);
            return 2;
        }
        joins[0] = arc(p.end, p.dirEnd, s.start, s.dirStart);
        return 1;
    }
    // The bevel also serves miter joins that are past the limit or whose lines do not meet ahead
    // of the corner.
    joins[0] = lineSeg(p.end, s.start, bevel);
    return 1;
}

// Bold with no thickness hands contours on untouched. Each contour callback makes this test
// itself, so a contour goes wholly one way or the other.
bool passThrough(const PfrCore* core) {
    return core->style.bold && core->style.ho == 0;
}

// Runs one segment behind, because the join to the next segment may still trim the end of the
// previous one. The first segment is held until styleEndContour, as the closing join may trim its
// start; the output therefore begins at the second segment or the join before it.
void addSegment(PfrCore* core, Seg s) {
    PfrStyleState& st = core->style;
    if (!st.haveFirst) {
        st.firstSeg = s;
        st.haveFirst = true;
        return;
    }
    Seg& p = st.haveLast ? st.last : st.firstSeg;
    Seg joins[kMaxJoins];
    const int32_t n = joinStep(core, p, s, joins);
    // p is a reference into the style state, so the trim made by joinStep is kept. When p is the
    // first segment it stays there, and only its join goes out now.
    if (st.haveLast) emit(core, p);
    for (int32_t i = 0; i < n; ++i) emit(core, joins[i]);
    st.last = s;
    st.haveLast = true;
}

void styleBeginContour(PfrCore* core, uint32_t point, int32_t outer) {
    if (passThrough(core)) return core->nextStage->beginContour(core, point, outer);
    PfrStyleState& st = core->style;
    st.first[0] = st.current[0] = PfrPointX(point);
    st.first[1] = st.current[1] = PfrPointY(point);
    st.haveFirst = st.haveLast = false;
    st.movePending = true;
    st.outer = outer;
}

void styleLine(PfrCore* core, uint32_t point) {
    if (passThrough(core)) return core->nextStage->line(core, point);
    PfrStyleState& st = core->style;
    const int32_t q[2] = {PfrPointX(point), PfrPointY(point)};
    int32_t d[2] = {q[0] - st.current[0], q[1] - st.current[1]};
    // A line without length has no direction to offset along and would spoil the joins on both
    // sides, so it is skipped.
    if (d[0] == 0 && d[1] == 0) return;
    int32_t off[2], half[2], norm[2];
    offsetOf(core, d, off, half, norm);
    Seg s{};
    // With half thickness 8 and shift (8, 8), a bottom edge from (0, 0) to (100, 0) becomes (8, 0)
    // to (108, 0): offset down and shifted back up, it stays at y = 0.
    setPoint(s.start, st.current, st.shift, off);
    setPoint(s.end, q, st.shift, off);
    for (int i = 0; i < 2; ++i) {
        s.dirStart[i] = s.dirEnd[i] = d[i];
        s.offStart[i] = s.offEnd[i] = off[i];
        s.normStart[i] = s.normEnd[i] = norm[i];
    }
    st.current[0] = q[0];
    st.current[1] = q[1];
    addSegment(core, s);
}

void styleCurve(PfrCore* core, uint32_t p1, uint32_t p2, uint32_t p3, int32_t depth) {
    if (passThrough(core)) return core->nextStage->curve(core, p1, p2, p3, depth);
    PfrStyleState& st = core->style;
    const int32_t c1[2] = {PfrPointX(p1), PfrPointY(p1)};
    const int32_t c2[2] = {PfrPointX(p2), PfrPointY(p2)};
    const int32_t q[2] = {PfrPointX(p3), PfrPointY(p3)};
    // Points into the style state, so st.current may be updated only after the segment has been
    // built.
    const int32_t* c = st.current;
    auto diff = [](int32_t out[2], const int32_t a[2], const int32_t b[2]) {
        out[0] = a[0] - b[0];
        out[1] = a[1] - b[1];
        return out[0] != 0 || out[1] != 0;
    };
    int32_t d0[2], d1[2];
    // A control point may coincide with its end point, so each tangent comes from the nearest
    // point that differs. A curve with all its points in one place is dropped.
    if (!diff(d0, c1, c) && !diff(d0, c2, c) && !diff(d0, q, c)) return;
    if (!diff(d1, q, c2) && !diff(d1, q, c1)) diff(d1, q, c);
    int32_t o0[2], g0[2], n0[2], o1[2], g1[2], n1[2];
    offsetOf(core, d0, o0, g0, n0);
    offsetOf(core, d1, o1, g1, n1);
    int64_t k = cross(d0, d1);
    if (st.mirrored) k = -k;
    // The handles grow on the outer side of a bend and shrink on the inner. For a quarter turn
    // from (0, 0) through (55, 0) and (100, 45) to (100, 100) with half thickness 8 and no shift,
    // the control points become (59, -8) and (108, 41), so both handles go from 55 to 59. In the
    // inward pass the half tangents carry the opposite sign.
    for (int i = 0; i < 2; ++i) (k < 0 ? g0 : g1)[i] = -(k < 0 ? g0 : g1)[i];
    Seg s{};
    s.type = 1;
    for (int i = 0; i < 2; ++i) {
        s.start[i] = c[i] + st.shift[i] + o0[i];
        s.c1[i] = c1[i] + st.shift[i] + o0[i] + g0[i];
        s.c2[i] = c2[i] + st.shift[i] + o1[i] + g1[i];
        s.end[i] = q[i] + st.shift[i] + o1[i];
        s.dirStart[i] = d0[i];
        s.dirEnd[i] = d1[i];
        s.offStart[i] = o0[i];
        s.offEnd[i] = o1[i];
        s.normStart[i] = n0[i];
        s.normEnd[i] = n1[i];
    }
    st.current[0] = q[0];
    st.current[1] = q[1];
    addSegment(core, s);
}

void styleEndContour(PfrCore* core) {
    if (passThrough(core)) return core->nextStage->endContour(core);
    PfrStyleState& st = core->style;
    // An open contour is closed with a line first, so that the last segment ends where the first
    // one starts and the two can be joined.
    if (st.current[0] != st.first[0] || st.current[1] != st.first[1])
        styleLine(core, PfrPackPoint(st.first[0], st.first[1]));
    if (st.haveFirst) {
        if (st.haveLast) {
            Seg joins[kMaxJoins];
            const int32_t n = joinStep(core, st.last, st.firstSeg, joins);
            emit(core, st.last);
            for (int32_t i = 0; i < n; ++i) emit(core, joins[i]);
        }
        // The first segment comes out last, with both its ends settled. A contour without segments
        // sends neither a begin nor an end.
        emit(core, st.firstSeg);
        core->nextStage->endContour(core);
    }
    st.haveFirst = st.haveLast = false;
}

// Stem and edge reports, widened by the style.
void styleHint(PfrCore* core, const PfrHintRecord* r) {
    void (*next)(PfrCore*, const PfrHintRecord*) = core->nextStage->hint;
    if (next == nullptr) return;
    const PfrStyleState& st = core->style;
    const bool xAxis = r->type == 1 || r->type == 3 || r->type == 5 || r->type == 6;
    // Twice the shift is the full thickness, by which the far edge moves while the near edge keeps
    // its place.
    const int32_t s2 = 2 * (xAxis ? st.shift[0] : st.shift[1]);
    PfrHintRecord h = *r;
    auto add = [](int16_t v, int32_t d) { return static_cast<int16_t>(clamp16(int64_t{v} + d)); };
    if (st.bold) {
        if (r->type >= 1 && r->type <= 4) {
            // In bold a stem of 100..180 with shift 8 becomes 100..196. A pair of equal values
            // above zero on types 2 and 4 moves as a whole: 700, 700 becomes 716, 716.
            const bool zeroAbove =
                (r->type == 2 || r->type == 4) && r->value[0] == r->value[1] && r->value[0] > 0;
            if (zeroAbove) h.value[0] = add(h.value[0], s2);
            h.value[1] = add(h.value[1], s2);
        } else if (r->type == 6 || r->type == 8) {
            h.value[0] = add(h.value[0], s2);
        }
        next(core, &h);
        return;
    }
    // The records arrive in both passes but may be reported only once.
    if (!st.outwardPass) return;
    if (r->type >= 1 && r->type <= 4) {
        // Each outline edge becomes a band of its own: 100..180 with shift 8 is reported as
        // 100..116 and 180..196. Equal values give a single band.
        h.value[1] = add(r->value[0], s2);
        next(core, &h);
        if (r->value[1] != r->value[0]) {
            h.value[0] = r->value[1];
            h.value[1] = add(r->value[1], s2);
            next(core, &h);
        }
        return;
    }
    next(core, &h);
    h.value[0] = add(h.value[0], s2);
    next(core, &h);
}

// Device half thicknesses, shift and join threshold from the per-oru
// scale.
int32_t styleSetTransform(PfrCore* core, const int32_t scale[4], int32_t bold) {
    PfrStyleState& st = core->style;
    const FontCoreTransform& t = core->transform;
    const PfrTransformState& xf = core->xf;
    for (int i = 0; i < 4; ++i) st.scale[i] = scale[i];
    const int64_t a = scale[0], b = scale[1], c = scale[2], d = scale[3];
    const int64_t dotAC = (a * c + b * d) >> 16;
    const int64_t la = (a * a + b * b) >> 16, lc = (c * c + d * d) >> 16;
    // The axes count as similar when they are nearly perpendicular and of nearly equal length;
    // joins and offsets then work in device units.
    st.similar = std::abs(dotAC) < 4 && std::abs(la - lc) < 4;
    const int64_t det = (a * d - b * c) >> 16;
    st.mirrored = a * d - b * c < 0;
    st.invertible = st.similar || std::abs(det) > 4;
    st.bold = bold != 0;
    st.lineJoin = st.bold ? 0 : t.lineJoin;
    const double miter = st.bold ? 4.0 : t.miterLimit / 65536.0;
    const double pixel = double(xf.pixel);
    // Device lengths of the oru axes, in subpixels per oru.
    const double lx = std::sqrt(double(a * a + b * b)) / 65536.0 * pixel;
    const double ly = st.similar ? lx : std::sqrt(double(c * c + d * d)) / 65536.0 * pixel;
    int32_t thickness = t.thickness;
    if (!st.similar && thickness >= 0 && !(st.bold && thickness == 0) && lx > 0 && ly > 0) {
        // Raises a thin stroke to the outline units that make one pixel along the longer axis:
        // with pixel 64 and axis lengths 0.5 and 0.25, that is min(128, 256) = 128.
        const int32_t need = static_cast<int32_t>(std::lround(std::min(pixel / lx, pixel / ly)));
        thickness = std::max(thickness, need);
    }
    auto halfOf = [&](double l) {
        double dev = thickness * l;
        // Anything thinner than a pixel is drawn one pixel thick, except bold with thickness 0.
        // The thickness is then rounded to whole pixels: 200 subpixels with pixel 64 and P 6 give
        // 3 pixels, or 192, and a half of 96.
        if (dev >= 0 && dev < pixel && !(st.bold && thickness == 0)) dev = pixel;
        const int32_t tp = static_cast<int32_t>(std::lround(dev / pixel)) << xf.P;
        return (tp + 1) >> 1;
    };
    const int32_t hx = halfOf(lx), hy = halfOf(ly);
    st.ho = (thickness + 1) >> 1;
    st.hdev = hx;
    st.h = st.similar ? hx : st.ho;
    auto place = [&](uint8_t map) {
        switch (map) {
            case 0:
                return hx;
            case 1:
                return -hx;
            case 2:
                return hy;
            case 3:
                return -hy;
            default:
                return 0;
        }
    };
    // The map codes choose which half thickness applies to each device axis and with which sign;
    // other codes give no shift.
    st.shift[0] = place(xf.mapX);
    st.shift[1] = place(xf.mapY);
    const double h = st.h;
    // The threshold that joinStep compares with the squared offset sum. For h = 8 and a miter
    // limit of 4 it is 256 / 16 = 16, and for round joins 128, the value at a right angle.
    if (st.lineJoin == 0)
        st.join = 4 * h * h / std::max(1.0, miter * miter);
    else if (st.lineJoin == 1)
        st.join = 2 * h * h;
    else
        st.join = -1;
    st.sign = 1;
    st.outwardPass = true;
    core->strokeSecondPass = false;
    return core->nextStage->setTransform(core, scale, bold);
}

// Bold needs only one pass, so the begin and end calls go straight to the next stage.
int32_t boldBeginChar(PfrCore* core, uint32_t e, uint32_t lo, uint32_t hi) {
    return core->nextStage->beginChar(core, e, lo, hi);
}
int32_t boldBeginElement(PfrCore* core, uint32_t e, uint32_t lo, uint32_t hi) {
    return core->nextStage->beginElement(core, e, lo, hi);
}
int32_t boldEndElement(PfrCore* core) {
    return core->nextStage->endElement(core);
}
int32_t boldEndChar(PfrCore* core) {
    return core->nextStage->endChar(core);
}

// The three fields describe the same pass and have to change together.
void outward(PfrCore* core) {
    core->style.sign = 1;
    core->style.outwardPass = true;
    core->strokeSecondPass = false;
}

// Clears what an unfinished earlier character may have left. compound starts out false and is set
// by the first element.
int32_t strokeBeginChar(PfrCore* core, uint32_t e, uint32_t lo, uint32_t hi) {
    outward(core);
    core->style.haveFirst = false;
    core->style.movePending = false;
    core->style.compound = false;
    return core->nextStage->beginChar(core, e, lo, hi);
}
int32_t strokeBeginElement(PfrCore* core, uint32_t e, uint32_t lo, uint32_t hi) {
    outward(core);
    core->style.compound = true;  // the passes run per element
    return core->nextStage->beginElement(core, e, lo, hi);
}

// After the outward pass the same again inward; after the inward pass the
// next stage decides.
int32_t strokeEnd(PfrCore* core, int32_t (*next)(PfrCore*)) {
    // The first end call keeps the end from the next stage, so both passes fall between one begin
    // and one end there. The begin functions reset to outward, so the repeat must not go through
    // them again, or the inward pass would never be reached.
    PfrStyleState& st = core->style;
    if (st.outwardPass) {
        st.outwardPass = false;
        st.sign = -1;
        core->strokeSecondPass = true;
        return 0;
    }
    outward(core);
    return next(core);
}
int32_t strokeEndElement(PfrCore* core) {
    return strokeEnd(core, core->nextStage->endElement);
}
int32_t strokeEndChar(PfrCore* core) {
    // With elements the passes have already run for each of them, so the end of the character is
    // simply passed on.
    if (core->style.compound) return core->nextStage->endChar(core);
    return strokeEnd(core, core->nextStage->endChar);
}

}  // namespace

extern "C" {

// The entries are positional. The two begin functions share a signature, as do endElement and
// endChar, so swapping them would still compile.
const PfrStage kPfrBoldStage = {styleSetTransform, boldBeginChar, boldBeginElement, styleHint,
                                styleBeginContour, styleCurve,    styleLine,        styleEndContour,
                                boldEndElement,    boldEndChar};
const PfrStage kPfrStrokeStage = {
    styleSetTransform, strokeBeginChar, strokeBeginElement, styleHint,        styleBeginContour,
    styleCurve,        styleLine,       styleEndContour,    strokeEndElement, strokeEndChar};

}  // extern "C"

}  // namespace dsq
