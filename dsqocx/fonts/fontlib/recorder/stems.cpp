// Stem hints: the nearly vertical and nearly horizontal edges of a finished
// contour, and the pairing of facing edges into the stems and flat zones
// that become a glyph's controlled coordinates.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "fonts/fontlib/recorder/recorder.h"

namespace dsq {

namespace {

// The capacity of one contour's edge list for one axis. StemCollectEdges allocates this many
// records, and insertEdge drops an edge before it would go past them.
constexpr int32_t kMaxEdges = 30;
constexpr int32_t kMaxList = 10;
constexpr int32_t kMaxContours = 64;
// The flags are set at different times. kAtExtremum is stored with the edge during collection;
// kSide goes onto the copy that EdgeSource::next hands out, and kUsed and kAtStem onto the copies
// in an EdgeList, so the contours' own lists stay unmarked.
constexpr uint16_t kAtExtremum = 0x10;
constexpr uint16_t kSide = 0x20;
constexpr uint16_t kUsed = 0x40;
constexpr uint16_t kAtStem = 0x80;

// Turns a two-bit class into a right shift, so that classes 0 to 3 take 1/2, 1/4, 1/16 or 1/64 of
// a distance. The mask keeps the index in range, so callers may pass a whole flag word.
int32_t fractionShift(int32_t directionClass) {
    static constexpr int32_t kShift[4] = {1, 2, 4, 6};
    return kShift[directionClass & 3];
}

// runEnd lies below runStart when the contour travels that way, hence the absolute value;
// EdgeSource::next reads the direction from that order.
int32_t runLength(const StemEdge& e) {
    return std::abs(e.runEnd - e.runStart);
}

// Keeps the list in descending position, which EdgeSource::next relies on when it takes edges from
// the tail. An edge equal in position to others goes after them.
void insertEdge(StemEdge* list, int16_t* count, const StemEdge& e) {
    if (*count == kMaxEdges) {
        int32_t shortest = 0;
        for (int32_t i = 1; i < *count; ++i)
            if (runLength(list[i]) < runLength(list[shortest])) shortest = i;
        // In a full list the shortest edge makes room, the first one on a tie. A new edge shorter
        // than all of those held is dropped instead, while one of equal length replaces the
        // shortest.
        if (runLength(e) < runLength(list[shortest])) return;
        std::memmove(list + shortest, list + shortest + 1,
                     static_cast<size_t>(*count - shortest - 1) * sizeof(StemEdge));
        --*count;
    }
    int32_t at = 0;
    while (at < *count && list[at].position >= e.position) ++at;
    std::memmove(list + at + 1, list + at, static_cast<size_t>(*count - at) * sizeof(StemEdge));
    list[at] = e;
    ++*count;
}

// The state of one trip round a contour for one axis: at most one edge is open, at a fixed
// position, and lastRun is the run coordinate of the last point that passed the flag test. Axis 0
// collects edges at a y position running along x, axis 1 the reverse.
struct Walk {
    RecorderContext* rc;
    StemEdge* list;
    int16_t* count;
    int32_t axis;
    bool open = false;
    StemEdge edge{};
    int32_t openShift = 1;
    int32_t lastRun = 0, lastBreakRun = 0;

    int32_t position(const ContourPoint& p) const { return axis ? p.x : p.y; }
    int32_t run(const ContourPoint& p) const { return axis ? p.y : p.x; }

    void close(int32_t end) {
        edge.runEnd = static_cast<int16_t>(end);
        // An edge without length is dropped here, so each stored edge has a direction.
        if (edge.runStart != edge.runEnd) insertEdge(list, count, edge);
        open = false;
    }
    // The edge takes the current edgeCounter as its id. The counter moves on only at a break, so
    // edges between two breaks share an id, and markGroup uses that to find serif offsets.
    void start(const ContourPoint& p, int32_t runStart, int32_t shift) {
        edge = StemEdge{static_cast<uint16_t>((p.flags & 0x80) ? kAtExtremum : 0),
                        rc->edgeCounter,
                        static_cast<int16_t>(position(p)),
                        static_cast<int16_t>(run(p)),
                        static_cast<int16_t>(runStart),
                        0};
        openShift = shift;
        open = true;
    }
    void test(const ContourPoint& p, uint16_t mask, int32_t shift) {
        if (!(p.flags & mask)) return;
        const int32_t d = run(p) - lastRun;
        if (!open) {
            // The first edge after a break reaches back towards that break by the fraction for its
            // class: with the break at 100, the point at 180 and shift 2, it starts at 180 - 20 =
            // 160.
            start(p, run(p) - ((run(p) - lastBreakRun) >> shift), shift);
        } else if (edge.position != position(p)) {
            // A change of position ends one edge and starts another between the two points. With
            // lastRun 100, the point at 180, openShift 1 and shift 2, the old edge ends at 140 and
            // the new one starts at 160. The close must come first, since start overwrites the
            // edge.
            close(lastRun + (d >> openShift));
            start(p, run(p) - (d >> shift), shift);
        }
        lastRun = run(p);
    }
};

// The participating contours and their edge lists for one axis, taken in
// ascending position order.
struct EdgeSource {
    const RecContour* contours[kMaxContours];
    StemEdge* lists[kMaxContours];
    int32_t left[kMaxContours];
    int32_t count = 0;
    int32_t axis;

    EdgeSource(RecContour* first, bool firstOnly, int32_t a) : axis(a) {
        for (RecContour* outer = first; outer; outer = outer->next) {
            add(outer);
            for (RecContour* in = outer->inner; in; in = in->next) add(in);
            if (firstOnly) break;
        }
    }
    // Contours past the limit are left out without an error. A contour whose list was never
    // allocated counts as empty.
    void add(RecContour* c) {
        if (count == kMaxContours) return;
        contours[count] = c;
        lists[count] = axis ? c->xEdges : c->yEdges;
        left[count] = axis ? c->xEdgeCount : c->yEdgeCount;
        if (!lists[count]) left[count] = 0;
        ++count;
    }
    // Merges the lists: each is descending, so its tail is its lowest edge, and the lowest tail is
    // taken. On a tie the contour added first wins.
    bool next(StemEdge* out) {
        int32_t best = -1;
        for (int32_t i = 0; i < count; ++i) {
            if (!left[i]) continue;
            if (best < 0 || lists[i][left[i] - 1].position < lists[best][left[best] - 1].position)
                best = i;
        }
        if (best < 0) return false;
        StemEdge e = lists[best][--left[best]];
        const uint16_t f = contours[best]->flags;
        // The direction of travel, flipped by each of the two low contour flags, decides the side.
        // On axis 0 a rising run in a contour with both flags clear gives 1, which differs from
        // the axis, so kSide is set. The swap below destroys the direction and so has to follow.
        const int32_t bits = (e.runStart < e.runEnd ? 1 : 0) ^ ((f >> 1) & 1) ^ (f & 1);
        if (bits != axis) e.flags |= kSide;
        if (e.runStart > e.runEnd) std::swap(e.runStart, e.runEnd);
        *out = e;
        return true;
    }
};

struct EdgeList {
    StemEdge e[kMaxList];
    int32_t n = 0;
    // When the list is full the newest edge replaces the last one, so the first nine and the
    // latest remain.
    void push(const StemEdge& x) {
        if (n < kMaxList)
            e[n++] = x;
        else
            e[kMaxList - 1] = x;
    }
};

struct Candidate {
    int32_t a = 0, b = 0;
    uint8_t aLower = 0, aUpper = 0, bLower = 0, bUpper = 0;
    int32_t score = 0;
};

struct Limits {
    int32_t minStem, minSerif, maxSerif, zone;
};

// Keeps the largest offset seen, capped at 255 to fit the byte.
void raise(uint8_t* v, int32_t d) {
    if (d > *v) *v = static_cast<uint8_t>(std::min(d, 255));
}

// Marks the edges of list `l` sharing ids with the edges at `pos` and takes
// their serif offsets into (lower, upper).
void markGroup(EdgeList& l, int32_t pos, int32_t hi, const Limits& lim, bool first, uint8_t* lower,
               uint8_t* upper) {
    for (int32_t i = 0; i < l.n; ++i) {
        if (l.e[i].position != pos) continue;
        const uint16_t id = l.e[i].id;
        for (int32_t j = 0; j < l.n; ++j) {
            if (l.e[j].id != id) continue;
            // The whole id group is marked, not just the edges at the stem, so that a second
            // pairing cannot build a stem from this one's serif edges.
            l.e[j].flags |= kUsed;
            const int32_t d = l.e[j].position - pos;
            if (-d >= lim.minSerif && -d <= hi) raise(lower, -d);
            if (d >= lim.minSerif && d <= hi) raise(upper, d);
            if (d == 0 && first) l.e[j].flags |= kAtStem;
        }
    }
}

// Scores each pair of distinct positions by the edges not yet used and puts the best pair in *out,
// the first one on a tie. Returns how many pairs scored above zero, which tells findAxis whether a
// second stem is worth a try; at 0, *out is untouched.
int32_t pair(EdgeList& A, EdgeList& B, bool first, const Limits& lim, Candidate* out) {
    int32_t counted = 0;
    int64_t best = 0;
    bool found = false;
    for (int32_t i = 0; i < A.n; ++i) {
        const int32_t a = A.e[i].position;
        bool seenA = false;
        for (int32_t k = 0; k < i; ++k) seenA |= A.e[k].position == a;
        if (seenA) continue;
        for (int32_t j = 0; j < B.n; ++j) {
            const int32_t b = B.e[j].position;
            bool seenB = false;
            for (int32_t k = 0; k < j; ++k) seenB |= B.e[k].position == b;
            if (seenB || b - a < lim.minStem) continue;
            int64_t sum = 0;
            for (int32_t x = 0; x < A.n; ++x) {
                const StemEdge& ea = A.e[x];
                if (ea.position != a || (ea.flags & kUsed)) continue;
                for (int32_t y = 0; y < B.n; ++y) {
                    const StemEdge& eb = B.e[y];
                    if (eb.position != b || (eb.flags & kUsed)) continue;
                    const int32_t ov =
                        std::min(ea.runEnd, eb.runEnd) - std::max(ea.runStart, eb.runStart);
                    if (ov <= 0) continue;
                    // The overlap counts in full, the unshared length adds a quarter and the width
                    // costs a quarter. Runs 0..100 and 20..100 at positions 0 and 40 overlap by
                    // 80, giving 5 + 80 - 10 = 75.
                    int32_t s =
                        ((runLength(ea) + runLength(eb) - 2 * ov) >> 2) + ov - ((b - a) >> 2);
                    if ((ea.flags & kAtExtremum) && (eb.flags & kAtExtremum))
                        s -= std::abs(ea.run - eb.run) >> 3;
                    if (s > 0) sum += s;
                }
            }
            if (sum <= 0) continue;
            ++counted;
            if (!found || sum > best) {
                found = true;
                best = sum;
                out->a = a;
                out->b = b;
                out->score = static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
            }
        }
    }
    if (!found) return 0;
    out->aLower = out->aUpper = out->bLower = out->bUpper = 0;
    // A serif may reach at most half the stem width: a stem 40 wide with maxSerif 30 gives 20.
    const int32_t hi = std::min(lim.maxSerif, (out->b - out->a) >> 1);
    markGroup(A, out->a, hi, lim, first, &out->aLower, &out->aUpper);
    markGroup(B, out->b, hi, lim, first, &out->bLower, &out->bUpper);
    return counted;
}

// The flat zone of a list: 0 when none, else the number of groups, the zone
// in *zone.
int32_t flatZone(EdgeList& l, const Limits& lim, Candidate* zone) {
    // Only edges ahead of the first one marked kAtStem can form the zone, so pair has to run on
    // the list beforehand. With no stem marked, the whole list qualifies.
    int32_t end = 0;
    while (end < l.n && !(l.e[end].flags & kAtStem)) ++end;
    if (end == 0) return 0;
    const int32_t base = l.e[0].position;
    int32_t groups = 0, bestPos = 0;
    int64_t best = 0;
    for (int32_t i = 0; i < end; ++i) {
        const int32_t p = l.e[i].position;
        bool seen = false;
        for (int32_t k = 0; k < i; ++k) seen |= l.e[k].position == p;
        if (seen) continue;
        int64_t score = 0;
        // Length counts for a position and distance from the list's first edge against it: 60 long
        // at position 0 scores 60, while 90 long at position 10 scores 80 and wins.
        for (int32_t k = 0; k < end; ++k)
            if (l.e[k].position == p) score += runLength(l.e[k]) - std::abs(p - base);
        if (groups == 0 || score > best) best = score, bestPos = p;
        ++groups;
    }
    *zone = Candidate{bestPos, bestPos, 0, 0, 0, 0, 0};
    for (int32_t i = 0; i < end; ++i) {
        if (l.e[i].position != bestPos || (l.e[i].flags & kUsed)) continue;
        for (int32_t j = 0; j < l.n; ++j) {
            if (l.e[j].id != l.e[i].id) continue;
            const int32_t d = l.e[j].position - bestPos;
            if (-d >= lim.minSerif && -d <= lim.maxSerif) raise(&zone->aLower, -d);
            if (d >= lim.minSerif && d <= lim.maxSerif) raise(&zone->bUpper, d);
        }
    }
    return groups;
}

void addStem(HintAxis& h, const Candidate& c) {
    const HintEntry lower{static_cast<int16_t>(c.a), c.aLower, c.aUpper};
    const HintEntry upper{static_cast<int16_t>(c.b), c.bLower, c.bUpper};
    // Primary entries ascend without overlap. A stem that starts at or below the last primary
    // coordinate goes behind them as a secondary pair, and replaces the last pair when there is no
    // room for two more entries.
    if (h.primary > 0 && h.entries[h.primary - 1].coordinate >= c.a) {
        int32_t at = h.total;
        if (h.total >= 19) {
            at = h.total - 2;
        } else {
            h.total = static_cast<int16_t>(h.total + 2);
        }
        h.entries[at] = lower;
        h.entries[at + 1] = upper;
        return;
    }
    bool moved = false;
    if (h.total < 19) {
        // Secondary pairs move up by two, from the top down so that none is overwritten. With
        // primary 2 and total 4, entries 2 and 3 move to 4 and 5 and the new pair takes 2 and 3.
        for (int32_t i = h.total - 1; i >= h.primary; --i) h.entries[i + 2] = h.entries[i];
        h.total = static_cast<int16_t>(h.total + 2);
        moved = true;
    }
    if (h.primary < 19) {
        h.entries[h.primary] = lower;
        h.entries[h.primary + 1] = upper;
        h.primary = static_cast<int16_t>(h.primary + 2);
        if (!moved && h.total < h.primary) h.total = h.primary;
    }
}

void findAxis(RecorderContext* rc, RecContour* contours, bool firstOnly, int32_t axis, HintAxis& h,
              const Limits& lim) {
    EdgeSource src(contours, firstOnly, axis);
    StemEdge e;
    bool have = src.next(&e);
    while (have && !(e.flags & kSide)) have = src.next(&e);
    if (!have) return;
    EdgeList A, B;
    bool firstPairing = true;
    for (;;) {
        const int32_t kept = A.n;
        while (have && (e.flags & kSide)) {
            A.push(e);
            have = src.next(&e);
        }
        if (!have) break;
        // B is cleared only once more edges are known to follow, so a break above leaves the last
        // round's B for the zone check after the loop.
        B.n = 0;
        while (have && !(e.flags & kSide)) {
            B.push(e);
            have = src.next(&e);
        }
        Candidate s1, s2, zone;
        const int32_t c1 = pair(A, B, true, lim, &s1);
        const int32_t c2 = c1 > 1 ? pair(A, B, false, lim, &s2) : 0;
        // Runs after pair, which sets the kAtStem marks that flatZone stops at, and before the
        // stems are added: the zone lies below the first stem, and added later it would become a
        // secondary entry.
        if (axis == 0 && firstPairing && flatZone(A, lim, &zone) && zone.a <= lim.zone)
            addStem(h, zone);
        firstPairing = false;
        if (c1 > 0) {
            addStem(h, s1);
            if (c2 > 0) addStem(h, s2);
            A.n = 0;
        } else {
            // Keep this round's A edges only.
            std::memmove(A.e, A.e + kept, static_cast<size_t>(A.n - kept) * sizeof(StemEdge));
            // Lower edges that found no partner get one more round with the next group of upper
            // edges; those already carried over once are dropped.
            A.n -= kept;
        }
        if (!have) break;
    }
    if (axis == 0 && B.n > 0) {
        EdgeList r;
        for (int32_t i = B.n - 1; i >= 0; --i) r.e[r.n++] = B.e[i];
        // The reversed list stops at an edge at a stem: flatZone scans to it.
        Candidate zone;
        if (flatZone(r, lim, &zone) && zone.a > 0) addStem(h, zone);
    }
    (void)rc;
}

}  // namespace

void StemCollectEdges(RecorderContext* rc, RecContour* contour, int32_t axis) {
    StemEdge*& list = axis ? contour->xEdges : contour->yEdges;
    int16_t& count = axis ? contour->xEdgeCount : contour->yEdgeCount;
    count = 0;
    const int32_t n = contour->pointCount;
    const uint16_t inMask = axis ? 0x8000 : 0x2000, outMask = axis ? 0x4000 : 0x1000;
    // Besides the 0x0300 bits, a point flagged for the other axis also breaks an edge on this one.
    const uint16_t breakMask = axis ? 0x3300 : 0xC300;
    const ContourPoint* pts = contour->points;
    int32_t first = -1;
    // Starting at a break means no edge has to wrap round the end of the point array. A contour
    // without a break yields no edges.
    for (int32_t i = 0; i < n && first < 0; ++i)
        if (pts[i].flags & breakMask) first = i;
    if (first < 0) return;
    if (!list) {
        list = static_cast<StemEdge*>(RecHighAlloc(rc, kMaxEdges * sizeof(StemEdge)));
        if (!list) return;
    }
    Walk w{rc, list, &count, axis};
    w.lastBreakRun = w.lastRun = w.run(pts[first]);
    auto in = [&](const ContourPoint& p) { w.test(p, inMask, fractionShift(p.flags >> 2)); };
    auto out = [&](const ContourPoint& p) { w.test(p, outMask, fractionShift(p.flags)); };
    in(pts[first]);
    for (int32_t k = 1; k <= n; ++k) {
        const int32_t i = (first + k) % n;
        const ContourPoint& q = pts[i];
        // The order at each point matters: the first test may still extend or replace the open
        // edge, then a break closes it, and the last test may open a new edge beyond the break.
        out(q);
        if (q.flags & breakMask) {
            if (w.open) {
                ++rc->edgeCounter;
                // The edge ends halfway between its last flagged point and the break: 100 and 140
                // give 120. If the break point itself passed the first test, both are equal and
                // the edge ends on it.
                w.close((w.lastRun + w.run(q)) >> 1);
            }
            if (i == first) break;
            w.lastBreakRun = w.run(q);
        }
        in(q);
    }
}

void StemFindHints(RecorderContext* rc, RecContour* contours, int32_t firstOnly,
                   HintRecord* hints) {
    std::memset(&hints->x, 0, sizeof hints->x);
    std::memset(&hints->y, 0, sizeof hints->y);
    const Limits lim{rc->minStem, rc->minSerif, rc->maxSerif, rc->overshootLimit};
    findAxis(rc, contours, firstOnly != 0, 0, hints->y, lim);
    findAxis(rc, contours, firstOnly != 0, 1, hints->x, lim);
    // Per axis, the options drop all entries, keep only the primary ones, or clear the serif
    // offsets.
    const uint16_t o = rc->hintOptions;
    if (o & 1) hints->x.total = hints->x.primary = 0;
    if (o & 2) hints->y.total = hints->y.primary = 0;
    if (o & 4) hints->x.total = hints->x.primary;
    if (o & 8) hints->y.total = hints->y.primary;
    for (int32_t i = 0; i < 20; ++i) {
        if (o & 16) hints->x.entries[i].lower = hints->x.entries[i].upper = 0;
        if (o & 32) hints->y.entries[i].lower = hints->y.entries[i].upper = 0;
    }
    // Taken after the options, so that dropped entries do not raise the maxima.
    rc->maxX = std::max<int16_t>(rc->maxX, hints->x.total);
    rc->maxY = std::max<int16_t>(rc->maxY, hints->y.total);
}

}  // namespace dsq
