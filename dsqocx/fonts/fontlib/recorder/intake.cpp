// The outline intake: the move, line and curve entry points, the point
// buffer of the open contour and its break decisions (corners, tangent
// changes, turn changes, extrema) that hand runs to the curve fitter, and
// the closing of a contour: its box, corners, orientation and edges.
#include <cstdlib>
#include <cstring>

#include "fonts/fontlib/recorder/recorder.h"

namespace dsq {

namespace {

// Bit 0 of a point's flags. Move and line points enter with flags 0; a point carrying this bit
// cannot itself become a break.
constexpr uint16_t kControl = 1;
constexpr uint16_t kTurnBits = 6;

bool isOpen(const RecorderContext* rc) {
    return rc && (rc->state & kRecSignatureMask) == kRecSignature;
}

IntakeRecord* rec(RecorderContext* rc) {
    return static_cast<IntakeRecord*>(rc->intake);
}

// After this, gate answers 0, so later outline calls do nothing and still return kRecOk.
void unsound(RecorderContext* rc) {
    rc->state &= static_cast<uint16_t>(~kRecGlyphSound);
}

// -1 outside an outline glyph (answer 1), 0 when the glyph is no longer
// sound (answer 0 and do nothing), 1 to go on.
int32_t gate(RecorderContext* rc) {
    if (!isOpen(rc) || !(rc->state & kRecOutlineGlyph)) return -1;
    return (rc->state & kRecGlyphSound) ? 1 : 0;
}

// Computed in 64 bits because the product of two coordinate differences can exceed 32 bits.
int64_t cross(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
    return ax * by - ay * bx;
}

// d is short against e and runs its way: each component 0 or of e's sign
// and below a quarter of it, and exactly collinear.
bool shortCollinear(int32_t dx, int32_t dy, int32_t ex, int32_t ey) {
    // For d (1, 2) and e (5, 10), 4 < 5 and 8 < 10 hold and the cross product is 0, so d is short.
    // A component of 2 against 8 fails, as the quarter must not be reached.
    auto part = [](int32_t d, int32_t e) {
        if (d == 0) return true;
        if ((d > 0) != (e > 0) || e == 0) return false;
        return std::abs(d) * 4 < std::abs(e);
    };
    return part(dx, ex) && part(dy, ey) && cross(dx, dy, ex, ey) == 0;
}

int32_t finishBreak(RecorderContext* rc, int32_t at, int32_t inDx, int32_t inDy, int32_t outDx,
                    int32_t outDy, uint16_t kind, int32_t after) {
    IntakeRecord* r = rec(rc);
    // The first break of a contour is saved as copies, because the buffer contents move when runs
    // are fitted. replayStart needs it to close the contour, and the closing flag keeps the replay
    // from overwriting it.
    if (rc->runStart < 0 && !r->closing) {
        r->firstBreak[0] = rc->pointBuffer[at];
        r->firstBreak[1] = rc->pointBuffer[after];
        r->firstBreakIndex = at;
        r->firstBreakKind = kind;
    }
    BreakRecord b{rc->pointBuffer + at, inDx, inDy, outDx, outDy, kind};
    const int32_t before = rc->pointCount;
    if (CurveFinishSegment(rc, &b)) return 1;
    // Fitting a run may take points out of the buffer, so the saved indices move down by the same
    // number. With 7 points before and 3 after, a last index of 6 becomes 2.
    const int32_t shift = before - rc->pointCount;
    r->previous -= shift;
    r->last -= shift;
    return 0;
}

// Leaves the saved indices alone; the caller must set them again.
void removeAt(RecorderContext* rc, int32_t i) {
    std::memmove(rc->pointBuffer + i, rc->pointBuffer + i + 1,
                 static_cast<size_t>(rc->pointCount - i - 1) * sizeof(IntakePoint));
    --rc->pointCount;
}

}  // namespace

void IntakeStartGlyph(RecorderContext* rc, IntakeRecord* record) {
    std::memset(record, 0, sizeof *record);
    record->pending = record->previous = record->last = -1;
    record->firstBreakIndex = -1;
    rc->intake = record;
    rc->contours = nullptr;
    rc->contour = nullptr;
    rc->pointBuffer = nullptr;
    rc->pointCount = 0;
    rc->pointRoom = 0;
    // Makes line and curve calls answer kRecNoMove until a move has come.
    rc->beforeFirstContour = 1;
    rc->addPoint = IntakeAddPoint;
    rc->runStart = -1;
}

int32_t IntakePendingPoints(const RecorderContext* rc) {
    // Once a contour is closed, pointCount may still hold its old value, so it counts only while a
    // contour is open.
    return rc->contour ? rc->pointCount : 0;
}

int32_t IntakeBeginContour(RecorderContext* rc) {
    auto* c = static_cast<RecContour*>(RecHighAlloc(rc, sizeof(RecContour)));
    if (!c) return 1;
    std::memset(c, 0, sizeof *c);
    // Must be taken right after the contour is allocated, before anything else moves rc->high.
    c->points = reinterpret_cast<ContourPoint*>(rc->high);
    // The buffer has to stay the last thing at the low end, or IntakeAddPoint cannot extend it.
    auto* buffer = static_cast<IntakePoint*>(RecLowAlloc(rc, 10 * sizeof(IntakePoint)));
    if (!buffer) return 1;
    IntakeRecord* r = rec(rc);
    // Clearing the record would lose this flag, so it is carried across; RecorderMoveTo resets it
    // for a new contour.
    const bool closing = r->closing;
    std::memset(r, 0, sizeof *r);
    r->closing = closing;
    r->capacity = 10;
    // The second and third distinct points use these up, so the first point judged is the third,
    // when the fourth arrives. Those passed over are judged when replayStart feeds them in again.
    r->skip = 2;
    r->pending = r->previous = r->last = -1;
    r->firstBreakIndex = -1;
    rc->contour = c;
    rc->pointBuffer = buffer;
    rc->pointCount = 0;
    rc->pointRoom = 10;
    rc->runStart = -1;
    return 0;
}

int32_t IntakeAddPoint(RecorderContext* rc, int32_t x, int32_t y, uint32_t flags) {
    IntakeRecord* r = rec(rc);
    // One slot more than needed is kept free, because the midpoint step below may insert a second
    // point in the same call. With a capacity of 10, the buffer grows before the tenth point.
    if (rc->pointCount + 2 > r->capacity) {
        // The buffer is the last thing at the low end: it grows in place.
        if (reinterpret_cast<uint8_t*>(rc->pointBuffer + r->capacity) != rc->low ||
            !RecLowAllocBytes(rc, 10 * sizeof(IntakePoint)))
            return 1;
        r->capacity = static_cast<uint16_t>(r->capacity + 10);
        rc->pointRoom = static_cast<int16_t>(r->capacity);
    }
    const int32_t pi = rc->pointCount++;
    IntakePoint& p = rc->pointBuffer[pi];
    std::memset(&p, 0, sizeof p);
    p.x = static_cast<int16_t>(x);
    p.y = static_cast<int16_t>(y);
    p.flags = static_cast<uint16_t>(flags);
    // The new point is P. C is the last distinct point and B the one before it; a judgement
    // concerns C, once P shows where the outline goes.
    const int32_t ci = r->last, bi = r->previous;
    if (ci < 0) {
        r->last = pi;
        return 0;
    }
    IntakePoint* buf = rc->pointBuffer;
    const bool pControl = flags & kControl;
    // Repeated positions give no direction. A repeated control point stays in the buffer without
    // becoming C, an end point on a control point replaces it as C, and a second plain point is
    // removed again.
    if (buf[ci].x == x && buf[ci].y == y) {
        if (pControl) return 0;
        if (buf[ci].flags & kControl) {
            r->last = pi;
            return 0;
        }
        --rc->pointCount;
        return 0;
    }
    // Index A is set when a short straight piece followed a curve and its break was put off. It
    // holds for one further distinct point and is then forgotten.
    const int32_t ai = r->pending;
    r->pending = -1;
    r->previous = ci;
    r->last = pi;
    if (bi < 0) {
        if (r->skip > 0) --r->skip;
        return 0;
    }
    int32_t inDx = buf[ci].x - buf[bi].x, inDy = buf[ci].y - buf[bi].y;
    int32_t outDx = x - buf[ci].x, outDy = y - buf[ci].y;
    if (r->skip > 0) {
        --r->skip;
        return 0;
    }
    if (buf[ci].flags & kControl) return 0;
    // A nonzero turn class comes before all the tests below and is passed on as the kind of the
    // break.
    if (const uint32_t t = IntakeTurnClass(outDx, outDy, inDx, inDy))
        return finishBreak(rc, ci, inDx, inDy, outDx, outDy, static_cast<uint16_t>(t), pi);
    const bool bControl = buf[bi].flags & kControl;
    int32_t judged = ci, before = bi, after = pi;
    bool turnCheck = false;
    // The four cases follow from whether B and P are control points: a line into a curve, two
    // lines, a curve into a line, or a curve into a curve.
    if (!bControl && pControl) {
        if (shortCollinear(inDx, inDy, outDx, outDy)) {
            // With no curve before the short line, it joins the curve that follows without a
            // break.
            if (ai < 0) return 0;
            // A short line between two curves is judged at its middle: B (0, 0) and C (4, 2) give
            // (2, 1). A line of at most one unit in both directions is judged at C itself.
            if (std::abs(inDx) > 1 || std::abs(inDy) > 1) {
                // The midpoint of B and C stands in for C.
                if (rc->pointCount + 1 > r->capacity) return 1;
                std::memmove(buf + ci + 1, buf + ci,
                             static_cast<size_t>(rc->pointCount - ci) * sizeof(IntakePoint));
                ++rc->pointCount;
                IntakePoint& m = buf[ci];
                m.x = static_cast<int16_t>((buf[bi].x + buf[ci + 1].x) >> 1);
                m.y = static_cast<int16_t>((buf[bi].y + buf[ci + 1].y) >> 1);
                m.flags = 0;
                after = pi + 1;
                // C and P have moved up one place to make room for the midpoint.
                r->previous = ci + 1;
                r->last = pi + 1;
                inDx = m.x - buf[ai].x;
                inDy = m.y - buf[ai].y;
                outDx = buf[after].x - m.x;
                outDy = buf[after].y - m.y;
            }
            before = ai;
            turnCheck = true;
        } else {
            if (ai < 0) return finishBreak(rc, ci, inDx, inDy, outDx, outDy, 0x20, pi);
            before = ai;
            turnCheck = true;
        }
    } else if (!bControl && !pControl) {
        // The put-off short line runs on into another line, so the break is made now, at C.
        if (ai >= 0) return finishBreak(rc, ci, inDx, inDy, outDx, outDy, 0x20, pi);
        // The middle point of a straight line adds nothing: (0, 0), (5, 0), (9, 0) keeps its first
        // and last points.
        if (cross(outDx, outDy, inDx, inDy) == 0) {
            removeAt(rc, ci);
            r->previous = bi;
            r->last = pi - 1;
            return 0;
        }
    } else if (bControl && !pControl) {
        if (shortCollinear(outDx, outDy, inDx, inDy)) {
            // No break yet: whether one is needed depends on the next point, which sees the
            // control point before the curve's end as A.
            r->pending = bi;
            return 0;
        }
        return finishBreak(rc, ci, inDx, inDy, outDx, outDy, 0x20, pi);
    } else {
        turnCheck = true;
    }
    // A change in the turn bits from one side to the other ends the run, so points with different
    // turn bits here are not fitted together.
    if (turnCheck && (buf[before].flags & kTurnBits) != (buf[after].flags & kTurnBits))
        return finishBreak(rc, judged, inDx, inDy, outDx, outDy, 0x40, after);
    // A direction of 0 counts as an extremum as well as a change of sign. Going in by (5, 3) and
    // out by (5, -3) is an extremum in y but not in x.
    const bool xExtremum = !((inDx > 0 && outDx > 0) || (inDx < 0 && outDx < 0));
    const bool yExtremum = !((inDy > 0 && outDy > 0) || (inDy < 0 && outDy < 0));
    if (xExtremum || yExtremum)
        return finishBreak(rc, judged, inDx, inDy, outDx, outDy, 0x80, after);
    return 0;
}

namespace {

// Feeds the points before the first break through the intake again, and
// the first break itself, so that the run across the contour's start is
// fitted.
int32_t replayStart(RecorderContext* rc) {
    IntakeRecord* r = rec(rc);
    r->closing = true;
    if (r->firstBreakIndex < 0) {
        // No break at all: a contour without extent; nothing to fit.
        rc->pointCount = 0;
        return 0;
    }
    const int32_t n = r->firstBreakIndex;
    for (int32_t i = 0; i < n; ++i) {
        // Copied first, since IntakeAddPoint changes the buffer it is read from.
        const IntakePoint p = rc->pointBuffer[i];
        if (IntakeAddPoint(rc, p.x, p.y, p.flags)) return 1;
    }
    const IntakePoint b = r->firstBreak[0], a = r->firstBreak[1];
    if (IntakeAddPoint(rc, b.x, b.y, b.flags)) return 1;
    const int32_t at = rc->pointCount - 1;
    // Without an earlier point there is no incoming direction, and without an open run there is
    // nothing to end.
    if (at < 1 || rc->runStart < 0) return 0;
    const IntakePoint& prev = rc->pointBuffer[at - 1];
    // The point after the break is not in the buffer this time, so the outgoing direction comes
    // from the saved copy.
    return finishBreak(rc, at, b.x - prev.x, b.y - prev.y, a.x - b.x, a.y - b.y, r->firstBreakKind,
                       at);
}

}  // namespace

int32_t IntakeEndContour(RecorderContext* rc) {
    RecContour* c = rc->contour;
    if (!c) return 0;
    if (replayStart(rc)) return 1;
    rc->contour = nullptr;
    const int32_t n = c->pointCount;
    // A contour for which no points were produced is dropped: it gets no edges, leaves the font's
    // box alone and is not inserted.
    if (n <= 0) return 0;
    const ContourPoint* pts = c->points;
    int32_t top = -1, bottom = -1;
    int16_t box[4] = {pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    uint16_t left = 0, right = 0;
    for (int32_t i = 0; i < n; ++i) {
        const ContourPoint& q = pts[i];
        if (q.x < box[0]) box[0] = q.x;
        if (q.y < box[1]) box[1] = q.y;
        if (q.x > box[2]) box[2] = q.x;
        if (q.y > box[3]) box[3] = q.y;
        // Points with this flag widen the box but cannot be the top or bottom point and do not
        // count as corners.
        if (q.flags & 16) continue;
        // Of points at equal height the one farther right is taken, so the choice does not depend
        // on where the contour starts.
        if (top < 0 || q.y > pts[top].y || (q.y == pts[top].y && q.x > pts[top].x)) top = i;
        if (bottom < 0 || q.y < pts[bottom].y || (q.y == pts[bottom].y && q.x > pts[bottom].x))
            bottom = i;
        if ((q.flags & 0x300) == 0x200) ++left;
        if ((q.flags & 0x300) == 0x100) ++right;
    }
    // If all points carry that flag, point 0 serves as both.
    if (top < 0) top = bottom = 0;
    std::memcpy(c->bbox, box, sizeof box);
    c->outerStart = static_cast<int16_t>(bottom);
    c->innerStart = static_cast<int16_t>(top);
    // The vote of the extreme points, in the outline's own direction.
    auto vote = [](uint16_t f, int32_t sign) {
        // The corner bits decide first; otherwise a direction flag does. The sign is reversed for
        // the top point, where the outline runs the other way than at the bottom.
        if ((f & 0x300) == 0x200) return 1;
        if ((f & 0x300) == 0x100) return -1;
        if (f & 0x1000) return (f & 0x400) ? -sign : sign;
        if (f & 0x2000) return (f & 0x800) ? -sign : sign;
        return 0;
    };
    int32_t votes = 0;
    // An extreme point votes only if it lies on the edge of the box, which a passed-over point may
    // have pushed further out.
    if (pts[bottom].y == box[1]) votes += vote(pts[bottom].flags, 1);
    if (pts[top].y == box[3]) votes += vote(pts[top].flags, -1);
    int32_t orientation;
    // Both votes must agree. A missing or opposing vote leaves the decision to the area sum.
    if (votes >= 2) {
        orientation = 1;
    } else if (votes <= -2) {
        orientation = 0;
    } else {
        // Twice the signed area: the square (0, 0), (0, 10), (10, 10), (10, 0) sums to 200 and
        // gives 1, the reverse order gives 0. A sum of zero counts as 1.
        int64_t sum = 0;
        for (int32_t i = 0, j = n - 1; i < n; j = i++)
            sum += int64_t{pts[i].x - pts[j].x} * (pts[i].y + pts[j].y);
        orientation = sum >= 0 ? 1 : 0;
    }
    // The two counts are exchanged for the other orientation, so a contour and its reverse store
    // them alike. PfrBuildGlyph takes them into the signature.
    if (orientation == 1) {
        c->corners[0] = right;
        c->corners[1] = left;
    } else {
        c->flags |= 1;
        c->corners[0] = left;
        c->corners[1] = right;
    }
    // Room for both edge collections is checked first, so that a shortage is reported before
    // either has begun.
    const uint32_t edges[] = {30 * sizeof(StemEdge), 30 * sizeof(StemEdge)};
    if (!RecRoomCheck(rc, edges, 2)) return 1;
    StemCollectEdges(rc, c, 1);
    StemCollectEdges(rc, c, 0);
    // The font's box grows over all its contours; the first one sets it, since there is no valid
    // box to widen yet.
    if (PhysicalFont* f = rc->current) {
        if (!(f->state & kPhysBoxValid)) {
            std::memcpy(f->bbox, box, sizeof box);
            f->state |= kPhysBoxValid;
        } else {
            if (box[0] < f->bbox[0]) f->bbox[0] = box[0];
            if (box[1] < f->bbox[1]) f->bbox[1] = box[1];
            if (box[2] > f->bbox[2]) f->bbox[2] = box[2];
            if (box[3] > f->bbox[3]) f->bbox[3] = box[3];
        }
    }
    // Inserted last, when box, corner counts, orientation flag and edges are in place.
    ContourInsert(rc, c);
    return 0;
}

extern "C" int32_t RecorderMoveTo(RecorderContext* rc, int16_t x, int16_t y) {
    const int32_t g = gate(rc);
    if (g <= 0) return g < 0 ? kRecBadState : kRecOk;
    // With no intake record the glyph is given up, but the caller still gets kRecOk.
    if (!rc->intake) {
        unsound(rc);
        return kRecOk;
    }
    // A move closes the contour before it. Its point buffer is released before a new mark is set,
    // so the low end does not grow from contour to contour.
    if (rc->contour) {
        if (IntakeEndContour(rc)) {
            unsound(rc);
            return kRecOk;
        }
        RecLowRelease(rc);
    } else {
        rc->beforeFirstContour = 0;
    }
    RecLowMark(rc);
    // The previous contour's replay left this set, and IntakeBeginContour would carry it over.
    rec(rc)->closing = false;
    // If the contour cannot be started, no point is added.
    if (IntakeBeginContour(rc) || IntakeAddPoint(rc, x, y, 0)) unsound(rc);
    return kRecOk;
}

extern "C" int32_t RecorderLineTo(RecorderContext* rc, int16_t x, int16_t y) {
    const int32_t g = gate(rc);
    if (g <= 0) return g < 0 ? kRecBadState : kRecOk;
    if (rc->beforeFirstContour || !rc->contour) return kRecNoMove;
    // Running out of room is not reported here: the glyph is marked unsound and the remaining
    // calls for it have no effect.
    if (IntakeAddPoint(rc, x, y, 0)) unsound(rc);
    return kRecOk;
}

extern "C" int32_t RecorderQuadTo(RecorderContext* rc, int16_t cx, int16_t cy, int16_t x,
                                  int16_t y) {
    const int32_t g = gate(rc);
    if (g <= 0) return g < 0 ? kRecBadState : kRecOk;
    if (rc->beforeFirstContour || !rc->contour) return kRecNoMove;
    // The curve code reports failure in the same way as IntakeAddPoint, and the glyph is given up
    // likewise.
    if (CurveQuadTo(rc, cx, cy, x, y)) unsound(rc);
    return kRecOk;
}

extern "C" int32_t RecorderCubicTo(RecorderContext* rc, int16_t c1x, int16_t c1y, int16_t c2x,
                                   int16_t c2y, int16_t x, int16_t y) {
    const int32_t g = gate(rc);
    if (g <= 0) return g < 0 ? kRecBadState : kRecOk;
    if (rc->beforeFirstContour || !rc->contour) return kRecNoMove;
    if (CurveCubicTo(rc, c1x, c1y, c2x, c2y, x, y)) unsound(rc);
    return kRecOk;
}

}  // namespace dsq
