// Curve splitting: quadratic and cubic segments are cut at their x and y
// extrema, cubics also at their inflections, so that every piece is
// monotonic and bends one way; each piece goes to the point intake as its
// turn-flagged control points and its end point.
#include <algorithm>
#include <cmath>

#include "fonts/fontlib/recorder/recorder.h"

namespace dsq {

namespace {

// Both turns contain bit 1, the mask by which the curve fitting knows a control point; bits 2 and
// 4 tell the turns apart.
constexpr uint32_t kLeftTurn = 3;
constexpr uint32_t kRightTurn = 5;

// Cut parameters in ascending order. Six places hold the most a cubic asks for: two roots each for
// x, y and the inflections. `tried` records that cutting was called for even where no parameter
// was kept, and makes the callers clamp their pieces.
struct SplitList {
    double t[6];
    int32_t count = 0;
    bool tried = false;

    void add(double v) {
        tried = true;
        // The negated test also turns away NaN; cuts close to an end would leave slivers.
        if (!(v >= 0.001 && v < 0.999) || count == 6) return;
        int32_t i = 0;
        while (i < count && t[i] < v) ++i;
        for (int32_t k = count; k > i; --k) t[k] = t[k - 1];
        t[i] = v;
        ++count;
    }
    void solve(double a, double b, double c) {
        if (a == 0) {
            if (b != 0) add(-c / b);
            return;
        }
        const double d = b * b - 4 * a * c;
        if (d < 0) {
            tried = true;
            return;
        }
        add((std::sqrt(d) - b) / (2 * a));
        add((-std::sqrt(d) - b) / (2 * a));
    }
};

struct P {
    int64_t x, y;
};

int64_t mix(int64_t a, int64_t wa, int64_t b, int64_t wb) {
    return (a * wa + b * wb + 0x8000) >> 16;
}

int64_t clampTo(int64_t v, int64_t a, int64_t b) {
    return std::clamp(v, std::min(a, b), std::max(a, b));
}

bool outside(int64_t v, int64_t a, int64_t b) {
    return v < std::min(a, b) || v > std::max(a, b);
}

int32_t add(RecorderContext* rc, const P& p, uint32_t flags) {
    return rc->addPoint(rc, static_cast<int32_t>(p.x), static_cast<int32_t>(p.y), flags);
}

int32_t emitQuad(RecorderContext* rc, const P& q0, P q1, const P& q2, bool clamp) {
    if (clamp) {
        // Rounding can push a control point past the ends after a cut; pulling it back keeps the
        // piece monotonic.
        q1.x = clampTo(q1.x, q0.x, q2.x);
        q1.y = clampTo(q1.y, q0.y, q2.y);
    }
    // The sign tells the turn from one leg to the next: (0, 0), (10, 0), (10, 10) gives 100, a
    // left turn. Zero is a straight line, and the control point is dropped.
    const int64_t k = (q2.y - q1.y) * (q1.x - q0.x) - (q2.x - q1.x) * (q1.y - q0.y);
    if (k != 0) {
        if (int32_t code = add(rc, q1, k < 1 ? kRightTurn : kLeftTurn)) return code;
    }
    return add(rc, q2, 0);
}

int32_t emitCubic(RecorderContext* rc, const P& q0, P q1, P q2, const P& q3, bool clamp) {
    if (clamp) {
        q1.x = clampTo(q1.x, q0.x, q3.x);
        q2.x = clampTo(q2.x, q0.x, q3.x);
        q1.y = clampTo(q1.y, q0.y, q3.y);
        q2.y = clampTo(q2.y, q0.y, q3.y);
    }
    // The turn between q0 to q2 and q1 to q3 is one answer for both control points, so they carry
    // the same flag.
    const int64_t k = (q3.y - q1.y) * (q2.x - q0.x) - (q3.x - q1.x) * (q2.y - q0.y);
    if (k != 0) {
        const uint32_t flag = k < 1 ? kRightTurn : kLeftTurn;
        if (int32_t code = add(rc, q1, flag)) return code;
        if (int32_t code = add(rc, q2, flag)) return code;
    }
    return add(rc, q3, 0);
}

// The fraction of the next parameter relative to the rest of the curve.
int64_t nextFraction(const SplitList& s, int32_t i) {
    // Each cut is made in what the previous one left. For cuts at 0.25 and 0.5 the second is (0.5
    // - 0.25) / 0.75 = 1/3, or 21845; equal cuts give 0 and are skipped by the callers.
    const double previous = i > 0 ? s.t[i - 1] : 0.0;
    const double relative = (s.t[i] - previous) / (1.0 - previous);
    return static_cast<int64_t>(relative * 65536.0);
}

P lastPoint(const RecorderContext* rc) {
    const IntakePoint& p = rc->pointBuffer[rc->pointCount - 1];
    return {p.x, p.y};
}

// A vector widened into the two that bound its direction under a rounding
// of one unit.
void widen(int32_t x, int32_t y, int32_t e[4]) {
    // In each case the first pair is the counterclockwise bound (y up) and the second the
    // clockwise one, an order IntakeTurnClass relies on. (10, 5) gives (9, 6) and (11, 4).
    if (x >= 1) {
        if (y >= 1) {
            e[0] = x - 1, e[1] = y + 1, e[2] = x + 1, e[3] = y - 1;
        } else if (y == 0) {
            e[0] = x - 1, e[1] = 1, e[2] = x - 1, e[3] = -1;
        } else {
            e[0] = x + 1, e[1] = y + 1, e[2] = x - 1, e[3] = y - 1;
        }
    } else if (x == 0) {
        if (y < 1) {
            e[0] = 1, e[1] = y + 1, e[2] = -1, e[3] = y + 1;
        } else {
            e[0] = -1, e[1] = y - 1, e[2] = 1, e[3] = y - 1;
        }
    } else if (y >= 1) {
        e[0] = x - 1, e[1] = y - 1, e[2] = x + 1, e[3] = y + 1;
    } else if (y == 0) {
        e[0] = x + 1, e[1] = -1, e[2] = x + 1, e[3] = 1;
    } else {
        e[0] = x + 1, e[1] = y - 1, e[2] = x - 1, e[3] = y + 1;
    }
}

int64_t cross(const int32_t* p, const int32_t* q) {
    return int64_t{p[0]} * q[1] - int64_t{p[1]} * q[0];
}

}  // namespace

// Answers 0x100 when m turns left of l for all four pairs of bounds, 0x200 when right for all,
// 0x300 when m points about backwards, and 0 otherwise, as for nearly equal directions. For l (10,
// 0) and m (0, 10) the products are 82, 80, 80, 82, so 0x100.
uint32_t IntakeTurnClass(int32_t lx, int32_t ly, int32_t mx, int32_t my) {
    int32_t l[4], m[4];
    widen(lx, ly, l);
    widen(mx, my, m);
    const int64_t c11 = cross(l, m), c21 = cross(l + 2, m), c12 = cross(l, m + 2),
                  c22 = cross(l + 2, m + 2);
    if (c11 > 0 && c21 > 0 && c12 > 0 && c22 > 0) return 0x100;
    if (c11 < 0 && c21 < 0 && c12 < 0 && c22 < 0) return 0x200;
    if (c21 < 0 && c12 > 0) return 0x300;
    return 0;
}

int32_t CurveQuadTo(RecorderContext* rc, int32_t cx, int32_t cy, int32_t x, int32_t y) {
    const P p0 = lastPoint(rc), p1{cx, cy}, p2{x, y};
    SplitList s;
    // A control coordinate outside the ends means an extremum between them, where the derivative
    // is zero: 0, 10, 0 gives -10 / -20 = 0.5.
    if (outside(p1.x, p0.x, p2.x)) {
        const int64_t den = p0.x - 2 * p1.x + p2.x;
        s.tried = true;
        if (den != 0) s.add(static_cast<double>(p0.x - p1.x) / static_cast<double>(den));
    }
    if (outside(p1.y, p0.y, p2.y)) {
        const int64_t den = p0.y - 2 * p1.y + p2.y;
        s.tried = true;
        if (den != 0) s.add(static_cast<double>(p0.y - p1.y) / static_cast<double>(den));
    }
    if (!s.tried) return emitQuad(rc, p0, p1, p2, false);
    P q0 = p0, q1 = p1;
    for (int32_t i = 0; i < s.count; ++i) {
        const int64_t T = nextFraction(s, i);
        if (T == 0) continue;
        const int64_t U = (65536 - T) & 0xFFFF;
        const int64_t t2 = (T * T + 0x8000) >> 16, u2 = (U * U + 0x8000) >> 16;
        // The middle weight is the remainder, so the three add up to 65536: a cut at one half
        // gives 16384, 32768, 16384.
        const int64_t m = (65536 - t2 - u2) & 0xFFFF;
        const P split{(p2.x * t2 + q1.x * m + q0.x * u2 + 0x8000) >> 16,
                      (p2.y * t2 + q1.y * m + q0.y * u2 + 0x8000) >> 16};
        const P c{mix(q1.x, T, q0.x, U), mix(q1.y, T, q0.y, U)};
        if (int32_t code = emitQuad(rc, q0, c, split, true)) return code;
        // From here q0 and q1 describe what is left of the curve, which ends at p2 throughout.
        q1 = {mix(p2.x, T, q1.x, U), mix(p2.y, T, q1.y, U)};
        q0 = split;
    }
    return emitQuad(rc, q0, q1, p2, true);
}

int32_t CurveCubicTo(RecorderContext* rc, int32_t c1x, int32_t c1y, int32_t c2x, int32_t c2y,
                     int32_t x, int32_t y) {
    const P p0 = lastPoint(rc), p1{c1x, c1y}, p2{c2x, c2y}, p3{x, y};
    SplitList s;
    // Coefficients of a third of the derivative, a t^2 + b t + c, whose roots are the extrema.
    const int64_t ax = 3 * (p1.x - p2.x) - p0.x + p3.x, bx = 2 * (p0.x - 2 * p1.x + p2.x),
                  cx = p1.x - p0.x;
    const int64_t ay = 3 * (p1.y - p2.y) - p0.y + p3.y, by = 2 * (p0.y - 2 * p1.y + p2.y),
                  cy = p1.y - p0.y;
    if (outside(p1.x, p0.x, p3.x) || outside(p2.x, p0.x, p3.x)) {
        s.tried = true;
        s.solve(static_cast<double>(ax), static_cast<double>(bx), static_cast<double>(cx));
    }
    if (outside(p1.y, p0.y, p3.y) || outside(p2.y, p0.y, p3.y)) {
        s.tried = true;
        s.solve(static_cast<double>(ay), static_cast<double>(by), static_cast<double>(cy));
    }
    const P d0{p1.x - p0.x, p1.y - p0.y}, d1{p2.x - p1.x, p2.y - p1.y},
        d2{p3.x - p2.x, p3.y - p2.y};
    const int64_t k0 = d0.y * d1.x - d0.x * d1.y, k1 = d1.y * d2.x - d1.x * d2.y;
    // Turns of opposite sign at the two control points mean an S shape.
    if ((k0 >= 1 && k1 < 0) || (k1 >= 1 && k0 < 0)) {
        auto definite = [](uint32_t turn) { return turn == 0x100 || turn == 0x200; };
        const uint32_t first =
            IntakeTurnClass(static_cast<int32_t>(d1.x), static_cast<int32_t>(d1.y),
                            static_cast<int32_t>(d0.x), static_cast<int32_t>(d0.y));
        const uint32_t second =
            IntakeTurnClass(static_cast<int32_t>(d2.x), static_cast<int32_t>(d2.y),
                            static_cast<int32_t>(d1.x), static_cast<int32_t>(d1.y));
        // The inflection is sought when at least one of the turns holds under rounding by a unit;
        // otherwise the change of sign may be rounding alone.
        if (definite(first) || definite(second)) {
            s.tried = true;
            // Zeros of the cross product of the first and second derivatives, where the bend
            // changes sides.
            s.solve(static_cast<double>(ay * bx - ax * by),
                    static_cast<double>(2 * (ay * cx - ax * cy)),
                    static_cast<double>(by * cx - bx * cy));
        }
    }
    if (!s.tried) return emitCubic(rc, p0, p1, p2, p3, false);
    P q0 = p0, q1 = p1, q2 = p2;
    for (int32_t i = 0; i < s.count; ++i) {
        const int64_t T = nextFraction(s, i);
        if (T == 0) continue;
        const int64_t U = (65536 - T) & 0xFFFF;
        const int64_t t2 = (T * T + 0x8000) >> 16, t3 = (t2 * T + 0x8000) >> 16;
        const int64_t u2 = (U * U + 0x8000) >> 16, u3 = (u2 * U + 0x8000) >> 16;
        const int64_t m = (65536 - t2 - u2) & 0xFFFF;
        // Weights 3t^2(1 - t) and 3u^2(1 - u) for the two control points; at one half each is
        // 24576, with 8192 for either end.
        const int64_t k1s = (3 * (t2 - t3)) & 0xFFFF, k2s = (3 * (u2 - u3)) & 0xFFFF;
        const P split{(q2.x * k1s + q1.x * k2s + q0.x * u3 + p3.x * t3 + 0x8000) >> 16,
                      (q2.y * k1s + q1.y * k2s + q0.y * u3 + p3.y * t3 + 0x8000) >> 16};
        const P a{mix(q1.x, T, q0.x, U), mix(q1.y, T, q0.y, U)};
        const P b{(q0.x * u2 + q2.x * t2 + q1.x * m + 0x8000) >> 16,
                  (q0.y * u2 + q2.y * t2 + q1.y * m + 0x8000) >> 16};
        if (int32_t code = emitCubic(rc, q0, a, b, split, true)) return code;
        // Both new control points are worked out from the old q1 and q2, so those are replaced
        // afterwards.
        const P r1{(q1.x * u2 + q2.x * m + p3.x * t2 + 0x8000) >> 16,
                   (q1.y * u2 + q2.y * m + p3.y * t2 + 0x8000) >> 16};
        const P r2{mix(q2.x, U, p3.x, T), mix(q2.y, U, p3.y, T)};
        q0 = split;
        q1 = r1;
        q2 = r2;
    }
    return emitCubic(rc, q0, q1, q2, p3, true);
}

}  // namespace dsq
