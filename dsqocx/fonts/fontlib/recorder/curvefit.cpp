// Curve fitting: the points between two breaks of a contour (a run) are
// written into the contour as lines and as few cubic curves as the font's
// accuracy allows, each curve with the subdivision depth the rasterizer will
// use. Entries of the contour are put in front of the earlier ones.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "fonts/fontlib/recorder/recorder.h"

namespace dsq {

namespace {

constexpr uint16_t kControl = 1;
// The control flag of a contour entry; the four bits below it carry the subdivision depth.
constexpr uint16_t kCurveControl = 16;
constexpr int32_t kMaxLevels = 16;

struct V {
    int64_t x = 0, y = 0;
};

V sub(V a, V b) {
    return {a.x - b.x, a.y - b.y};
}
int64_t cross(V a, V b) {
    return a.x * b.y - a.y * b.x;
}
V pointOf(const IntakePoint& p) {
    return {p.x, p.y};
}
// Valid for a run's inner points once CurveFitCubic has filled the samples; it leaves those of the
// two end points alone.
V sampleOf(const IntakePoint& p) {
    return {p.sampleX, p.sampleY};
}

// Class 1 is a ratio of at least 16, class 2 of at least 8, class 3 the rest, which classify has
// already held to 4. For 50 and 5, 50 >> 4 = 3 is too small and 50 >> 3 = 6 is enough, so 2.
int32_t directionClass(int32_t p, int32_t q) {
    if ((p >> 4) >= q) return 1;
    if ((p >> 3) >= q) return 2;
    return 3;
}

// An exact axis direction gets the bare flag, one near an axis also its class times `factor`, and
// other directions 0. For (100, 5) with horizontal 0x2000 and factor 4 the result is 0x2004. The
// sign is recorded for horizontal directions alone.
uint16_t classify(int32_t dx, int32_t dy, uint16_t vertical, uint16_t horizontal, uint16_t negative,
                  int32_t factor) {
    if (dx == 0) return vertical;
    if (dy == 0) return static_cast<uint16_t>(horizontal | (dx < 0 ? negative : 0));
    const int32_t ax = std::abs(dx), ay = std::abs(dy);
    if ((ay >> 2) >= ax) return static_cast<uint16_t>(vertical + factor * directionClass(ay, ax));
    if ((ax >> 2) >= ay)
        return static_cast<uint16_t>(horizontal + factor * directionClass(ax, ay) +
                                     (dx < 0 ? negative : 0));
    return 0;
}

bool addEntry(RecorderContext* rc, int64_t x, int64_t y, uint16_t flags) {
    auto* e = static_cast<ContourPoint*>(RecHighAllocBytes(rc, sizeof(ContourPoint)));
    if (!e) return false;
    e->x = static_cast<int16_t>(x);
    e->y = static_cast<int16_t>(y);
    e->flags = flags;
    if (rc->contour) {
        // The new entry becomes the first of the array, so the entries must be adjacent in memory,
        // and nothing else may be taken from the high end while a contour grows. The array thus
        // runs against the drawing order.
        rc->contour->points = e;
        ++rc->contour->pointCount;
    }
    return true;
}

// A piece of a curve relative to its start: two control vectors and the end.
struct Piece {
    V p, q, e;
};

// The largest control cross product with the end vector, and the chord.
void flatness(const Piece& c, int64_t* d, int64_t* l) {
    *d = std::max(std::llabs(cross(c.p, c.e)), std::llabs(cross(c.q, c.e)));
    *l = IntSqrt(static_cast<uint64_t>(c.e.x * c.e.x + c.e.y * c.e.y));
}

// Halves at t = 1/2 in coordinates eight times larger, then brings the ends
// back within 16 bits.
void halve(const Piece& c, Piece* first, Piece* second, int32_t* k) {
    // Three rounds of halving divide by 8 at most, so the factor 8 makes each division exact: the
    // middle becomes 3p + 3q + e, which stands for (3p + 3q + e) / 8.
    const V p{c.p.x * 8, c.p.y * 8}, q{c.q.x * 8, c.q.y * 8}, e{c.e.x * 8, c.e.y * 8};
    const V a{p.x / 2, p.y / 2};
    const V b{(p.x + q.x) / 2, (p.y + q.y) / 2};
    const V cc{(q.x + e.x) / 2, (q.y + e.y) / 2};
    const V d{(a.x + b.x) / 2, (a.y + b.y) / 2};
    const V f{(b.x + cc.x) / 2, (b.y + cc.y) / 2};
    const V m{(d.x + f.x) / 2, (d.y + f.y) / 2};
    *first = {a, d, m};
    *second = {sub(f, m), sub(cc, m), sub(e, m)};
    *k += 3;
    auto big = [](const Piece& h) {
        return std::llabs(h.e.x) > 0x7FFF || std::llabs(h.e.y) > 0x7FFF;
    };
    while (big(*first) || big(*second)) {
        for (Piece* h : {first, second}) {
            h->p = {h->p.x >> 1, h->p.y >> 1};
            h->q = {h->q.x >> 1, h->q.y >> 1};
            h->e = {h->e.x >> 1, h->e.y >> 1};
        }
        --*k;
    }
}

// k counts the binary places by which a piece is enlarged, and may fall below zero. A cross
// product carries the scale twice and a length once, so d <= l << k says that the control points
// are at most one unit from the chord. Beyond half a unit the callers add one more level.
int64_t shiftUp(int64_t v, int32_t k) {
    return k >= 0 ? v << k : v >> -k;
}

// Walks always into one half (0 first, 1 second) until the piece is flat.
int32_t walkOneSide(Piece c, int32_t k, int32_t side) {
    int32_t levels = 0;
    for (; levels < kMaxLevels; ++levels) {
        int64_t d, l;
        flatness(c, &d, &l);
        const int64_t span = std::llabs(c.e.x) + std::llabs(c.e.y);
        if (d <= shiftUp(span, k) && d <= shiftUp(l, k))
            return levels + (shiftUp(l, k) < 2 * d ? 1 : 0);
        Piece a, b;
        halve(c, &a, &b, &k);
        c = side ? b : a;
    }
    return levels;
}

}  // namespace

// Works digit by digit in base 4 and rounds down; for zero, `bit` sinks to 0 and so does the
// result. For 10, bit 4 leaves 6 with root 4, then bit 1 leaves 1 with root 2 + 1 = 3.
uint32_t IntSqrt(uint64_t value) {
    uint64_t root = 0;
    uint64_t bit = uint64_t{1} << 62;
    while (bit > value) bit >>= 2;
    while (bit) {
        if (value >= root + bit) {
            value -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return static_cast<uint32_t>(root);
}

// The arriving direction uses 0x8000, 0x2000, 0x800 and the bits of 12, the leaving one 0x4000,
// 0x1000, 0x400 and the bits of 3, so OR can join them. kCurveControl stays clear, which keeps
// these entries apart from control points. In (0, 5) and out (100, 5) give 0x8000 | 0x1001 =
// 0x9001.
uint16_t CurveDirectionClasses(int32_t inDx, int32_t inDy, int32_t outDx, int32_t outDy) {
    return static_cast<uint16_t>(classify(inDx, inDy, 0x8000, 0x2000, 0x800, 4) |
                                 classify(outDx, outDy, 0x4000, 0x1000, 0x400, 1));
}

// The distance of the control points from the chord decides the depth: a flat piece is settled at
// once, others are halved along the worse half until flat. The arguments are relative to the
// curve's start.
int32_t CurveDepth(int32_t px, int32_t py, int32_t qx, int32_t qy, int32_t ex, int32_t ey) {
    Piece c{{px, py}, {qx, qy}, {ex, ey}};
    // Mirroring in either axis, and the swap of x and y below, leave the shape and so the depth
    // unchanged; afterwards the end vector has no negative part.
    if (c.e.x < 0) c.p.x = -c.p.x, c.q.x = -c.q.x, c.e.x = -c.e.x;
    if (c.e.y < 0) c.p.y = -c.p.y, c.q.y = -c.q.y, c.e.y = -c.e.y;
    int64_t d1 = cross(c.p, c.e), d2 = cross(c.q, c.e);
    if (d1 + d2 < 0) {
        d1 = -d1, d2 = -d2;
        std::swap(c.p.x, c.p.y);
        std::swap(c.q.x, c.q.y);
        std::swap(c.e.x, c.e.y);
    }
    const int64_t d = std::max(d1, d2);
    const int64_t l = IntSqrt(static_cast<uint64_t>(c.e.x * c.e.x + c.e.y * c.e.y));
    // Control points up to half a unit from the chord give 0, up to one unit 1. For p (10, 1), q
    // (20, 1) and e (30, 0), d = 30 and l = 30, so 1.
    if (c.e.x + c.e.y >= d && l >= d) return 2 * d <= l ? 0 : 1;

    int32_t k = 0;
    if (c.e.x != 0 || c.e.y != 0) {
        // Short pieces are enlarged for precision, since the shifts in halve drop low bits: an end
        // of (30, 0) doubles to 480 with k = 4.
        while (c.e.x < 256 && c.e.y < 256) {
            c.p = {c.p.x * 2, c.p.y * 2};
            c.q = {c.q.x * 2, c.q.y * 2};
            c.e = {c.e.x * 2, c.e.y * 2};
            ++k;
        }
    }
    const Piece whole = c;
    const int32_t k0 = k;
    int32_t levels = 0, bonus = 0, side = -1;
    bool sameSide = true;
    while (levels < kMaxLevels) {
        ++levels;
        Piece a, b;
        halve(c, &a, &b, &k);
        int64_t da, la, db, lb;
        flatness(a, &da, &la);
        flatness(b, &db, &lb);
        // The half whose 2D / L is larger (the second on ties).
        const bool second = db * std::max<int64_t>(la, 1) >= da * std::max<int64_t>(lb, 1);
        const int32_t taken = second ? 1 : 0;
        if (side >= 0 && taken != side) sameSide = false;
        side = taken;
        c = second ? b : a;
        const int64_t dd = second ? db : da, ll = second ? lb : la;
        if (dd <= shiftUp(ll, k)) {
            bonus = shiftUp(ll, k) < 2 * dd ? 1 : 0;
            break;
        }
    }
    int32_t depth = levels + bonus;
    // A descent that kept to one end has not seen the other, so that end is walked as well and the
    // deeper answer counts.
    if (levels >= 2 && sameSide && side >= 0)
        depth = std::max(depth, walkOneSide(whole, k0, 1 - side));
    return depth;
}

int32_t CurveAddLine(RecorderContext* rc, int32_t x, int32_t y, uint16_t flags) {
    return addEntry(rc, x, y, flags) ? 0 : 1;
}

int32_t CurveAddCubic(RecorderContext* rc, int32_t ax, int32_t ay, int32_t p1x, int32_t p1y,
                      int32_t p2x, int32_t p2y, int32_t bx, int32_t by, uint16_t flags) {
    const uint32_t need[] = {17};
    if (!RecRoomCheck(rc, need, 1)) return 1;
    const int32_t depth =
        (rc->memoryMode & kRecMeasuring)
            ? 0
            : CurveDepth(p1x - ax, p1y - ay, p2x - ax, p2y - ay, bx - ax, by - ay);
    // A depth of 16 would carry out of the four low bits: 16 + 16 = 32 lacks the control flag, and
    // the control point would pass for an end point.
    const uint16_t control = static_cast<uint16_t>(kCurveControl + std::min(depth, 15));
    if (!addEntry(rc, p1x, p1y, control) || !addEntry(rc, p2x, p2y, control) ||
        !addEntry(rc, bx, by, flags))
        return 1;
    return 0;
}

int32_t CurveAddQuadratic(RecorderContext* rc, int32_t ax, int32_t ay, int32_t qx, int32_t qy,
                          int32_t bx, int32_t by, uint16_t flags) {
    // The cubic with control points (a + 2q) / 3 and (b + 2q) / 3 is the same curve as the
    // quadratic. Worked in 16.16 and rounded, a = 0 and q = 10 give 7.
    auto third = [](int64_t a, int64_t q) {
        return static_cast<int32_t>((((a << 16) + (q << 17)) / 3 + 0x8000) >> 16);
    };
    return CurveAddCubic(rc, ax, ay, third(ax, qx), third(ay, qy), third(bx, qx), third(by, qy), bx,
                         by, flags);
}

// Least squares fit of one cubic whose handles lie along the end tangents, (ix, iy) being where
// those meet. Returns 0 when written, 1 without room, 2 when no fit is close enough; after a 2 the
// parameters left in q[i].t guide the caller's split.
int32_t CurveFitCubic(RecorderContext* rc, IntakePoint* q, int32_t n, int32_t ix, int32_t iy,
                      uint16_t flags) {
    const V q0 = pointOf(q[0]), qn = pointOf(q[n - 1]), chord = sub(qn, q0);
    // Samples: on-curve points are their own; control points stand for
    // their quadratic's middle or their cubic's thirds.
    for (int32_t i = 1; i < n - 1; ++i) {
        IntakePoint& p = q[i];
        if (!(p.flags & kControl)) {
            p.sampleX = p.x, p.sampleY = p.y;
            continue;
        }
        const bool pairNext = i + 1 < n - 1 && (q[i + 1].flags & kControl);
        const bool pairPrev = (q[i - 1].flags & kControl);
        if (!pairNext && !pairPrev) {
            const V a = pointOf(q[i - 1]), b = pointOf(q[i + 1]);
            p.sampleX = static_cast<int16_t>((a.x + 2 * p.x + b.x + 2) >> 2);
            p.sampleY = static_cast<int16_t>((a.y + 2 * p.y + b.y + 2) >> 2);
        } else if (pairNext) {
            const V a = pointOf(q[i - 1]), c1 = pointOf(p), c2 = pointOf(q[i + 1]),
                    b = pointOf(q[i + 2]);
            // The weights are the cubic Bernstein values at t = 1/3 in 16.16 (12/27, 6/27, 1/27,
            // 8/27) and add up to 65536; `second` mirrors them for t = 2/3.
            auto first = [](int64_t qq, int64_t r, int64_t bb, int64_t aa) {
                return static_cast<int16_t>(
                    (qq * 0x71c7 + r * 0x38e4 + bb * 0x97b + aa * 0x4bda + 0x8000) >> 16);
            };
            auto second = [](int64_t qq, int64_t r, int64_t bb, int64_t aa) {
                return static_cast<int16_t>(
                    (bb * 0x4bda + qq * 0x38e4 + aa * 0x97b + r * 0x71c7 + 0x8000) >> 16);
            };
            p.sampleX = first(c1.x, c2.x, b.x, a.x);
            p.sampleY = first(c1.y, c2.y, b.y, a.y);
            q[i + 1].sampleX = second(c1.x, c2.x, b.x, a.x);
            q[i + 1].sampleY = second(c1.y, c2.y, b.y, a.y);
            ++i;
        }
    }
    // Unit tangents (2.14) and their largest magnitudes.
    auto unit = [](V v, V* u, int64_t* length) {
        if (v.x == 0) {
            *u = {0, v.y < 0 ? -0x4000 : 0x4000};
            *length = std::llabs(v.y);
        } else if (v.y == 0) {
            *u = {v.x < 0 ? -0x4000 : 0x4000, 0};
            *length = std::llabs(v.x);
        } else {
            const int64_t l = IntSqrt(static_cast<uint64_t>(v.x * v.x + v.y * v.y));
            *u = {((v.x << 16) / l + 2) >> 2, ((v.y << 16) / l + 2) >> 2};
            *length = l;
        }
    };
    const V x{ix, iy};
    V s, u;
    int64_t ls, lu;
    // s leaves the start towards the intersection and u arrives at the end from it, so p2 is found
    // by going back along u.
    unit(sub(x, q0), &s, &ls);
    unit(sub(qn, x), &u, &lu);
    // Handle lengths are held in quarter units: 400 times 0x4000, shifted down by 16, is 100. The
    // limit of four times the distance puts a control point exactly on the intersection.
    const int64_t a1max = 4 * ls, a2max = 4 * lu;
    const int64_t cosine = (u.y * s.y + u.x * s.x + 0x800) >> 12;
    // Initial parameters: the mean progress in x and y.
    for (int32_t i = 1; i < n - 1; ++i) {
        const V p = sampleOf(q[i]);
        int64_t t;
        // Parameters are 2.14. Halfway in both axes is 32768 twice, and (65536 + 4) >> 3 = 0x2000.
        // An axis without extent is left out; without either, each point starts at the middle.
        if (chord.x != 0 && chord.y != 0)
            t = ((p.y - q0.y) * 65536 / chord.y + (p.x - q0.x) * 65536 / chord.x + 4) >> 3;
        else if (chord.y != 0)
            t = ((p.y - q0.y) * 65536 / chord.y + 2) >> 2;
        else if (chord.x != 0)
            t = ((p.x - q0.x) * 65536 / chord.x + 2) >> 2;
        else
            t = 0x2000;
        q[i].t = static_cast<int16_t>(std::clamp<int64_t>(t, -0x8000, 0x7FFF));
    }
    int32_t k = 0;
    // 2^k is above the number of samples, so scaling each term by it keeps the sums from growing
    // with n. Five points give k = 3 and h = 4.
    for (int32_t v = n - 1; v; v >>= 1) ++k;
    const int64_t h = (int64_t{1} << k) >> 1;
    // Brought to the scale of the errors below, where one unit is 0x4000.
    const int64_t tolerance = (int64_t{rc->resolutionAccuracy} + 2) >> 2;
    int64_t worst = 0;
    V p1, p2;
    for (int32_t round = 0; round < 4; ++round) {
        int64_t c11 = 0, c12 = 0, c22 = 0, x1 = 0, x2 = 0;
        for (int32_t i = 1; i < n - 1; ++i) {
            const int64_t t = q[i].t;
            const int64_t t2 = (t * t + 0x1fa0) >> 14, t3 = (t2 * t + 0x1fa0) >> 14;
            // b1 is t(1 - t)^2, b2 is t^2(1 - t) and w is 3t^2 - 2t^3, the progress along the
            // chord of a curve with both handles zero; d is the gap that the handles have to
            // close.
            const int64_t b1 = t3 - 2 * t2 + t, b2 = t2 - t3, w = b2 - b1 + t;
            const V p = sampleOf(q[i]);
            const V d{q0.x + ((chord.x * w + 0x1fa0) >> 14) - p.x,
                      q0.y + ((chord.y * w + 0x1fa0) >> 14) - p.y};
            c11 += (b1 * b1 + h) >> k;
            c12 += (b2 * b1 + h) >> k;
            c22 += (b2 * b2 + h) >> k;
            x1 += ((((s.x * d.x + s.y * d.y) + 0x1fa0) >> 14) * b1 + h) >> k;
            x2 += ((((u.x * d.x + u.y * d.y) + 0x1fa0) >> 14) * b2 + h) >> k;
        }
        double a1 = 0, a2 = 0;
        // 65536 / 3: the 3 of the Bernstein weights is divided out and the result lands in quarter
        // units.
        const double third = 21845.3;
        if (cosine == 0) {
            a1 = c11 ? static_cast<double>(x1) * -third / static_cast<double>(c11) : 0;
            a2 = c22 ? static_cast<double>(x2) * third / static_cast<double>(c22) : 0;
        } else {
            const double c12c = static_cast<double>(((c12 + 0x8000) >> 16) * cosine);
            const double det =
                (static_cast<double>(c11) * static_cast<double>(c22) - c12c * c12c) / third;
            if (det != 0) {
                a1 = (c12c * static_cast<double>(x2) -
                      static_cast<double>(c22) * static_cast<double>(x1)) /
                     det;
                a2 = (static_cast<double>(c11) * static_cast<double>(x2) -
                      c12c * static_cast<double>(x1)) /
                     det;
            }
        }
        // Handles may not point backwards or pass the intersection of the tangents.
        const int64_t m1 = std::clamp<int64_t>(static_cast<int64_t>(a1), 0, a1max);
        const int64_t m2 = std::clamp<int64_t>(static_cast<int64_t>(a2), 0, a2max);
        p1 = {q0.x + ((s.x * m1 + 0x8000) >> 16), q0.y + ((s.y * m1 + 0x8000) >> 16)};
        p2 = {qn.x - ((u.x * m2 + 0x8000) >> 16), qn.y - ((u.y * m2 + 0x8000) >> 16)};
        worst = 0;
        for (int32_t i = 1; i < n - 1; ++i) {
            const int64_t t = q[i].t;
            const int64_t t2 = (t * t + 0x1fa0) >> 14, t3 = (t2 * t + 0x1fa0) >> 14;
            const int64_t bb1 = 3 * (t - t2) - 3 * (t2 - t3), bb2 = 3 * (t2 - t3), bb3 = t3;
            // Taken as the remainder, so the four weights add up to exactly 0x4000 in spite of
            // rounding.
            const int64_t bb0 = 0x4000 - bb1 - bb2 - bb3;
            const V p = sampleOf(q[i]);
            const int64_t ex = p.x * 0x4000 - (bb2 * p2.x + bb1 * p1.x + bb0 * q0.x + bb3 * qn.x);
            const int64_t ey = p.y * 0x4000 - (bb2 * p2.y + bb1 * p1.y + bb0 * q0.y + bb3 * qn.y);
            worst = std::max(worst, std::max<int64_t>(std::llabs(ex), std::llabs(ey)));
            const int64_t a = 2 * t - 3 * t2;
            // dv is a third of the curve's derivative, which the 3 in g allows for: dividing by 3
            // * dv^2 gives the same step as projecting the error on the full derivative.
            const V dv{((0x4000 - a - 2 * t) * p1.x + (2 * t - t2 - 0x4000) * q0.x + t2 * qn.x +
                        a * p2.x + 0x1fa0) >>
                           14,
                       ((0x4000 - a - 2 * t) * p1.y + (2 * t - t2 - 0x4000) * q0.y + t2 * qn.y +
                        a * p2.y + 0x1fa0) >>
                           14};
            const int64_t g = 3 * (dv.x * dv.x + dv.y * dv.y);
            // Where the curve stands still there is no step to take, and dividing by g would fail.
            if (g < 1) return 2;
            const int64_t nt = t + (dv.y * ey + dv.x * ex) / g;
            q[i].t = static_cast<int16_t>(std::clamp<int64_t>(nt, -0x8000, 0x7FFF));
        }
        if (worst <= tolerance) break;
    }
    if (worst > tolerance) return 2;
    return CurveAddCubic(rc, static_cast<int32_t>(q0.x), static_cast<int32_t>(q0.y),
                         static_cast<int32_t>(p1.x), static_cast<int32_t>(p1.y),
                         static_cast<int32_t>(p2.x), static_cast<int32_t>(p2.y),
                         static_cast<int32_t>(qn.x), static_cast<int32_t>(qn.y), flags);
}

// Takes the whole rest of the run as one piece first and shortens it until it can be written, then
// goes on from its end. Tangents at a split come from the neighbouring points, and `flags` goes to
// the entry for the run's last point.
int32_t CurveFitRun(RecorderContext* rc, IntakePoint* q, int32_t count, int32_t t0x, int32_t t0y,
                    int32_t t1x, int32_t t1y, uint16_t flags) {
    int32_t a = 0;
    V start{t0x, t0y};
    while (count - a >= 2) {
        int32_t e = count - 1;
        V end{t1x, t1y};
        uint16_t f = flags;
        V leaving = start;
        for (;;) {
            const int32_t n = e - a + 1;
            const V q0 = pointOf(q[a]), qn = pointOf(q[e]), c = sub(qn, q0);
            // A simple arc has its end tangents on opposite sides of the chord; with both on one
            // side the piece becomes a line.
            if (n == 2 || (cross(c, start) < 0) == (cross(c, end) < 0)) {
                if (CurveAddLine(rc, static_cast<int32_t>(qn.x), static_cast<int32_t>(qn.y), f))
                    return 1;
                break;
            }
            if (n == 3) {
                const IntakePoint& m = q[a + 1];
                if (!(m.flags & kControl)) {
                    if (CurveAddLine(rc, m.x, m.y, 0) ||
                        CurveAddLine(rc, static_cast<int32_t>(qn.x), static_cast<int32_t>(qn.y), f))
                        return 1;
                } else if (CurveAddQuadratic(rc, q[a].x, q[a].y, m.x, m.y, q[e].x, q[e].y, f)) {
                    return 1;
                }
                break;
            }
            if (n == 4 && (q[a + 1].flags & kControl) && (q[a + 2].flags & kControl)) {
                if (CurveAddCubic(rc, q[a].x, q[a].y, q[a + 1].x, q[a + 1].y, q[a + 2].x,
                                  q[a + 2].y, q[e].x, q[e].y, f))
                    return 1;
                break;
            }
            // The intersection of the tangents. A tangent parallel to an axis fixes one coordinate
            // exactly, and parallel tangents give the start point, which the test below turns into
            // a line.
            const int64_t den = end.y * start.x - end.x * start.y;
            int64_t ix, iy;
            if (start.x == 0)
                ix = q0.x;
            else if (end.x == 0)
                ix = qn.x;
            else if (den == 0)
                ix = q0.x;
            else
                ix = static_cast<int64_t>((static_cast<double>(qn.x) * end.y * start.x -
                                           static_cast<double>(q0.x) * end.x * start.y -
                                           static_cast<double>(c.y) * end.x * start.x) /
                                          static_cast<double>(den));
            if (start.y == 0)
                iy = q0.y;
            else if (end.y == 0)
                iy = qn.y;
            else if (den == 0)
                iy = q0.y;
            else
                iy = static_cast<int64_t>((static_cast<double>(q0.y) * end.y * start.x -
                                           static_cast<double>(qn.y) * end.x * start.y +
                                           static_cast<double>(c.x) * end.y * start.y) /
                                          static_cast<double>(den));
            if ((ix == q0.x && iy == q0.y) || (ix == qn.x && iy == qn.y) || ix < -32768 ||
                ix > 32767 || iy < -32768 || iy > 32767) {
                if (CurveAddLine(rc, static_cast<int32_t>(qn.x), static_cast<int32_t>(qn.y), f))
                    return 1;
                break;
            }
            const int32_t r =
                CurveFitCubic(rc, q + a, n, static_cast<int32_t>(ix), static_cast<int32_t>(iy), f);
            if (r == 0) break;
            if (r == 1) return 1;
            // Split at the inner on-curve point whose parameter is nearest the
            // middle.
            int32_t split = -1;
            int32_t best = 0;
            for (int32_t i = a + 1; i < e; ++i) {
                if (q[i].flags & kControl) continue;
                const int32_t dist = std::abs(q[i].t - 0x4000);
                if (split < 0 || dist < best) split = i, best = dist;
            }
            // A control point can't end a piece, so without an inner on-curve point a line is what
            // remains.
            if (split < 0) {
                if (CurveAddLine(rc, static_cast<int32_t>(qn.x), static_cast<int32_t>(qn.y), f))
                    return 1;
                break;
            }
            const V sp = pointOf(q[split]);
            int32_t before = split - 1;
            // Points on the same spot are passed over, because they would give a zero tangent.
            while (before > a && pointOf(q[before]).x == sp.x && pointOf(q[before]).y == sp.y)
                --before;
            int32_t after = split + 1;
            while (after < e && pointOf(q[after]).x == sp.x && pointOf(q[after]).y == sp.y) ++after;
            end = sub(sp, pointOf(q[before]));
            leaving = sub(pointOf(q[after]), sp);
            // A split is no break of the contour, so its entry carries no flags.
            f = 0;
            e = split;
        }
        start = leaving;
        a = e;
    }
    return 0;
}

// Takes the breaks in order: the first opens a run, and each later one writes the run up to its
// point and opens the next. A result of 1 means no room.
int32_t CurveFinishSegment(RecorderContext* rc, BreakRecord* brk) {
    brk->kind |= CurveDirectionClasses(brk->inDx, brk->inDy, brk->outDx, brk->outDy);
    const int32_t index = static_cast<int32_t>(brk->point - rc->pointBuffer);
    if (rc->runStart < 0) {
        rc->runStart = static_cast<int16_t>(index);
        rc->runTangentX = brk->outDx;
        rc->runTangentY = brk->outDy;
        return 0;
    }
    const int32_t first = rc->runStart;
    const int32_t n = index - first + 1;
    int32_t code;
    if (n < 3)
        code = CurveAddLine(rc, brk->point->x, brk->point->y, brk->kind);
    else
        code = CurveFitRun(rc, rc->pointBuffer + first, n, rc->runTangentX, rc->runTangentY,
                           brk->inDx, brk->inDy, brk->kind);
    if (code) return 1;
    // The run's points go; this break starts the next run.
    std::memmove(rc->pointBuffer + first, rc->pointBuffer + index,
                 static_cast<size_t>(rc->pointCount - index) * sizeof(IntakePoint));
    // The break's point now sits at `first`, so runStart stays right. With a run from 3 to 9 among
    // 12 points, 9 to 11 move to 3 to 5 and 6 remain. Pointers into the moved part, brk->point
    // among them, are stale afterwards.
    rc->pointCount = static_cast<int16_t>(rc->pointCount - (index - first));
    rc->runTangentX = brk->outDx;
    rc->runTangentY = brk->outDy;
    return 0;
}

}  // namespace dsq
