// The glyph's contour tree: which contour lies inside which (a vertical ray
// from the inner one's top point crossing the container's pieces), the
// order of contours side by side, insertion into the tree, and the marking
// of the outer contours.
#include <initializer_list>

#include "fonts/fontlib/recorder/recorder.h"

namespace dsq {

namespace {

constexpr uint16_t kCurveControl = 16;

struct Pt {
    int64_t x, y;
};

// Whether the test point lies on or below the line from p to q, the ends
// taken in ascending x.
bool lineTest(Pt p, Pt q, int64_t tx, int64_t ty) {
    // Ascending x keeps q.x - p.x from being negative, so multiplying out doesn't turn the
    // inequality round. For (0, 0) to (10, 20) and the point (5, 8), 20 * 5 = 100 >= 10 * 8 = 80,
    // so the point is below.
    if (q.x < p.x) {
        const Pt t = p;
        p = q;
        q = t;
    }
    return (q.y - p.y) * (tx - p.x) >= (q.x - p.x) * (ty - p.y);
}

Pt mid(Pt a, Pt b) {
    return {(a.x + b.x + 1) >> 1, (a.y + b.y + 1) >> 1};
}

// A quadratic (n = 3) or cubic (n = 4) piece halved until its chord and its
// control chords answer alike.
bool curveTest(Pt* c, int32_t n, int64_t tx, int64_t ty) {
    for (int32_t round = 0; round < 24; ++round) {
        const bool chord = lineTest(c[0], c[n - 1], tx, ty);
        // A vertical control chord has no single height at tx to compare with, so it takes the
        // chord's answer.
        const bool lastControl =
            c[n - 2].x != c[n - 1].x ? lineTest(c[n - 2], c[n - 1], tx, ty) : chord;
        const bool firstControl = c[1].x != c[0].x ? lineTest(c[0], c[1], tx, ty) : chord;
        if (chord == firstControl && chord == lastControl) return chord;
        const int64_t lo = c[0].x < c[n - 1].x ? c[0].x : c[n - 1].x;
        const int64_t hi = c[0].x < c[n - 1].x ? c[n - 1].x : c[0].x;
        if (hi - lo <= 1) return chord;
        Pt a[4], b[4];
        if (n == 3) {
            const Pt m01 = mid(c[0], c[1]), m12 = mid(c[1], c[2]);
            // The middle comes straight from the input points, not from the rounded midpoints, so
            // the point shared by both halves is rounded once.
            const Pt m = {(c[0].x + 2 * c[1].x + c[2].x + 2) >> 2,
                          (c[0].y + 2 * c[1].y + c[2].y + 2) >> 2};
            a[0] = c[0], a[1] = m01, a[2] = m;
            b[0] = m, b[1] = m12, b[2] = c[2];
        } else {
            const Pt m01 = mid(c[0], c[1]), m23 = mid(c[2], c[3]);
            const Pt q1 = {(c[0].x + 2 * c[1].x + c[2].x + 2) >> 2,
                           (c[0].y + 2 * c[1].y + c[2].y + 2) >> 2};
            const Pt q2 = {(c[1].x + 2 * c[2].x + c[3].x + 2) >> 2,
                           (c[1].y + 2 * c[2].y + c[3].y + 2) >> 2};
            const Pt m = {(c[0].x + 3 * c[1].x + 3 * c[2].x + c[3].x + 4) >> 3,
                          (c[0].y + 3 * c[1].y + 3 * c[2].y + c[3].y + 4) >> 3};
            a[0] = c[0], a[1] = m01, a[2] = q1, a[3] = m;
            b[0] = m, b[1] = q2, b[2] = m23, b[3] = c[3];
        }
        const int64_t alo = a[0].x < a[n - 1].x ? a[0].x : a[n - 1].x;
        const int64_t ahi = a[0].x < a[n - 1].x ? a[n - 1].x : a[0].x;
        Pt* keep = (tx >= alo && tx <= ahi) ? a : b;
        for (int32_t i = 0; i < n; ++i) c[i] = keep[i];
    }
    return lineTest(c[0], c[n - 1], tx, ty);
}

// An odd number of the container's pieces above the test point.
bool inside(const RecContour* container, const ContourPoint& test) {
    const int32_t n = container->pointCount;
    const ContourPoint* pts = container->points;
    int32_t last = -1;
    for (int32_t i = n - 1; i >= 0 && last < 0; --i)
        if (!(pts[i].flags & kCurveControl)) last = i;
    if (last < 0) return false;
    const int64_t tx = test.x, ty = test.y;
    int32_t count = 0;
    int32_t previous = last;
    // A point with x equal to tx counts as right of the ray. For x values 0, 5, 9 and tx = 5 that
    // makes one crossing; for 0, 5, 0 it makes two, which on straight pieces answer alike and
    // leave the parity alone.
    bool side = pts[last].x < tx;
    // Walk backwards, wrapping, once round the contour.
    for (int32_t k = 1; k <= n; ++k) {
        const int32_t i = ((last - k) % n + n) % n;
        if (pts[i].flags & kCurveControl) continue;
        const bool s = pts[i].x < tx;
        if (s != side) {
            // The piece from `previous` to i: its control points lie between.
            Pt c[4];
            int32_t m = 0;
            c[m++] = {pts[previous].x, pts[previous].y};
            // The bound m < 3 leaves room for the end point in c; m then tells a line (2), a
            // quadratic (3) and a cubic (4) apart.
            for (int32_t j = ((previous - 1) % n + n) % n; j != i && m < 3;
                 j = ((j - 1) % n + n) % n)
                c[m++] = {pts[j].x, pts[j].y};
            c[m++] = {pts[i].x, pts[i].y};
            const bool below = m == 2 ? lineTest(c[0], c[1], tx, ty) : curveTest(c, m, tx, ty);
            count += below ? 1 : 0;
            side = s;
        }
        previous = i;
    }
    return count & 1;
}

bool contains(const int16_t* a, const int16_t* b) {
    return a[0] <= b[0] && a[1] <= b[1] && a[2] >= b[2] && a[3] >= b[3];
}

}  // namespace

// Answers 1 when x lies inside c, 2 when c lies inside x, otherwise 3 or 4 for c before or after
// x. The boxes are compared first; the ray then settles boxes that nest although the outlines
// don't.
int32_t ContourRelation(const RecContour* c, const RecContour* x) {
    if (contains(c->bbox, x->bbox)) {
        if (x->pointCount > 0 && inside(c, x->points[x->innerStart])) return 1;
    } else if (contains(x->bbox, c->bbox)) {
        if (c->pointCount > 0 && inside(x, c->points[c->innerStart])) return 2;
    }
    // The first differing bound decides the order; equal boxes give 3, so a new contour goes in
    // front of its equal.
    for (int32_t k : {0, 2, 1, 3}) {
        if (c->bbox[k] < x->bbox[k]) return 3;
        if (c->bbox[k] > x->bbox[k]) return 4;
    }
    return 3;
}

void ContourInsert(RecorderContext* rc, RecContour* c) {
    RecContour** list = &rc->contours;
    RecContour** noted = nullptr;
    RecContour** at = list;
    while (*at) {
        RecContour* x = *at;
        switch (ContourRelation(c, x)) {
            case 1: {
                *at = x->next;
                // x leaves this list together with its own inner contours and goes to the end of
                // c's. The link in `at` already names the next sibling, hence no advance.
                x->next = nullptr;
                RecContour** in = &c->inner;
                while (*in) in = &(*in)->next;
                *in = x;
                continue;
            }
            case 2:
                // The search starts over among x's inner contours, and a place noted in the outer
                // list no longer applies.
                list = &x->inner;
                at = list;
                noted = nullptr;
                continue;
            case 3:
                // The walk goes on after the place is found, since later siblings may still belong
                // inside c or hold it.
                if (!noted) noted = at;
                break;
            default:
                break;
        }
        at = &x->next;
    }
    if (!noted) noted = at;
    c->next = *noted;
    *noted = c;
}

int32_t ContourMarkOuter(RecorderContext* rc) {
    int32_t count = 0;
    for (RecContour* c = rc->contours; c; c = c->next) {
        c->flags |= 2;
        ++count;
        // Contours two levels down are outlines again: they move into the top list behind c, where
        // the outer loop reaches and marks them. With A holding B holding C, A is marked, B
        // cleared, C lifted and marked, and the count is 2.
        RecContour* after = c;
        for (RecContour* in = c->inner; in; in = in->next) {
            in->flags &= static_cast<uint16_t>(~2);
            if (!in->inner) continue;
            RecContour* first = in->inner;
            RecContour* last = first;
            while (last->next) last = last->next;
            in->inner = nullptr;
            last->next = after->next;
            after->next = first;
            after = last;
        }
    }
    return count;
}

}  // namespace dsq
