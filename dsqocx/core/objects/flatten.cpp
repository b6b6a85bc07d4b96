// Flattening of cubic curves into device points by halving: a piece ends
// when its midpoint lies within the tolerance of both its ends, when its
// control arms point against each other along its chord, or when it lies
// outside the clip rectangle. Sums and products are taken in 64 bits (the
// arm test in 128), so coordinates anywhere in the 32-bit range halve and
// compare exactly.
#include <algorithm>

#include "core/objects/segments.h"

namespace dsq {

namespace {

// Pieces are halved at most this often, and the budget of the point array
// bounds the pieces of one call, so that flattening ends even for a zero
// tolerance.
constexpr int32_t kMaxDepth = 32;
// |r| at most 654 / 65536 (about 0.01): the arms lie along one line.
constexpr int64_t kOpposedLimit = 0x28E;

struct Piece {
    int32_t x0, y0, x1, y1, x2, y2, x3, y3;
    int32_t depth;
};

inline int32_t half(int64_t a, int64_t b) {
    return static_cast<int32_t>((a + b) / 2);
}

inline int64_t abs64(int64_t v) {
    return v < 0 ? -v : v;
}

// a * b in 16.16, truncated toward zero, without overflow.
inline int64_t mulFixed(int64_t a, int64_t b) {
    const __int128 p = static_cast<__int128>(a) * b;
    return static_cast<int64_t>((p < 0 ? p + 0xFFFF : p) >> 16);
}

// Whether the point lies within the tolerance of the chord from (x0, y0)
// to (x3, y3), distances measured in tolerances per axis.
bool nearChord(const Piece& c, int64_t px, int64_t py, double tx, double ty) {
    const double ux = static_cast<double>(int64_t{c.x3} - c.x0) / tx;
    const double uy = static_cast<double>(int64_t{c.y3} - c.y0) / ty;
    const double vx = static_cast<double>(px - c.x0) / tx;
    const double vy = static_cast<double>(py - c.y0) / ty;
    const double length2 = ux * ux + uy * uy;
    const double along = ux * vx + uy * vy;
    double dx = vx, dy = vy;
    if (length2 > 0 && along > 0) {
        const double s = std::min(along / length2, 1.0);
        dx -= s * ux;
        dy -= s * uy;
    }
    return dx * dx + dy * dy <= 1.0;
}

// The arms p0 -> c1 and p3 -> c2 point against each other along one line
// (the cross product's ratio to the dot product within 0x28E), and both
// control points lie within the tolerance of the chord: the piece is
// straight.
bool straightPiece(const Piece& c, int64_t tx, int64_t ty) {
    const int64_t ax = int64_t{c.x1} - c.x0, ay = int64_t{c.y1} - c.y0;
    const int64_t bx = int64_t{c.x2} - c.x3, by = int64_t{c.y2} - c.y3;
    const int64_t d = mulFixed(ay, by) + mulFixed(ax, bx);
    if (d >= 0) return false;
    const int64_t cross = mulFixed(ax, by) - mulFixed(ay, bx);
    // FixedDiv(cross, d), truncated toward zero, lies within the limit
    // exactly when |cross| < (limit + 1) * |d| (no division needed).
    const unsigned __int128 c16 = static_cast<unsigned __int128>(cross < 0 ? -cross : cross) << 16;
    if (c16 >= static_cast<unsigned __int128>(kOpposedLimit + 1) * static_cast<uint64_t>(-d)) {
        return false;
    }
    if (tx <= 0 || ty <= 0) return false;
    const double tolX = static_cast<double>(tx), tolY = static_cast<double>(ty);
    return nearChord(c, c.x1, c.y1, tolX, tolY) && nearChord(c, c.x2, c.y2, tolX, tolY);
}

// The piece starts outside the clip rectangle and its control box does not
// meet it (touching meets).
bool invisiblePiece(const Piece& c, const Box& clip) {
    const int64_t left = clip.x, top = clip.y;
    const int64_t right = left + clip.width, bottom = top + clip.height;
    if (c.x0 >= left && c.x0 <= right && c.y0 >= top && c.y0 <= bottom) return false;
    const int32_t minX = std::min({c.x0, c.x1, c.x2, c.x3});
    const int32_t maxX = std::max({c.x0, c.x1, c.x2, c.x3});
    const int32_t minY = std::min({c.y0, c.y1, c.y2, c.y3});
    const int32_t maxY = std::max({c.y0, c.y1, c.y2, c.y3});
    return maxX < left || minX > right || maxY < top || minY > bottom;
}

}  // namespace

void FlattenCurve(const Point& p0, const Point& c1, const Point& c2, const Point& p3,
                  int32_t tolerance, const PagePlacement& placement, DevicePointArrayC& out,
                  const Box* clip) {
    const int64_t t = std::max(tolerance, 1);
    const int64_t tx = t * placement.scaleX, ty = t * placement.scaleY;
    auto emit = [&](int32_t x, int32_t y) {
        out.AppendNew(PlacePoint(placement, {x, y}));
        if (out.budget != 0) --out.budget;
    };

    // Depth first: the piece at hand is split into its first half, taken
    // on at once, and its second half, kept for later. Each field has its
    // own array, so that values are read back as they were stored; the
    // start of a kept half is the end of the piece finished before it.
    int32_t kx1[kMaxDepth], ky1[kMaxDepth], kx2[kMaxDepth], ky2[kMaxDepth];
    int32_t kx3[kMaxDepth], ky3[kMaxDepth], kDepth[kMaxDepth];
    int32_t kept = 0;
    Piece c{p0.x, p0.y, c1.x, c1.y, c2.x, c2.y, p3.x, p3.y, 0};
    for (;;) {
        if (out.budget == 0) {
            // Spent: the rest of the curve is a straight line to its end.
            out.AppendNew(PlacePoint(placement, p3));
            return;
        }
        if (clip == nullptr || !invisiblePiece(c, *clip)) {
            const int32_t m01x = half(c.x0, c.x1), m01y = half(c.y0, c.y1);
            const int32_t m12x = half(c.x1, c.x2), m12y = half(c.y1, c.y2);
            const int32_t m23x = half(c.x2, c.x3), m23y = half(c.y2, c.y3);
            const int32_t l2x = half(m01x, m12x), l2y = half(m01y, m12y);
            const int32_t r1x = half(m12x, m23x), r1y = half(m12y, m23y);
            const int32_t mx = half(l2x, r1x), my = half(l2y, r1y);
            const bool settled = abs64(int64_t{mx} - c.x0) < tx && abs64(int64_t{my} - c.y0) < ty &&
                                 abs64(int64_t{mx} - c.x3) < tx && abs64(int64_t{my} - c.y3) < ty;
            if (!settled && c.depth < kMaxDepth && !straightPiece(c, tx, ty)) {
                const int32_t depth = c.depth + 1;
                kx1[kept] = r1x, ky1[kept] = r1y, kx2[kept] = m23x, ky2[kept] = m23y;
                kx3[kept] = c.x3, ky3[kept] = c.y3, kDepth[kept] = depth;
                ++kept;
                c = {c.x0, c.y0, m01x, m01y, l2x, l2y, mx, my, depth};
                continue;
            }
        }
        emit(c.x3, c.y3);
        if (kept == 0) return;
        --kept;
        c = {c.x3,      c.y3,      kx1[kept], ky1[kept],   kx2[kept],
             ky2[kept], kx3[kept], ky3[kept], kDepth[kept]};
    }
}

}  // namespace dsq
